#include "Grelmark/Core/Parser/EscapeSequenceParser.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grelmark {

namespace {

constexpr uint8_t BEL = 0x07;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t ERR = 0x19; // the one C0 byte that is not executed
constexpr uint8_t SUB = 0x1A;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t ST = 0x9C;
constexpr uint8_t DEL = 0x7F;

// Payload buffers start small; one that grew large for a big string is
// released afterwards instead of being kept for the life of the terminal.
constexpr size_t initialPayloadCapacity = 256;
constexpr size_t retainedPayloadCapacity = 64 * 1024;

// Index of the first byte below 0x20 in [from, end), or end.  Everything else,
// DEL and UTF-8 included, belongs to a printable run.  `plain` tells whether
// the bytes passed over were all plain ASCII (below DEL): such a run needs no
// second look, while any other run is checked for DEL by printRun.
size_t findControl(const uint8_t* data, size_t from, size_t end, bool& plain) {
    unsigned high = 0;
#if defined(__SSE2__)
    // There is no unsigned byte compare: b <= 0x1F exactly when max(b, 0x1F) == 0x1F,
    // and b >= DEL exactly when b + 1 (saturated) has the high bit.
    const __m128i limit = _mm_set1_epi8(0x1F);
    const __m128i one = _mm_set1_epi8(1);
    while (end - from >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        const unsigned controls =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, limit), limit)));
        const unsigned signs = unsigned(_mm_movemask_epi8(_mm_adds_epu8(bytes, one)));
        if (controls != 0) {
            const unsigned n = unsigned(__builtin_ctz(controls));
            plain = (high | (signs & ((1u << n) - 1u))) == 0;
            return from + n;
        }
        high |= signs;
        from += 16;
    }
#endif
    bool other = false;
    while (from < end && data[from] >= 0x20) {
        other |= data[from] >= DEL;
        ++from;
    }
    plain = high == 0 && !other;
    return from;
}

// Index of the first byte in [from, end) that is not string data of a DCS
// passthrough (bytes the table sends elsewhere: 0x19-0x1B, 0x7F, 0x80-0x9F).
size_t findDcsDataEnd(const uint8_t* data, size_t from, size_t end) {
    for (; from < end; ++from) {
        const uint8_t b = data[from];
        if ((b >= ERR && b <= ESC) || (b >= 0x7F && b < 0xA0)) break;
    }
    return from;
}

} // namespace

EscapeSequenceParser::EscapeSequenceParser(ParserListener& listener)
    : listener_(listener), table_(vt500Table().table) {
    payload_.reserve(initialPayloadCapacity);
}

// A printable run that is not plain ASCII: DEL is a padding character that
// prints nothing and moves nothing, so the run goes out in pieces without it.
void EscapeSequenceParser::printRun(const uint8_t* p, const uint8_t* end) {
    while (p < end) {
        const uint8_t* del = static_cast<const uint8_t*>(std::memchr(p, DEL, size_t(end - p)));
        if (!del) {
            listener_.print(ByteSpan(p, size_t(end - p)));
            return;
        }
        if (del > p) listener_.print(ByteSpan(p, size_t(del - p)));
        p = del + 1;
    }
}

