#pragma once
// One key event as a front end reports it, free of any toolkit's types: the
// physical key when it is not a text key, the characters with and without
// modifiers, the held modifiers and press / repeat / release.  The view fills
// it from its toolkit's event; tests build it directly.

#include "Grelmark/Core/Input/KittyKeyboard.h"

#include <optional>
#include <string>

namespace grelmark {

enum class KeyEventType : uint8_t { press, repeat, release };

struct KeyEvent {
    // Set for keys that are not text keys: Escape, Return, Tab, Backspace,
    // editing and navigation keys, function keys, the keypad (its digits and
    // operators too, with their characters below) and the modifier keys.
    std::optional<KittyFunctionalKey> functionalKey;
    // What the key types with every held modifier applied; may be a control
    // character or empty.
    std::string characters;
    // What the key types with Shift alone applied ("A" for Shift+Ctrl+a).
    std::string charactersIgnoringModifiers;
    // The key's character on the US layout, when the layout in use differs.
    std::optional<char32_t> baseLayoutKey;
    // Held modifiers, after this event (a Shift press carries shift).
    KittyKeyboardModifiers modifiers;
    KeyEventType type = KeyEventType::press;

    static KeyEvent text(std::string characters, std::string ignoringModifiers,
                         KittyKeyboardModifiers modifiers = {}) {
        KeyEvent event;
        event.characters = std::move(characters);
        event.charactersIgnoringModifiers = std::move(ignoringModifiers);
        event.modifiers = modifiers;
        return event;
    }
    static KeyEvent functional(KittyFunctionalKey key, KittyKeyboardModifiers modifiers = {},
                               std::string characters = {}) {
        KeyEvent event;
        event.functionalKey = key;
        event.charactersIgnoringModifiers = characters;
        event.characters = std::move(characters);
        event.modifiers = modifiers;
        return event;
    }
};

} // namespace grelmark
