// The keyboard flag stack that programs push, pop, set and query with
// CSI ... u, kept per screen.

#include "Grelmark/Core/Terminal/Terminal.h"

namespace grelmark {

KeyboardModeState& Terminal::keyboardMode() {
    // The normal and alternate screens each keep their own flags and stack, and the active screen
    // picks which one is used.
    return isCurrentBufferAlternate() ? keyboardModeAlt : keyboardModeNormal;
}

KittyKeyboardFlags Terminal::keyboardEnhancementFlags() const {
    return (isCurrentBufferAlternate() ? keyboardModeAlt : keyboardModeNormal).flags;
}

namespace {

KittyKeyboardFlags maskedFlags(const CsiParams& pars) {
    // Bits outside knownMask are dropped from the parameter.
    return KittyKeyboardFlags{uint8_t(pars[0] & KittyKeyboardFlags::knownMask)};
}

} // namespace

void Terminal::cmdPushKeyboardFlags(const CsiParams& pars) {
    KeyboardModeState& state = keyboardMode();
    // The stack is bounded: when it is full, the oldest entry is dropped before the push.
    if (state.stack.size() >= KeyboardModeState::maxStackDepth) state.stack.erase(state.stack.begin());
    state.stack.push_back(state.flags);
    state.flags = maskedFlags(pars);
}

void Terminal::cmdPopKeyboardFlags(const CsiParams& pars) {
    KeyboardModeState& state = keyboardMode();
    // A count below 1 pops one entry. Popping more entries than the stack holds empties it and
    // clears the flags.
    const int64_t count = std::max<int64_t>(pars[0], 1);
    if (int64_t(state.stack.size()) < count) {
        state.stack.clear();
        state.flags = {};
    } else {
        // For example, with a stack of [a, b, c] and a count of 2, the flags become b and the
        // stack becomes [a].
        state.flags = state.stack[state.stack.size() - size_t(count)];
        state.stack.resize(state.stack.size() - size_t(count));
    }
}

void Terminal::cmdSetKeyboardFlags(const CsiParams& pars) {
    KeyboardModeState& state = keyboardMode();
    const KittyKeyboardFlags flags = maskedFlags(pars);
    // Mode 1 replaces the flags, 2 sets the given bits and 3 clears them. Any other mode changes
    // nothing.
    switch (pars.at(1, 1)) {
    case 1: state.flags = flags; break;
    case 2: state.flags.rawValue |= flags.rawValue; break;
    case 3: state.flags.rawValue &= uint8_t(~flags.rawValue); break;
    default: break;
    }
}

void Terminal::cmdQueryKeyboardFlags(const CsiParams&) {
    // The reply gives the active screen's flags as a decimal number.
    sendResponse(csi() + "?" + std::to_string(keyboardMode().flags.rawValue) + "u");
}

} // namespace grelmark
