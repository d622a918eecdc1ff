// Feeds arbitrary bytes to the escape-sequence parser in chunks and checks
// what it reports.  The first byte gives the number of chunk-size bytes that
// follow it (0 to 7); the chunk sizes are used in turn for the rest of the
// input.  The same bytes are also fed in one call, and both event logs must
// agree once adjacent print runs and DCS puts are joined.

#include "Grelmark/Core/Parser/EscapeSequenceParser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace grelmark;

namespace {

// Reports the broken invariant and aborts, which both the fuzzer and the corpus replay treat as a
// failure.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "parser invariant broken: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) fail(what);
}

// Checks each parser callback against the parser's stated limits and appends it to a text log, so
// that two runs over the same bytes can be compared entry by entry.
class CheckingListener : public ParserListener {
public:
    // Set by run() once the parser exists; used to reset the parser from inside a dispatch.
    EscapeSequenceParser* parser = nullptr;
    ByteSpan chunk; // the input of the parse call in progress
    std::string log;

    void print(ByteSpan run) override {
        check(!run.empty(), "empty print run");
        // Print runs must lie inside the buffer of the parse call in progress, which is why run()
        // updates chunk before every call.
        check(run.data() >= chunk.data() && run.data() + run.size() <= chunk.data() + chunk.size(),
              "print run outside the caller's buffer");
        for (uint8_t b : run)
            check(b >= 0x20, "control byte in a print run");
        joinable('p', run);
    }
    void printStateReset() override { entry('r'); }
    void execute(uint8_t code) override {
        // Only C0 controls (below 0x20) and C1 controls (0x80 to 0x9F) may be executed.
        check(code < 0x20 || (code >= 0x80 && code < 0xA0), "execute of a non-control byte");
        entry('x', {&code, 1});
    }
    void escDispatch(ByteSpan collect, uint8_t final) override {
        checkCollect(collect);
        check(final >= 0x30 && final <= 0x7E, "ESC final out of range");
        entry('e', collect, final);
        // A full reset from inside a dispatch, as the terminal does for ESC c.
        if (final == 'c' && collect.empty()) parser->reset();
    }
    void csiDispatch(const CsiParams& params, ByteSpan collect, uint8_t final) override {
        checkCollect(collect);
        checkParams(params);
        check(final >= 0x40 && final <= 0x7E, "CSI final out of range");
        entry('c', collect, final);
        // Values are logged in decimal with a trailing comma, then the separators; for example,
        // parameters 1;22 log "1,22,;".
        for (int64_t v : params.values())
            log += std::to_string(v) + ',';
        log.append(params.separators().begin(), params.separators().end());
    }
    void oscDispatch(int64_t code, ByteSpan payload) override {
        check(code >= 0 && code <= CsiParams::maxValue, "OSC code out of range");
        checkPayload(payload);
        entry('o', payload);
        log += std::to_string(code);
    }
    void apcDispatch(uint8_t command, ByteSpan payload) override {
        check(command >= 0x20, "APC command byte is a control");
        checkPayload(payload);
        entry('a', payload, command);
    }
    std::unique_ptr<DcsHandler> dcsHandlerFor(ByteSpan collect, const CsiParams& params,
                                              uint8_t final) override {
        checkCollect(collect);
        checkParams(params);
        // The handler's destructor also clears hooked_, so a handler that is dropped without
        // unhook does not trip this check.
        check(!hooked_, "a new DCS string while the handler is still hooked");
        entry('d', collect, final);
        // Only DCS strings ending in 'q' get a handler, so only they exercise hook, put and
        // unhook.
        if (final != 'q') return nullptr;
        return std::make_unique<Handler>(*this);
    }
    void parseError(ParsingState& state) override {
        check(state.collect.size() <= EscapeSequenceParser::maxCollect, "error state collect too long");
        // Logs the offending byte, then the parser state as a raw byte.
        entry('!', {&state.code, 1}, uint8_t(state.currentState));
    }

private:
    class Handler : public DcsHandler {
    public:
        explicit Handler(CheckingListener& owner) : owner_(owner) {}
        // Clears the owner's flag so that a handler destroyed between hook and unhook leaves the
        // listener ready for the next DCS.
        ~Handler() override { owner_.hooked_ = false; }
        void hook(ByteSpan, const CsiParams&, uint8_t) override {
            check(!owner_.hooked_, "hook twice");
            owner_.hooked_ = true;
            owner_.entry('h');
        }
        void put(ByteSpan data) override {
            check(owner_.hooked_, "put before hook or after unhook");
            check(!data.empty(), "empty DCS put");
            check(data.data() >= owner_.chunk.data() &&
                      data.data() + data.size() <= owner_.chunk.data() + owner_.chunk.size(),
                  "DCS data outside the caller's buffer");
            owner_.joinable('u', data);
        }
        void unhook() override {
            check(owner_.hooked_, "unhook without hook");
            owner_.hooked_ = false;
            owner_.entry('U');
        }

