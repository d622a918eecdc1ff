/*
 * Turns notification text that programs send to the terminal into attention marks and desktop
 * notifications. Osc99Assembler gathers titled and body parts per id until a part marks the
 * message done, then checks it is valid UTF-8 and not empty; parseOsc9 takes a whole message in
 * one payload as a body. ProgramAlerts::notified marks the board for hidden panes, then posts a
 * desktop notification subject to settings and a per-pane minimum gap; bell only marks hidden
 * panes.
 */
#include "korvid/Model/Agent/ProgramAlerts.h"

#include "korvid/Model/Support/AppLog.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvid {
namespace {

// The lead byte sets the length: 0xc0, 0xc1 and anything above 0xf4 are rejected as leads,
// continuation bytes must be 10xxxxxx, and `least` rejects overlong forms. Example: C3 A9 gives
// (0xc3 & 0x1f) << 6 | 0x29 = 0xE9, which is at least 0x80, so it is valid; E0 80 80 gives 0,
// which is below 0x800, so it is rejected.
bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xc2 && lead <= 0xdf ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t scalar = length == 1 ? lead : lead & (0xff >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            scalar = (scalar << 6) | (next & 0x3f);
        }
        static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (scalar < least[length] || (scalar >= 0xd800 && scalar <= 0xdfff) || scalar > 0x10ffff)
            return false;
        i += length;
    }
    return true;
}

// '=' and line breaks are skipped wherever they appear, any other character outside the alphabet
// fails, and fewer than 8 leftover bits are dropped. Bits shifted out of the 32-bit accumulator
// are never needed, since at most 13 low bits are read. Example: "TQ==" gives (19 << 6 | 16) >> 4
// = 77, the single byte 'M'.
std::optional<std::string> decodeBase64(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=' || c == '\n' || c == '\r')
            continue;
        else
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return out;
}

} // namespace

// Metadata is the text before the first ';', split on ':' into key=value items; items without '='
// and unknown keys are ignored. Without a "d" the payload is complete by itself, and without a "p"
// it is the title.
std::optional<ProgramNotification> Osc99Assembler::feed(std::string_view payload) {
    auto semicolon = payload.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    std::string_view metadata = payload.substr(0, semicolon);
    std::string_view text = payload.substr(semicolon + 1);

    std::string id;
    bool done = true;
    bool base64 = false;
    std::string_view part = "title";
    while (!metadata.empty()) {
        auto colon = metadata.find(':');
        std::string_view item = metadata.substr(0, colon);
        metadata = colon == std::string_view::npos ? std::string_view() : metadata.substr(colon + 1);
        auto equals = item.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = item.substr(0, equals);
        std::string_view value = item.substr(equals + 1);
        if (key == "i")
            id = std::string(value.substr(0, 64));
        else if (key == "d")
            done = value != "0";
        else if (key == "e")
            base64 = value == "1";
        else if (key == "p")
            part = value;
    }
    // Queries and the parts this terminal does not show (icons, buttons)
    // are not notifications.
    if (part != "title" && part != "body") return std::nullopt;

    std::string decoded;
    if (base64) {
        auto bytes = decodeBase64(text);
        if (!bytes) return std::nullopt;
        decoded = std::move(*bytes);
    } else {
        decoded = std::string(text);
    }

    // An empty id is a key like any other, so id-less parts join one message.
    auto it = pending_.find(id);
    if (it == pending_.end()) {
        // When the table is full, the first entry in its order is dropped to make room.
        if (pending_.size() >= maxPending) pending_.erase(pending_.begin());
        it = pending_.emplace(id, ProgramNotification{}).first;
    }
    std::string& target = part == "title" ? it->second.title : it->second.body;
    // A part that would push the message past maxBytes is dropped whole; the message still
    // completes, just without it.
    if (it->second.title.size() + it->second.body.size() + decoded.size() <= maxBytes) target += decoded;
    if (!done) return std::nullopt;

    ProgramNotification complete = std::move(it->second);
    pending_.erase(it);
    // Validity is checked on the joined text, so a multibyte character split across base64 parts
    // still passes.
    if (!isValidUtf8(complete.title) || !isValidUtf8(complete.body)) return std::nullopt;
    if (complete.title.empty() && complete.body.empty()) return std::nullopt;
    return complete;
}

ProgramAlerts::ProgramAlerts(AttentionBoard& board, DesktopNotifier& notifier,
                             std::function<Settings()> settings, Clock clock)
    : board_(board), notifier_(notifier), settings_(std::move(settings)), clock_(std::move(clock)) {}

// The whole payload becomes the body, with an empty title.
std::optional<ProgramNotification> ProgramAlerts::parseOsc9(std::string_view payload) {
    // "4;state;progress" is a progress report, not a message.
    if (payload.starts_with("4;") || payload == "4") return std::nullopt;
    if (payload.empty() || !isValidUtf8(payload)) return std::nullopt;
    return ProgramNotification{{}, std::string(payload)};
}

// The board is marked for a hidden pane whatever the settings say. The method returns true only
// when a post is made, and a post skipped by the gap does not move the pane's last time. Fallback:
// with no title the label is the title; with a title but no body the label is the body.
bool ProgramAlerts::notified(const Uuid& leafID, const ProgramNotification& notification, bool paneVisible,
                             const std::string& label) {
    const std::string title = AttentionBoard::oneLine(notification.title, maxTitleCharacters);
    const std::string body = AttentionBoard::oneLine(notification.body, maxBodyCharacters);
    if (!paneVisible) board_.mark(leafID, AttentionKind::waiting, body.empty() ? title : body);

    Settings settings = settings_ ? settings_() : Settings{};
    if (!settings.notificationsEnabled || (paneVisible && !settings.notifyWhenVisible)) return false;
    auto now = clock_();
    auto last = lastPosted_.find(leafID);
    if (last != lastPosted_.end() && now - last->second < minimumGap) return false;
    lastPosted_[leafID] = now;

    DesktopNotification desktop;
    desktop.identifier = Uuid::random().toString();
    desktop.title = title.empty() ? label : title;
    desktop.body = title.empty() ? body : (body.empty() ? label : body);
    desktop.sound = settings.sound;
    desktop.leafID = leafID.toString();
    notifier_.post(desktop, [](std::optional<std::string> error) {
        if (error) appLog("notify: 프로그램 알림 게시 실패 — " + *error);
    });
    return true;
}

// A bell carries no text, so it only marks a hidden pane done and never posts.
void ProgramAlerts::bell(const Uuid& leafID, bool paneVisible) {
    if (!paneVisible) board_.mark(leafID, AttentionKind::done);
}

} // namespace korvid