void EscapeSequenceParser::parse(ByteSpan input) {
    using S = ParserState;
    using A = ParserAction;
    const uint8_t* const data = input.data();
    const size_t end = input.size();
    const uint8_t* const table = table_;
    ParserState state = state_;
    // Start of DCS data not yet handed to the handler; it never outlives a call.
    size_t dcsStart = none;

    // Parameters starting before this index end inside the input.
    size_t paramsTerminatedBefore = end;
    while (paramsTerminatedBefore > 0 && uint8_t(data[paramsTerminatedBefore - 1] - '0') <= 11)
        --paramsTerminatedBefore;

    size_t i = 0;
    while (i < end) {
        const uint8_t code = data[i];
        if (state == S::ground) {
            if (code >= 0x20) {
                // The run is handed over at once: in ground every control byte
                // would flush it anyway, so the order of calls is unchanged.
                bool plain;
                size_t runEnd;
                if (i + 1 < end && data[i + 1] < 0x20) {
                    // A single character between sequences, as in cell-by-cell colouring.
                    runEnd = i + 1;
                    plain = true;
                } else {
                    runEnd = findControl(data, i + 1, end, plain);
                }
                if (plain && code < DEL)
                    listener_.printAscii(ByteSpan(data + i, runEnd - i));
                else
                    printRun(data + i, data + runEnd);
                i = runEnd;
                continue;
            }
            if (code < CAN || code > ESC) {
                // C0 controls execute in ground and stay there.
                listener_.execute(code);
                ++i;
                continue;
            }
            if (code == ESC && end - i >= 3 && data[i + 1] == '[') {
                // A whole CSI sequence in one go, the table's steps without
                // the table: ESC clears, '[' enters csiEntry, a private
                // marker is collected, parameters are read, a final byte
                // dispatches.  Anything else continues in the state reached.
                // The listener is called first, so that the compiler knows
                // the parameters' state from the stores of resetSequence().
                listener_.printStateReset();
                if (!payload_.empty()) dropPayload();
                resetSequence();
                size_t j = i + 2;
                ParserState reached = S::csiEntry;
                if (uint8_t(data[j] - '<') <= 3) {
                    collect_[collectLength_++] = data[j++];
                    reached = S::csiParam;
                }
                if (j < end && (reached == S::csiParam || uint8_t(data[j] - '0') <= 9 || data[j] == ';')) {
                    // Just reset: the parameters start empty.
                    j = j < paramsTerminatedBefore ? params_.addTerminatedDigitsAndSeparators(data, j, end)
                                                   : params_.addDigitsAndSeparators(data, j, end);
                    reached = S::csiParam;
                }
                if (j < end && data[j] >= 0x40 && data[j] <= 0x7E) {
                    listener_.csiDispatch(params_, collected(), data[j]);
                    i = j + 1;
                    continue;
                }
                state = reached;
                i = j;
                continue;
            }
        }
        if (state == S::csiParam && uint8_t(code - '0') <= 11) {
            // Digits, ':' and ';' are all `param` here and stay in csiParam.
            i = params_.addDigitsAndSeparators(data, i, end, i < paramsTerminatedBefore);
            continue;
        }
        // Shortcuts for the steps of an ordinary CSI sequence; each does what
        // the table would.
        if (state == S::csiParam && code >= 0x40 && code <= 0x7E) {
            if (!collectOverflowed_) listener_.csiDispatch(params_, collected(), code);
            state = S::ground;
            ++i;
            continue;
        }
        if (state == S::escape && code == '[') {
            // The ESC before already cleared everything, and in `escape` only
            // executes can have run since: clearing again would change nothing.
            state = S::csiEntry;
            ++i;
            continue;
        }
        if (state == S::csiEntry && (uint8_t(code - '0') <= 9 || code == ';')) {
            i = params_.addDigitsAndSeparators(data, i, end, i < paramsTerminatedBefore);
            state = S::csiParam;
            continue;
        }

        const uint8_t entry = table[size_t(state) * TransitionTable::columns + std::min(code, uint8_t(0xA0))];
        ParserState next = ParserState(entry & 0x0F);
        switch (ParserAction(entry >> 4)) {
        case A::ignore: putDcsData(data, dcsStart, i); break;
        case A::error:
            if (code >= 0xA0 && (state == S::csiIgnore || state == S::dcsIgnore)) {
                next = state;
            } else if (code >= 0xA0 && state == S::dcsPassthrough) {
                if (dcsStart == none) dcsStart = i;
                next = state;
            } else {
                putDcsData(data, dcsStart, i);
                if (!reportError(state, code, i)) return; // stopped: keep the state this call started with
            }
            break;
        case A::print: // only ground prints, and ground text takes the path above
            printRun(data + i, data + i + 1);
            break;
        case A::execute:
            putDcsData(data, dcsStart, i);
            listener_.execute(code);
            break;
        case A::oscStart:
            putDcsData(data, dcsStart, i);
            resetSequence();
            dropPayload();
            payloadOverflowed_ = false;
            break;
        case A::oscPut:
            // The terminator (or the end of the input) is left for the table.
            i = consumePayload(data, i, end);
            continue;
        case A::oscEnd: next = endString(state, code); break;
        case A::csiDispatch:
            if (!collectOverflowed_) listener_.csiDispatch(params_, collected(), code);
            break;
        case A::param:
            if (code == ':' || code == ';') {
                params_.addSeparator(code);
            } else {
                params_.addDigit(code);
            }
            break;
        case A::collect: collect(code); break;
        case A::escDispatch:
            if (!collectOverflowed_) listener_.escDispatch(collected(), code);
            break;
        case A::clear:
            putDcsData(data, dcsStart, i);
            clear(dcsStart);
            break;
        case A::dcsHook: hookDcs(code); break;
        case A::dcsPut:
            if (dcsStart == none) dcsStart = i;
            i = findDcsDataEnd(data, i + 1, end);
            continue;
        case A::dcsUnhook:
            unhookDcs(data, dcsStart, i);
            clear(dcsStart);
            if (code == ESC) next = S::escape;
            break;
        }
        state = next;
        ++i;
    }

    putDcsData(data, dcsStart, end);
    state_ = state;
}

