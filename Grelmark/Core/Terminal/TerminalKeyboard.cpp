// The keyboard flag stack that programs push, pop, set and query with
// CSI ... u, kept per screen.

#include "Grelmark/Core/Terminal/Terminal.h"

namespace grelmark {

KeyboardModeState& Terminal::keyboardMode() {
    return isCurrentBufferAlternate() ? keyboardModeAlt : keyboardModeNormal;
}

KittyKeyboardFlags Terminal::keyboardEnhancementFlags() const {
    return (isCurrentBufferAlternate() ? keyboardModeAlt : keyboardModeNormal).flags;
}

bool Terminal::handleKittyKeyboardProtocol(const CsiParams& pars, ByteSpan collect) {
    if (collect.size() != 1) return false;
    KeyboardModeState& state = keyboardMode();
    auto maskedFlags = [&] { return KittyKeyboardFlags{uint8_t(pars[0] & KittyKeyboardFlags::knownMask)}; };
    switch (collect[0]) {
    case '>': // push
        if (state.stack.size() >= KeyboardModeState::maxStackDepth) state.stack.erase(state.stack.begin());
        state.stack.push_back(state.flags);
        state.flags = maskedFlags();
        return true;
    case '<': { // pop
        const int64_t count = std::max<int64_t>(pars[0], 1);
        if (int64_t(state.stack.size()) < count) {
            state.stack.clear();
            state.flags = {};
        } else {
            state.flags = state.stack[state.stack.size() - size_t(count)];
            state.stack.resize(state.stack.size() - size_t(count));
        }
        return true;
    }
    case '=': { // set
        const KittyKeyboardFlags flags = maskedFlags();
        switch (pars.at(1, 1)) {
        case 1: state.flags = flags; break;
        case 2: state.flags.rawValue |= flags.rawValue; break;
        case 3: state.flags.rawValue &= uint8_t(~flags.rawValue); break;
        default: break;
        }
        return true;
    }
    case '?': sendResponse(csi() + "?" + std::to_string(state.flags.rawValue) + "u"); return true;
    default: return false;
    }
}

} // namespace grelmark
