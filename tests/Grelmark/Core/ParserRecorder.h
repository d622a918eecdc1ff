#pragma once
// A parser listener that writes every call as a short readable line, so that
// tests compare event logs ("csi ?$p [1,2] sep=;", "osc 0 title").

#include "Grelmark/Core/Parser/EscapeSequenceParser.h"

#include <memory>
#include <string>
#include <vector>

namespace grelmark::testing {

inline const char* stateName(ParserState state) {
    static const char* const names[] = {
        "ground",          "escape",    "escapeIntermediate", "csiEntry",        "csiParam",
        "csiIntermediate", "csiIgnore", "sosPmApcString",     "oscString",       "apcString",
        "dcsEntry",        "dcsParam",  "dcsIgnore",          "dcsIntermediate", "dcsPassthrough",
    };
    return names[size_t(state)];
}

// Printable ASCII as is, every other byte as \xNN.
inline std::string readable(ByteSpan bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        if (b >= 0x20 && b < 0x7F) {
            out += char(b);
        } else {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

inline ByteSpan bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string describeParams(const CsiParams& params) {
    std::string out = "[";
    for (int i = 0; i < params.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(params[i]);
    }
    out += ']';
    if (params.size() > 1) out += " sep=" + readable(params.separators());
    return out;
}

class ParserRecorder : public ParserListener {
public:
    std::vector<std::string> events;
    bool recordResets = false;
    bool stopOnError = false;
    std::vector<ParsingState> errors;
    std::vector<ByteSpan> printRuns;

    void print(ByteSpan run) override {
        printRuns.push_back(run);
        events.push_back("print " + readable(run));
    }
    void printStateReset() override {
        if (recordResets) events.push_back("reset");
    }
    void execute(uint8_t code) override { events.push_back("exec " + readable({&code, 1})); }
    void escDispatch(ByteSpan collect, uint8_t final) override {
        events.push_back("esc " + readable(collect) + readable({&final, 1}));
    }
    void csiDispatch(const CsiParams& params, ByteSpan collect, uint8_t final) override {
        events.push_back("csi " + readable(collect) + readable({&final, 1}) + " " + describeParams(params));
    }
    void oscDispatch(int64_t code, ByteSpan payload) override {
        events.push_back("osc " + std::to_string(code) + " " + readable(payload));
    }
    void apcDispatch(uint8_t command, ByteSpan payload) override {
        events.push_back("apc " + readable({&command, 1}) + readable(payload));
    }
    // Takes DCS strings ending in 'q' with no intermediate or with '$' (as the
    // terminal does for sixel and status requests); drops the others.
    std::unique_ptr<DcsHandler> dcsHandlerFor(ByteSpan collect, const CsiParams& params,
                                              uint8_t final) override {
        const std::string intro =
            "dcs " + readable(collect) + readable({&final, 1}) + " " + describeParams(params);
        const bool accepted = final == 'q' && (collect.empty() || (collect.size() == 1 && collect[0] == '$'));
        if (!accepted) {
            events.push_back(intro + " dropped");
            return nullptr;
        }
        return std::make_unique<Handler>(*this, intro);
    }
    void parseError(ParsingState& state) override {
        events.push_back(std::string("error ") + stateName(state.currentState) + " " +
                         readable({&state.code, 1}));
        state.stop = stopOnError;
        errors.push_back(state);
    }

private:
    class Handler : public DcsHandler {
    public:
        Handler(ParserRecorder& owner, std::string intro) : owner_(owner), intro_(std::move(intro)) {}
        void hook(ByteSpan, const CsiParams&, uint8_t) override { owner_.events.push_back(intro_); }
        void put(ByteSpan data) override { owner_.events.push_back("put " + readable(data)); }
        void unhook() override { owner_.events.push_back("unhook"); }

    private:
        ParserRecorder& owner_;
        std::string intro_;
    };
};

// Adjacent print runs, and adjacent DCS puts, joined: how the events read when
// the input is not split between reads.
inline std::vector<std::string> merged(const std::vector<std::string>& events) {
    // Length of the shared kind prefix when `a` and `b` may be joined, else 0.
    auto joinable = [](const std::string& a, const std::string& b) -> size_t {
        for (std::string prefix : {"print ", "put "}) {
            if (a.starts_with(prefix) && b.starts_with(prefix)) return prefix.size();
        }
        return 0;
    };
    std::vector<std::string> out;
    for (const auto& event : events) {
        const size_t length = out.empty() ? 0 : joinable(out.back(), event);
        if (length > 0) {
            out.back() += event.substr(length);
        } else {
            out.push_back(event);
        }
    }
    return out;
}

} // namespace grelmark::testing
