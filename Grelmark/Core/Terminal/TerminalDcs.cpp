// Device Control Strings: the status-string request (DECRQSS) and the hook
// of the sixel decoder.

#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

namespace grelmark {

namespace {

// Collects the request of DCS $ q ... ST and answers it at the end.
class DECRQSS final : public DcsHandler {
public:
    explicit DECRQSS(Terminal& terminal) : terminal_(terminal) {}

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
        terminal_.requestStatusString(data_);
    }

private:
    static constexpr size_t maxRequest = 64;
    Terminal& terminal_;
    std::vector<uint8_t> data_;
    bool overflowed_ = false;
};

} // namespace

std::unique_ptr<DcsHandler> Terminal::dcsHandlerFor(ByteSpan collect, const CsiParams& params,
                                                    uint8_t final) {
    if (final != 'q') return nullptr;
    if (collect.empty()) return sixelDcsHandler(params);
    if (collect.size() == 1 && collect[0] == '$') return std::make_unique<DECRQSS>(*this);
    return nullptr;
}

void Terminal::requestStatusString(ByteSpan request) {
    std::optional<std::string> value;
    if (isAscii(request)) {
        const std::string_view text(reinterpret_cast<const char*>(request.data()), request.size());
        const Buffer& buf = *buffer;
        if (text == "\"q") {
            value = "\"q";
        } else if (text == "\"p") {
            value = "65;1\"p";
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

} // namespace grelmark