    private:
        CheckingListener& owner_;
    };

    // Each entry starts a new line and resets lastJoinable_, so a print or put that follows opens
    // a new entry instead of continuing an earlier one.
    void entry(char kind, ByteSpan bytes = {}, int extra = -1) {
        log += '\n';
        log += kind;
        log.append(bytes.begin(), bytes.end());
        if (extra >= 0) log += char(extra);
        lastJoinable_ = 0;
    }
    // Print runs and DCS data continue the previous entry of their kind, so
    // that the log does not depend on where the input was split.
    void joinable(char kind, ByteSpan bytes) {
        // For example, print "ab" followed by print "cd" logs "\npabcd", the same as a single
        // print of "abcd".
        if (lastJoinable_ != kind) {
            log += '\n';
            log += kind;
        }
        log.append(bytes.begin(), bytes.end());
        lastJoinable_ = kind;
    }
    static void checkCollect(ByteSpan collect) {
        check(collect.size() <= EscapeSequenceParser::maxCollect, "collect over its cap");
        for (uint8_t b : collect)
            check((b >= 0x20 && b <= 0x2F) || (b >= 0x3C && b <= 0x3F), "odd collect byte");
    }
    static void checkParams(const CsiParams& params) {
        // A dispatch always carries between 1 and maxCount parameters.
        check(params.size() >= 1 && params.size() <= CsiParams::maxCount, "parameter count out of range");
        for (int64_t v : params.values())
            check(v >= 0 && v <= CsiParams::maxValue, "parameter out of range");
        for (uint8_t s : params.separators())
            check(s == ';' || s == ':', "odd separator");
    }
    static void checkPayload(ByteSpan payload) {
        check(payload.size() <= EscapeSequenceParser::maxStringPayload, "payload over its cap");
        for (uint8_t b : payload)
            check(b >= 0x20, "control byte in a string payload");
    }

    // True from hook until unhook, or until the handler is destroyed.
    bool hooked_ = false;
    char lastJoinable_ = 0;
};

// Each run gets a fresh listener and parser, so the chunked run and the whole run share no state.
std::string run(ByteSpan input, const std::vector<size_t>& chunkSizes) {
    CheckingListener listener;
    EscapeSequenceParser parser(listener);
    listener.parser = &parser;
    size_t turn = 0;
    for (size_t at = 0; at < input.size();) {
        // Chunk sizes are used in turn and then repeat; the last chunk is cut to what remains. For
        // example, sizes {3,1} over 6 bytes give chunks of 3, 1 and 2.
        const size_t size = std::min(chunkSizes[turn++ % chunkSizes.size()], input.size() - at);
        listener.chunk = input.subspan(at, size);
        parser.parse(listener.chunk);
        at += size;
    }
    return listener.log;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // At most 7 size bytes, and never more than the bytes that follow the first one.
    const size_t sizeBytes = std::min<size_t>(data[0] % 8, size - 1);
    std::vector<size_t> chunkSizes;
    for (size_t i = 0; i < sizeBytes; ++i)
        chunkSizes.push_back(size_t(data[1 + i]) + 1);
    // With no size bytes, the input is fed one byte at a time.
    if (chunkSizes.empty()) chunkSizes.push_back(1);
    const ByteSpan input(data + 1 + sizeBytes, size - 1 - sizeBytes);

    const std::string chunked = run(input, chunkSizes);
    // A single chunk size larger than the input feeds it all in one parse call.
    const std::string whole = run(input, {input.size() + 1});
    check(chunked == whole, "events depend on where the input was split");
    return 0;
}