void EscapeSequenceParser::reset() {
    state_ = ParserState::ground;
    dropPayload();
    payloadOverflowed_ = false;
    resetSequence();
    dcsHandler_.reset();
    listener_.printStateReset();
}

void EscapeSequenceParser::registerOscHandler(int64_t code, std::function<void(ByteSpan)> handler) {
    if (handler) {
        oscHandlers_[code] = std::move(handler);
    } else {
        oscHandlers_.erase(code);
    }
}

int64_t EscapeSequenceParser::parseInt(ByteSpan text) {
    int64_t value = 0;
    for (uint8_t c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > CsiParams::maxValue) return 0;
    }
    return value;
}

void EscapeSequenceParser::clear(size_t& dcsStart) {
    resetSequence();
    // An empty payload has already been trimmed: every emptying goes through dropPayload.
    if (!payload_.empty()) dropPayload();
    listener_.printStateReset();
    dcsStart = none;
}

void EscapeSequenceParser::resetSequence() {
    params_.reset();
    collectLength_ = 0;
    collectOverflowed_ = false;
}

void EscapeSequenceParser::collect(uint8_t code) {
    if (collectLength_ < maxCollect) {
        collect_[collectLength_++] = code;
    } else {
        collectOverflowed_ = true;
    }
}

// Takes string bytes from `from` up to the next byte the table must see
// (BEL, CAN, 0x19, ESC, 0x9C) or the end.  Other controls are dropped.
size_t EscapeSequenceParser::consumePayload(const uint8_t* data, size_t from, size_t end) {
    size_t i = from;
    while (i < end) {
        const size_t runStart = i;
        while (i < end && data[i] >= 0x20 && data[i] != ST)
            ++i;
        appendPayload(data + runStart, i - runStart);
        if (i == end) break;
        const uint8_t code = data[i];
        if (code == BEL || code == CAN || code == ERR || code == ESC || code == ST) break;
        ++i;
    }
    return i;
}

void EscapeSequenceParser::appendPayload(const uint8_t* data, size_t length) {
    if (length == 0 || payloadOverflowed_) return;
    if (length > maxStringPayload - payload_.size()) {
        // The string is consumed to its end but will dispatch nothing.
        payloadOverflowed_ = true;
        dropPayload();
        return;
    }
    payload_.insert(payload_.end(), data, data + length);
}

void EscapeSequenceParser::dropPayload() {
    payload_.clear();
    if (payload_.capacity() > retainedPayloadCapacity) {
        std::vector<uint8_t>().swap(payload_);
        payload_.reserve(initialPayloadCapacity);
    }
}

// True when the payload ends with the lead byte and some, not all, of the
// continuation bytes of a UTF-8 character.
bool EscapeSequenceParser::payloadEndsInsideUtf8Character() const {
    size_t n = payload_.size();
    size_t continuations = 0;
    while (continuations < 3 && n > 0 && (payload_[n - 1] & 0xC0) == 0x80) {
        --n;
        ++continuations;
    }
    if (n == 0) return false;
    const uint8_t lead = payload_[n - 1];
    const size_t length = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > continuations + 1;
}

ParserState EscapeSequenceParser::endString(ParserState state, uint8_t code) {
    // In a UTF-8 stream 0x9C is also a continuation byte ("한" ends with it):
    // inside a character it is text, not the string terminator.
    if (code == ST && !payloadOverflowed_ && payloadEndsInsideUtf8Character()) {
        appendPayload(&code, 1);
        return state;
    }
    const bool cancelled = code == CAN || code == SUB;
    if (!cancelled && !payloadOverflowed_ && !payload_.empty()) {
        if (state == ParserState::apcString) {
            listener_.apcDispatch(payload_[0], ByteSpan(payload_).subspan(1));
        } else {
            dispatchOsc();
        }
    }
    dropPayload();
    // After ESC the string terminator's backslash arrives as an ESC sequence.
    return code == ESC ? ParserState::escape : ParserState::ground;
}

