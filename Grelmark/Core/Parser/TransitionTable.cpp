// The VT500-family transition table and the parameter list the parser fills.

#include "Grelmark/Core/Parser/EscapeSequenceParser.h"

#include <algorithm>

namespace grelmark {

namespace {

// One table row per ParserState enumerator; each entry packs the next state into four bits, and
// the 15 states and 15 actions both fit.
constexpr int stateCount = 15;
// Every byte from 0xA0 up shares this column, so the rules need not write columns above it; for
// example, 0xE2 reads column 0xA0.
constexpr uint8_t foldedColumn = 0xA0;

// Row start is state times 256, and the column is capped at 0xA0; csiParam (4) with 0xC3 gives
// 1024 + 160 = 1184.
size_t entryIndex(ParserState state, uint8_t code) {
    return size_t(state) * TransitionTable::columns + std::min(code, foldedColumn);
}

} // namespace

// Writes the exact column with no folding, action in the high nibble and next state in the low
// one; csiDispatch (7) to ground (0) stores 0x70.
void TransitionTable::add(uint8_t code, ParserState state, ParserAction action, ParserState next) {
    table[size_t(state) * columns + code] = uint8_t(uint8_t(action) << 4 | uint8_t(next));
}

void TransitionTable::addRange(uint8_t first, uint8_t last, ParserState state, ParserAction action,
                               ParserState next) {
    // The counter is an int, so a range ending at 0xFF stops instead of wrapping back to 0 and
    // looping forever.
    for (int code = first; code <= last; ++code)
        add(uint8_t(code), state, action, next);
}

// A cell that no rule wrote is 0, which reads as ignore with ground as the next state.
ParserAction TransitionTable::action(ParserState state, uint8_t code) const {
    return ParserAction(table[entryIndex(state, code)] >> 4);
}

ParserState TransitionTable::next(ParserState state, uint8_t code) const {
    return ParserState(table[entryIndex(state, code)] & 0x0F);
}

// The rules are applied in order; a later rule overrides an earlier one for
// the same cell.  Only columns 0x00 to 0xA0 are written: the parser folds
// every byte from 0xA0 up into column 0xA0.
TransitionTable EscapeSequenceParser::buildVt500TransitionTable() {
    using S = ParserState;
    using A = ParserAction;
    // The table starts zeroed, so any byte no rule covers is ignored and returns the parser to
    // ground.
    TransitionTable t;
    constexpr auto stay = [](S state) { return state; };

    // Covers the C0 controls except 0x19 to 0x1B, which keep the shared rows set below.
    auto executables = [&](S state, A action, S next) {
        t.addRange(0x00, 0x18, state, action, next);
        t.addRange(0x1C, 0x1F, state, action, next);
    };

    // Rows shared by every state unless its own rules below say otherwise.
    for (int s = 0; s < stateCount; ++s) {
        // These rows are written first so that each state's own rules further down overwrite them
        // cell by cell.
        const S state = S(s);
        t.add(0x19, state, A::error, S::ground);
        t.add(0x1A, state, A::execute, S::ground);
        // ESC from any state clears the sequence and starts a new escape; the OSC, APC and DCS
        // passthrough rules replace this with ending the string.
        t.add(0x1B, state, A::clear, S::escape);
        t.addRange(0x80, 0x8F, state, A::execute, S::ground);
        t.addRange(0x91, 0x97, state, A::execute, S::ground);
        t.add(0x99, state, A::execute, S::ground);
        t.add(0x9A, state, A::execute, S::ground);
        // The C1 introducers match their 7-bit ESC forms below: 0x90 opens DCS, 0x9B CSI, 0x98 and
        // 0x9E SOS and PM, 0x9D OSC, 0x9F APC, and 0x9C returns to ground.
        t.add(0x90, state, A::clear, S::dcsEntry);
        t.add(0x9B, state, A::clear, S::csiEntry);
        t.add(0x98, state, A::ignore, S::sosPmApcString);
        t.add(0x9E, state, A::ignore, S::sosPmApcString);
        t.add(0x9C, state, A::ignore, S::ground);
        t.add(0x9D, state, A::oscStart, S::oscString);
        t.add(0x9F, state, A::oscStart, S::apcString);
        // States that do not restate this column treat any byte from 0xA0 up as an error and go
        // back to ground.
        t.add(foldedColumn, state, A::error, S::ground);
    }

    executables(S::ground, A::execute, stay(S::ground));
    t.addRange(0x20, 0x7E, S::ground, A::print, S::ground);
    // In ground, bytes 0x80 to 0x9F keep the shared C1 rows.
    t.add(0x7F, S::ground, A::ignore, S::ground);

    executables(S::escape, A::execute, stay(S::escape));
    t.addRange(0x20, 0x2F, S::escape, A::collect, S::escapeIntermediate);
    // This range must come before the rules below it, which overwrite P, X, ^, [, ] and _ within
    // it.
    t.addRange(0x30, 0x7E, S::escape, A::escDispatch, S::ground);
    t.add('P', S::escape, A::clear, S::dcsEntry);
    t.add('X', S::escape, A::ignore, S::sosPmApcString);
    t.add('^', S::escape, A::ignore, S::sosPmApcString);
    t.add('[', S::escape, A::clear, S::csiEntry);
    t.add(']', S::escape, A::oscStart, S::oscString);
    t.add('_', S::escape, A::oscStart, S::apcString);
    t.add(0x7F, S::escape, A::ignore, S::escape);

    executables(S::escapeIntermediate, A::execute, stay(S::escapeIntermediate));
    t.addRange(0x20, 0x2F, S::escapeIntermediate, A::collect, S::escapeIntermediate);
    t.addRange(0x30, 0x7E, S::escapeIntermediate, A::escDispatch, S::ground);
    t.add(0x7F, S::escapeIntermediate, A::ignore, S::escapeIntermediate);

    executables(S::csiEntry, A::execute, stay(S::csiEntry));
    t.addRange(0x20, 0x2F, S::csiEntry, A::collect, S::csiIntermediate);
    t.addRange(0x30, 0x39, S::csiEntry, A::param, S::csiParam);
    t.add(';', S::csiEntry, A::param, S::csiParam);
    // A leading ':' is an error here, while a leading ';' opens an empty first parameter.
    t.add(':', S::csiEntry, A::error, S::ground);
    // Private markers are only collected in entry; after a digit the same bytes send the sequence
    // to csiIgnore.
    t.addRange(0x3C, 0x3F, S::csiEntry, A::collect, S::csiParam);
    t.addRange(0x40, 0x7E, S::csiEntry, A::csiDispatch, S::ground);
    t.add(0x7F, S::csiEntry, A::ignore, S::csiEntry);

    executables(S::csiParam, A::execute, stay(S::csiParam));
    t.addRange(0x20, 0x2F, S::csiParam, A::collect, S::csiIntermediate);
    // This range includes ':' and ';', so separators take the same param action as digits.
    t.addRange(0x30, 0x3B, S::csiParam, A::param, S::csiParam);
    t.addRange(0x3C, 0x3F, S::csiParam, A::ignore, S::csiIgnore);
    t.addRange(0x40, 0x7E, S::csiParam, A::csiDispatch, S::ground);
    t.add(0x7F, S::csiParam, A::ignore, S::csiParam);

    executables(S::csiIntermediate, A::execute, stay(S::csiIntermediate));
    t.addRange(0x20, 0x2F, S::csiIntermediate, A::collect, S::csiIntermediate);
    t.addRange(0x30, 0x3F, S::csiIntermediate, A::ignore, S::csiIgnore);
    t.addRange(0x40, 0x7E, S::csiIntermediate, A::csiDispatch, S::ground);
    t.add(0x7F, S::csiIntermediate, A::ignore, S::csiIntermediate);

    executables(S::csiIgnore, A::execute, stay(S::csiIgnore));
    t.addRange(0x20, 0x3F, S::csiIgnore, A::ignore, S::csiIgnore);
    t.add(0x7F, S::csiIgnore, A::ignore, S::csiIgnore);
    // The final byte ends an ignored sequence without any dispatch.
    t.addRange(0x40, 0x7E, S::csiIgnore, A::ignore, S::ground);

    t.addRange(0x00, 0x18, S::sosPmApcString, A::ignore, S::sosPmApcString);
    // 0x19 to 0x1B and the C1 bytes keep the shared rows, so ESC, 0x9C or another introducer ends
    // an SOS or PM string.
    t.addRange(0x1C, 0x7F, S::sosPmApcString, A::ignore, S::sosPmApcString);

    // OSC and APC strings.  The payload fast path takes every byte >= 0x20
    // (UTF-8 included) and drops the other controls except the terminators, so
    // the table must say the same or a string would end differently depending
    // on where a read happened to split it: 0x80-0x9F are payload and SUB is
    // dropped.  0x9C stays a terminator; the parser keeps it as payload when it
    // completes a UTF-8 character.
    for (S state : {S::oscString, S::apcString}) {
        // Order matters: controls are dropped first, then 0x19 and the four terminators are
        // restored over that range; 0x1A is therefore dropped, and 0x7F counts as payload.
        t.addRange(0x00, 0x1F, state, A::ignore, state);
        t.addRange(0x20, 0x7F, state, A::oscPut, state);
        t.addRange(0x80, 0x9F, state, A::oscPut, state);
        t.add(foldedColumn, state, A::oscPut, state);
        t.add(0x19, state, A::error, S::ground);
        for (uint8_t terminator : {0x07, 0x18, 0x1B, 0x9C})
            t.add(terminator, state, A::oscEnd, S::ground);
    }

    // Inside a DCS introducer the C0 controls are dropped instead of executed.
    executables(S::dcsEntry, A::ignore, stay(S::dcsEntry));
    t.addRange(0x20, 0x2F, S::dcsEntry, A::collect, S::dcsIntermediate);
    t.addRange(0x30, 0x39, S::dcsEntry, A::param, S::dcsParam);
    t.add(';', S::dcsEntry, A::param, S::dcsParam);
    // A colon anywhere in DCS parameters makes the whole string ignored.
    t.add(':', S::dcsEntry, A::ignore, S::dcsIgnore);
    t.addRange(0x3C, 0x3F, S::dcsEntry, A::collect, S::dcsParam);
    t.addRange(0x40, 0x7E, S::dcsEntry, A::dcsHook, S::dcsPassthrough);
    t.add(0x7F, S::dcsEntry, A::ignore, S::dcsEntry);

    executables(S::dcsParam, A::ignore, stay(S::dcsParam));
    t.addRange(0x20, 0x2F, S::dcsParam, A::collect, S::dcsIntermediate);
    t.addRange(0x30, 0x39, S::dcsParam, A::param, S::dcsParam);
    t.add(';', S::dcsParam, A::param, S::dcsParam);
    t.add(':', S::dcsParam, A::ignore, S::dcsIgnore);
    t.addRange(0x3C, 0x3F, S::dcsParam, A::ignore, S::dcsIgnore);
    t.addRange(0x40, 0x7E, S::dcsParam, A::dcsHook, S::dcsPassthrough);
    t.add(0x7F, S::dcsParam, A::ignore, S::dcsParam);

    t.addRange(0x00, 0x18, S::dcsIgnore, A::ignore, S::dcsIgnore);
    // Only the shared rows for 0x19 to 0x1B and C1 bytes end an ignored DCS string, for example
    // ESC or 0x9C.
    t.addRange(0x1C, 0x7F, S::dcsIgnore, A::ignore, S::dcsIgnore);

    executables(S::dcsIntermediate, A::ignore, stay(S::dcsIntermediate));
    t.addRange(0x20, 0x2F, S::dcsIntermediate, A::collect, S::dcsIntermediate);
    t.addRange(0x30, 0x3F, S::dcsIntermediate, A::ignore, S::dcsIgnore);
    t.addRange(0x40, 0x7E, S::dcsIntermediate, A::dcsHook, S::dcsPassthrough);
    t.add(0x7F, S::dcsIntermediate, A::ignore, S::dcsIntermediate);

    // The ranges skip 0x19 to 0x1B, so 0x19 and 0x1A keep their shared rows, while ESC is set to
    // unhook just below.
    t.addRange(0x00, 0x18, S::dcsPassthrough, A::dcsPut, S::dcsPassthrough);
    t.addRange(0x1C, 0x7E, S::dcsPassthrough, A::dcsPut, S::dcsPassthrough);
    t.add(0x7F, S::dcsPassthrough, A::ignore, S::dcsPassthrough);
    t.add(0x1B, S::dcsPassthrough, A::dcsUnhook, S::ground);
    t.add(0x9C, S::dcsPassthrough, A::dcsUnhook, S::ground);

    return t;
}

const TransitionTable& EscapeSequenceParser::vt500Table() {
    // A function-local static is built on the first call, and C++ makes that initialisation happen
    // once even when threads race.
    static const TransitionTable table = buildVt500TransitionTable();
    return table;
}

// Copies at most 32 values; a missing separator defaults to ';', so values {38, 5, 196} with
// separators {':'} give ':' then ';'.
void CsiParams::set(std::span<const int64_t> values, std::span<const uint8_t> separators) {
    reset();
    // With no values the list stays as reset left it, a single 0.
    if (values.empty()) return;
    const size_t count = std::min(values.size(), size_t(maxCount));
    for (size_t i = 0; i < count; ++i) {
        values_[i] = values[i];
        if (i > 0) separators_[i - 1] = i - 1 < separators.size() ? separators[i - 1] : ';';
    }
    count_ = int(count);
    // Marks dropped values so that later addDigit calls leave the last kept parameter unchanged.
    overflowed_ = values.size() > count;
}

} // namespace grelmark
