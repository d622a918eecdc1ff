#pragma once
// Turns one key event into the bytes the progressive keyboard protocol asks
// for, given the flags of the screen in force.  Built per event; pure logic.

#include "Grelmark/Core/Input/KittyKeyboard.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grelmark {

class KittyKeyboardEncoder {
public:
    // How a functional key is written: CSI 1;mods letter, CSI n;mods ~,
    // CSI code;mods u, or (escape, enter, tab, backspace) legacy bytes unless
    // an enhancement asks for CSI code u.
    struct FunctionalEncoding {
        enum class Form : uint8_t { special, letter, tilde, code };
        Form form;
        uint32_t number; // the code of special and code forms, the tilde number
        char letter = 0;
    };
    static FunctionalEncoding functionalEncoding(KittyFunctionalKey key);

    KittyKeyboardEncoder(KittyKeyboardFlags flags, bool applicationCursor, bool backspaceSendsControlH)
        : flags_(flags), applicationCursor_(applicationCursor),
          backspaceSendsControlH_(backspaceSendsControlH) {}

    // Nothing when no bytes are to be sent for this event.
    std::optional<std::vector<uint8_t>> encode(const KittyKeyEvent& event) const;

    // The legacy bytes of a character key with shift, alt or ctrl (ESC
    // prefix for alt, the control table for ctrl); nothing for other keys
    // and modifiers.  Shared with the legacy keyboard path.
    static std::optional<std::string> legacyTextKeySequence(const KittyKeyEvent& event);

private:
    struct CsiUOptions {
        std::optional<uint32_t> overrideKeyCode;
        bool includeText = false;
        bool includeAlternates = false;
        bool includeEventType = false;
        bool includeLocks = true;
    };

    bool has(KittyKeyboardFlags flag) const { return flags_.contains(flag); }
    std::optional<std::string> encodeAllKeysAsEscapeCodes(const KittyKeyEvent& event, bool includeText) const;
    std::optional<std::string> encodeNonText(const KittyKeyEvent& event) const;
    std::string encodeCsiU(const KittyKeyEvent& event, const CsiUOptions& options) const;
    std::optional<std::string> legacySpecialKeySequence(KittyFunctionalKey key,
                                                        KittyKeyboardModifiers modifiers,
                                                        KittyKeyboardEventType eventType) const;
    std::string legacyLetterSequence(KittyFunctionalKey key, char letter) const;

    KittyKeyboardFlags flags_;
    bool applicationCursor_;
    bool backspaceSendsControlH_;
};

// CSI number;mods letter.  With omitDefaultNumber, no modifiers and no event
// type, the number 1 is left out (CSI letter).
std::string buildCsiWithModifier(uint32_t number, KittyKeyboardModifiers modifiers,
                                 std::optional<KittyKeyboardEventType> eventType, char terminator,
                                 bool omitDefaultNumber);
std::string buildCsiWithModifier(uint32_t number, KittyKeyboardModifiers modifiers,
                                 std::optional<KittyKeyboardEventType> eventType,
                                 std::string_view terminator);

// Whether the text holds a C0 or C1 control character or DEL.
bool containsControlScalars(std::u32string_view scalars);

} // namespace grelmark