void EscapeSequenceParser::dispatchOsc() {
    const ByteSpan text(payload_);
    const int64_t code = parseInt(text); // stops at the ';' or at the first non-digit
    const auto semicolon = std::find(text.begin(), text.end(), uint8_t(';'));
    const ByteSpan payload = semicolon == text.end() ? ByteSpan() : ByteSpan(semicolon + 1, text.end());
    if (auto found = oscHandlers_.find(code); found != oscHandlers_.end()) {
        // A copy, so that the handler may replace itself while it runs.
        const auto handler = found->second;
        handler(payload);
        return;
    }
    listener_.oscDispatch(code, payload);
}

void EscapeSequenceParser::hookDcs(uint8_t final) {
    dcsHandler_.reset();
    if (collectOverflowed_) return;
    dcsHandler_ = listener_.dcsHandlerFor(collected(), params_, final);
    if (dcsHandler_) dcsHandler_->hook(collected(), params_, final);
}

// DCS data is pending only in dcsPassthrough.  It is handed over whenever that
// state is left, by ST or otherwise, and at the end of each call; a string cut
// short would otherwise lose its last bytes or not depending on where the
// input was split between calls.
void EscapeSequenceParser::putDcsData(const uint8_t* data, size_t& dcsStart, size_t end) {
    if (dcsStart == none) return;
    if (dcsHandler_) dcsHandler_->put(ByteSpan(data + dcsStart, end - dcsStart));
    dcsStart = none;
}

void EscapeSequenceParser::unhookDcs(const uint8_t* data, size_t& dcsStart, size_t end) {
    // Released before the calls, so a handler that resets the terminal is safe.
    const auto handler = std::move(dcsHandler_);
    if (handler && dcsStart != none) handler->put(ByteSpan(data + dcsStart, end - dcsStart));
    dcsStart = none;
    if (handler) handler->unhook();
}

bool EscapeSequenceParser::reportError(ParserState state, uint8_t code, size_t position) {
    ParsingState error;
    error.position = position;
    error.code = code;
    error.currentState = state;
    if (state == ParserState::oscString) error.osc = payload_;
    if (state == ParserState::apcString) error.apc = payload_;
    error.collect.assign(collect_, collect_ + collectLength_);
    listener_.parseError(error);
    if (error.stop) return false;
    // An error inside a string abandons it.
    dropPayload();
    return true;
}

namespace {

// Index of the first byte in [from, end) that is not a digit, ':' or ';', or end.
size_t findParamEnd(const uint8_t* data, size_t from, size_t end) {
#if defined(__SSE2__)
    // b - '0' is at most 11 (unsigned) exactly for parameter bytes, and
    // x <= 11 exactly when max(x, 11) == 11.
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i eleven = _mm_set1_epi8(11);
    while (end - from >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        const __m128i offset = _mm_sub_epi8(bytes, zero);
        const unsigned params =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(offset, eleven), eleven)));
        if (params != 0xFFFF) return from + unsigned(__builtin_ctz(~params));
        from += 16;
    }
#endif
    while (from < end && uint8_t(data[from] - '0') <= 11)
        ++from;
    return from;
}

// A parameter's digits read one at a time: a value past maxValue drops to 0
// and reading goes on, so absurd numbers never overflow.
int64_t addDigitsSaturating(int64_t value, const uint8_t* digits, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        value = value * 10 + (digits[k] - '0');
        if (value > CsiParams::maxValue) value = 0;
    }
    return value;
}

} // namespace

// addDigitsAndSeparators for input that may end inside the parameters, that
// continues a parameter begun in an earlier call, or that runs past the limits.
size_t CsiParams::addDigitsAndSeparatorsCarefully(const uint8_t* data, size_t from, size_t end) {
    const size_t stop = findParamEnd(data, from, end);
    if (overflowed_) return stop;
    int last = count_ - 1;
    size_t i = from;
    int64_t value = values_[last];
    for (;;) {
        const size_t digitsStart = i;
        while (i < stop && data[i] <= '9')
            ++i;
        value = addDigitsSaturating(value, data + digitsStart, i - digitsStart);
        if (i == stop) break;
        values_[last] = value;
        if (last + 1 == maxCount) {
            overflowed_ = true;
            count_ = maxCount;
            return stop;
        }
        separators_[last++] = data[i++];
        value = 0;
    }
    values_[last] = value;
    count_ = last + 1;
    return stop;
}

} // namespace grelmark
