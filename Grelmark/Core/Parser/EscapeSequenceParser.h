#pragma once
// The byte-stream parser: a table-driven VT500-family state machine with fast
// paths for printable text, CSI digits and OSC/APC payload.  It only
// classifies bytes and gathers parameters; every completed item goes to the
// ParserListener, which gives it meaning.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace grelmark {

using ByteSpan = std::span<const uint8_t>;

enum class ParserState : uint8_t {
    ground,
    escape,
    escapeIntermediate,
    csiEntry,
    csiParam,
    csiIntermediate,
    csiIgnore,
    sosPmApcString,
    oscString,
    apcString,
    dcsEntry,
    dcsParam,
    dcsIgnore,
    dcsIntermediate,
    dcsPassthrough,
};

enum class ParserAction : uint8_t {
    ignore,
    error,
    print,
    execute,
    oscStart,
    oscPut,
    oscEnd,
    csiDispatch,
    param,
    collect,
    escDispatch,
    clear,
    dcsHook,
    dcsPut,
    dcsUnhook,
};

// Numeric parameters of a CSI or DCS sequence, never empty (starts as [0]).
// An omitted parameter reads as 0; callers apply their own defaults through
// `at(i, fallback)`.  Beyond `maxCount` parameters further ones are dropped.
class CsiParams {
public:
    static constexpr int maxCount = 32;
    static constexpr int64_t maxValue = 922337203685477570;

    CsiParams() { reset(); }
    void reset() {
        values_[0] = 0;
        count_ = 1;
        overflowed_ = false;
    }

    int size() const { return count_; }
    int64_t operator[](int i) const { return values_[i]; }
    // The parameter at i, or `fallback` when it is absent or 0.
    int64_t at(int i, int64_t fallback) const {
        return i < count_ && values_[i] != 0 ? values_[i] : fallback;
    }
    std::span<const int64_t> values() const { return {values_, size_t(count_)}; }
    // The separator byte (':' or ';') written before parameter i (i >= 1).
    uint8_t separatorBefore(int i) const { return separators_[i - 1]; }
    bool isSubParameter(int i) const { return i > 0 && separators_[i - 1] == ':'; }
    std::span<const uint8_t> separators() const { return {separators_, size_t(count_ - 1)}; }

    // Parser side.
    void addDigit(uint8_t digit) {
        // Digits of dropped parameters must not run on into the last kept one.
        if (overflowed_) return;
        int64_t v = values_[count_ - 1] * 10 + (digit - '0');
        values_[count_ - 1] = v > maxValue ? 0 : v;
    }
    void addSeparator(uint8_t separator) {
        if (count_ == maxCount) {
            overflowed_ = true;
            return;
        }
        separators_[count_ - 1] = separator;
        values_[count_++] = 0;
    }
    // Digits and separators from data[from] on, up to the first other byte;
    // returns its index.  `terminated`: such a byte is known to come before `end`.
    size_t addDigitsAndSeparators(const uint8_t* data, size_t from, size_t end, bool terminated = false);
    // The same when a byte other than a parameter byte is known to come
    // before `end`, nothing has overflowed and the current value is 0 (as
    // right after reset()).
    size_t addTerminatedDigitsAndSeparators(const uint8_t* data, size_t from, size_t end);

private:
    [[gnu::noinline]] size_t addDigitsAndSeparatorsCarefully(const uint8_t* data, size_t from, size_t end);

public:
    void set(std::span<const int64_t> values, std::span<const uint8_t> separators = {});

private:
    int64_t values_[maxCount];
    uint8_t separators_[maxCount];
    int count_ = 1;
    bool overflowed_ = false;
};

// The hottest loop of colour-heavy output.  `terminated` says that a byte
// other than a parameter byte follows `from` before `end`: then the loops need
// no bounds checks, as they stop at the first byte that is neither a digit
// nor a separator.  A run of more than 17 digits (the most that cannot pass
// maxValue) is read again digit by digit.
inline size_t CsiParams::addDigitsAndSeparators(const uint8_t* data, size_t from, size_t end,
                                                bool terminated) {
    if (!terminated || overflowed_ || values_[count_ - 1] != 0) [[unlikely]]
        return addDigitsAndSeparatorsCarefully(data, from, end);
    return addTerminatedDigitsAndSeparators(data, from, end);
}

inline size_t CsiParams::addTerminatedDigitsAndSeparators(const uint8_t* data, size_t from, size_t end) {
    const int last = count_ - 1;
    // Nothing in the loop calls out, so everything stays in registers; the
    // rare cases start over on the careful path, which rewrites the same
    // slots.  Parameters of up to three digits, nearly all of them, are read
    // without a loop; each byte is looked at once, and the byte after a
    // digit may be read because the run ends inside the input.
    const uint8_t* p = data + from;
    int64_t* value = values_ + last;
    uint8_t* separator = separators_ + last;
    for (;;) {
        uint64_t v = 0;
        unsigned next = unsigned(p[0]) - '0';
        if (next <= 9) {
            v = next;
            next = unsigned(*++p) - '0';
            if (next <= 9) {
                v = v * 10 + next;
                next = unsigned(*++p) - '0';
                if (next <= 9) {
                    v = v * 10 + next;
                    next = unsigned(*++p) - '0';
                    if (next <= 9) {
                        const uint8_t* const digits = p - 3;
                        do {
                            v = v * 10 + next;
                            next = unsigned(*++p) - '0';
                        } while (next <= 9);
                        if (p - digits > 17) [[unlikely]]
                            break;
                    }
                }
            }
        }
        *value = int64_t(v);
        if (next > 11) {
            count_ = int(value - values_) + 1;
            return size_t(p - data);
        }
        if (value == values_ + (maxCount - 1)) [[unlikely]]
            break;
        *separator++ = uint8_t(next + '0');
        ++p;
        ++value;
    }
    values_[last] = 0;
    return addDigitsAndSeparatorsCarefully(data, from, end);
}

