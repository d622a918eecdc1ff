// Device Control Strings: the status-string request (DECRQSS) and the hook
// of the sixel decoder.

#include "Grelmark/Core/Strings/HexText.h"
#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

namespace grelmark {

namespace {

// Collects the request of DCS $ q ... ST (or DCS + q ... ST) and answers it
// at the end.
class DECRQSS final : public DcsHandler {
public:
    DECRQSS(Terminal& terminal, bool capabilities) : terminal_(terminal), capabilities_(capabilities) {}

    void hook(ByteSpan, const CsiParams&, uint8_t) override {
        data_.clear();
        overflowed_ = false;
    }
    void put(ByteSpan data) override {
        // Requests are a few bytes; a long string is answered as unknown
        // without being kept.
        if (overflowed_ || data.size() > maxRequest - data_.size()) {
            overflowed_ = true;
            data_.clear();
            return;
        }
        data_.insert(data_.end(), data.begin(), data.end());
    }
    void unhook() override {
        if (overflowed_) data_.assign({0x80}); // not ASCII: unrecognised
        if (capabilities_)
            terminal_.requestCapabilities(data_);
        else
            terminal_.requestStatusString(data_);
    }

private:
    static constexpr size_t maxRequest = 64;
    Terminal& terminal_;
    bool capabilities_;
    std::vector<uint8_t> data_;
    bool overflowed_ = false;
};

} // namespace

std::unique_ptr<DcsHandler> Terminal::dcsHandlerFor(ByteSpan collect, const CsiParams& params,
                                                    uint8_t final) {
    if (final != 'q') return nullptr;
    if (collect.empty()) return sixelDcsHandler(params);
    if (collect.size() == 1 && collect[0] == '$') return std::make_unique<DECRQSS>(*this, false);
    if (collect.size() == 1 && collect[0] == '+') return std::make_unique<DECRQSS>(*this, true);
    return nullptr;
}

void Terminal::requestStatusString(ByteSpan request) {
    std::optional<std::string> value;
    if (isAscii(request)) {
        const std::string_view text(reinterpret_cast<const char*>(request.data()), request.size());
        const Buffer& buf = *buffer;
        if (text == "\"q") {
            value = std::string(curAttr.isProtected && !isoProtection ? "1" : "0") + "\"q";
        } else if (text == "\"p") {
            value = std::to_string(61 + int(conformance)) + (cc.send8bit ? ";0" : ";1") + "\"p";
        } else if (text == "*x") {
            value = std::to_string(attributeChangeExtent) + "*x";
        } else if (text == "$}") {
            value = "0$}"; // the main display is the active one: there is no status line
        } else if (text == "$~") {
            value = "0$~"; // no status line
        } else if (text == "t") {
            value = std::to_string(rows) + "t"; // lines per page
        } else if (text == "*|") {
            value = std::to_string(rows) + "*|"; // lines per screen
        } else if (text == "r") {
            value = std::to_string(buf.scrollTop() + 1) + ";" + std::to_string(buf.scrollBottom() + 1) + "r";
        } else if (text == "s") {
            value = std::to_string(buf.marginLeft() + 1) + ";" + std::to_string(buf.marginRight() + 1) + "s";
        } else if (text == "m") {
            value = curAttr.toSgr();
        } else if (text == " q") {
            value = std::to_string(cursorStyleNumber(options.cursorStyle)) + " q";
        }
    }
    if (!value) {
        std::string shown;
        for (uint8_t b : request)
            shown += b >= 0x20 && b < 0x7F ? char(b) : '?';
        log("Unknown DCS + " + shown);
    }
    sendResponse(dcs() + (value ? "1" : "0") + "$r" + value.value_or("") + st());
}

// XTGETTCAP: each name (hex-coded, separated by ;) that the terminal knows is
// answered DCS 1 + r name=value ST; the first one it does not know ends the
// answers with DCS 0 + r name ST.
void Terminal::requestCapabilities(ByteSpan request) {
    const std::string_view text(reinterpret_cast<const char*>(request.data()), request.size());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view hexName = text.substr(start, end - start);
        const auto name = HexText::decode(hexName);
        std::optional<std::string> value;
        if (name && (*name == "Co" || *name == "colors"))
            value = std::to_string(Palette::size);
        else if (name && (*name == "TN" || *name == "name"))
            value = options.termName;
        if (!value) {
            sendResponse(dcs() + "0+r" + std::string(hexName) + st());
            return;
        }
        sendResponse(dcs() + "1+r" + std::string(hexName) + "=" + HexText::encode(*value) + st());
        start = end + 1;
    }
}

} // namespace grelmark
