// The agent companion's JSON intake: event files, the agent's settings file
// (read, edited and written back) and the usage readings.  The first byte
// picks the reader; nothing may crash or recurse without bound, and the
// settings the hook installer would write must read back as meant.

#include "korvid/Model/Agent/ClaudeEvent.h"
#include "korvid/Model/Agent/ClaudeUsageParser.h"
#include "korvid/Model/Agent/HooksInstaller.h"
#include "korvid/Model/Agent/StatusLineTee.h"
#include "korvid/Model/Support/JsonFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using korvid::HooksInstaller;
using Json = HooksInstaller::Json;

void editSettings(std::string_view text) {
    auto settings = korvid::JsonFile::parseForEditing(text);
    if (!settings || !settings->is_object()) return;
    const auto channel = korvid::Brand::Channel::release;
    const auto marker = HooksInstaller::marker(channel);
    const auto command = HooksInstaller::hookCommand(channel);
    (void)HooksInstaller::states(*settings, marker, command);
    (void)korvid::StatusLineTee::inject(*settings, "/home/dev/.korvid/statusline-tee.sh");
    if (!HooksInstaller::hasEditableShape(*settings)) return;

    const Json withoutOurs = HooksInstaller::remove(*settings, marker);
    const Json installed = HooksInstaller::inject(withoutOurs, marker, command);
    // What would be written must read back as the same settings, every event
    // must then carry the current hook, and taking the hooks out again must
    // give back exactly what was there without them, in the same order.
    const std::string written = korvid::JsonFile::pretty(installed);
    auto reread = korvid::JsonFile::parseForEditing(written);
    if (!reread || *reread != installed) std::abort();
    for (const auto& [event, state] : HooksInstaller::states(installed, marker, command))
        if (state != HooksInstaller::EventState::installed) std::abort();
    if (HooksInstaller::remove(installed, marker) != withoutOurs) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        if (auto event = korvid::ClaudeEvent::parse(text)) (void)event->toJson().dump();
        break;
    case 1: editSettings(text); break;
    case 2:
        if (auto usage = korvid::ClaudeUsageParser::parseStatusLine(text)) (void)usage->toJson().dump();
        break;
    case 3:
        if (auto usage = korvid::ClaudeUsageParser::parseOAuthUsage(text)) (void)usage->toJson().dump();
        break;
    }
    return 0;
}