// What the error handler sees of a parse error.
struct ParsingState {
    size_t position = 0;
    uint8_t code = 0;
    ParserState currentState = ParserState::ground;
    long print = -1; // always -1: pending text and DCS data are handed over before an error
    long dcs = -1;
    std::vector<uint8_t> osc;
    std::vector<uint8_t> apc;
    std::vector<uint8_t> collect;
    bool stop = false; // set by the handler to stop parsing
};

// Consumer of a DCS string.
class DcsHandler {
public:
    virtual ~DcsHandler() = default;
    virtual void hook(ByteSpan collect, const CsiParams& parameters, uint8_t flag) = 0;
    virtual void put(ByteSpan data) = 0;
    virtual void unhook() = 0;
};

// Receives what the parser recognises.  Implemented by the terminal; tests
// implement it to record calls.
class ParserListener {
public:
    virtual ~ParserListener() = default;
    // A run of bytes >= 0x20 (UTF-8 passes through untouched), a slice of the caller's buffer.
    virtual void print(ByteSpan run) = 0;
    // The same for a run known to hold only bytes below 0x80.
    virtual void printAscii(ByteSpan run) { print(run); }
    // Drop any partially received UTF-8 character.
    virtual void printStateReset() = 0;
    virtual void execute(uint8_t code) = 0;
    virtual void escDispatch(ByteSpan collect, uint8_t final) = 0;
    virtual void csiDispatch(const CsiParams& params, ByteSpan collect, uint8_t final) = 0;
    // OSC strings: `code` is the leading number, `payload` what follows the first ';'.
    virtual void oscDispatch(int64_t code, ByteSpan payload) = 0;
    // APC strings: the first byte and the rest.
    virtual void apcDispatch(uint8_t command, ByteSpan payload) = 0;
    // A DCS introducer is complete; return the handler for its data, or null to drop it.
    virtual std::unique_ptr<DcsHandler> dcsHandlerFor(ByteSpan collect, const CsiParams& params,
                                                      uint8_t final) = 0;
    virtual void parseError(ParsingState& state) = 0;
};

// The 15 x 256 transition table (entry = action << 4 | next state; bytes at or
// above 0xA0 use column 0xA0).  Built once, never changed.
class TransitionTable {
public:
    static constexpr int columns = 256;
    uint8_t table[15 * columns] = {};

    void add(uint8_t code, ParserState state, ParserAction action, ParserState next);
    void addRange(uint8_t first, uint8_t last, ParserState state, ParserAction action, ParserState next);
    ParserAction action(ParserState state, uint8_t code) const;
    ParserState next(ParserState state, uint8_t code) const;
};

class EscapeSequenceParser {
public:
    // Caps that keep hostile input from growing memory without bound.
    static constexpr size_t maxStringPayload = 32u << 20; // OSC / APC bytes
    static constexpr size_t maxCollect = 8;               // private marker + intermediates

    explicit EscapeSequenceParser(ParserListener& listener);

    // Runs the state machine over `data`.  State, string payloads and
    // parameters survive between calls, so a sequence may be split anywhere.
    void parse(ByteSpan data);
    void parse(const uint8_t* data, size_t len) { parse(ByteSpan(data, len)); }

    // Back to ground, buffers emptied, DCS handler dropped (full reset).
    void reset();

    // A host handler for an OSC code; it takes precedence over the listener.
    void registerOscHandler(int64_t code, std::function<void(ByteSpan)> handler);

    ParserState currentState() const { return state_; }

    // The leading ASCII digits of `text` as a number (0 when none, 0 on overflow).
    static int64_t parseInt(ByteSpan text);
    static const TransitionTable& vt500Table();
    static TransitionTable buildVt500TransitionTable();

private:
    static constexpr size_t none = size_t(-1);

    void clear(size_t& dcsStart);
    void collect(uint8_t code);
    void resetSequence();
    size_t consumePayload(const uint8_t* data, size_t from, size_t end);
    void appendPayload(const uint8_t* data, size_t length);
    void dropPayload();
    bool payloadEndsInsideUtf8Character() const;
    ParserState endString(ParserState state, uint8_t code);
    void dispatchOsc();
    [[gnu::noinline]] void printRun(const uint8_t* p, const uint8_t* end);
    void hookDcs(uint8_t final);
    void putDcsData(const uint8_t* data, size_t& dcsStart, size_t end);
    void unhookDcs(const uint8_t* data, size_t& dcsStart, size_t end);
    bool reportError(ParserState state, uint8_t code, size_t position);

    ByteSpan collected() const { return {collect_, collectLength_}; }

    ParserListener& listener_;
    const uint8_t* table_;
    ParserState state_ = ParserState::ground;
    CsiParams params_;
    uint8_t collect_[maxCollect] = {};
    uint8_t collectLength_ = 0;
    bool collectOverflowed_ = false;
    // The OSC or APC string in progress; reused from one string to the next.
    std::vector<uint8_t> payload_;
    bool payloadOverflowed_ = false;
    std::unique_ptr<DcsHandler> dcsHandler_;
    std::unordered_map<int64_t, std::function<void(ByteSpan)>> oscHandlers_;
};

} // namespace grelmark
