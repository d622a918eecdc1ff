#pragma once
// What a key, a committed input-method text or a paste sends to the program:
// the progressive keyboard protocol while the screen in force has flags set,
// the legacy encoding otherwise.  Holds the view's keyboard settings; reads
// the terminal's modes.  No toolkit types: the view turns its events into
// KeyEvent values and sends the bytes that come back.

#include "Grelmark/Core/Input/KeyEvent.h"
#include "Grelmark/Core/Input/KittyKeyboardEncoder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grelmark {

class Terminal;

class KeyboardInput {
public:
    struct Result {
        enum class Action : uint8_t {
            none,     // nothing to do
            send,     // write `bytes` to the program
            pageUp,   // the view scrolls its viewport up by a screen
            pageDown, // ... or down
        };
        Action action = Action::none;
        std::vector<uint8_t> bytes;

        static Result send(std::string_view text) {
            if (text.empty()) return {};
            return {Action::send, std::vector<uint8_t>(text.begin(), text.end())};
        }
        bool operator==(const Result&) const = default;
    };

    // Alt is Meta for the shell: Alt+key sends ESC and the key.
    bool optionAsMetaKey = true;
    // Backspace sends BS (0x08) instead of DEL.
    bool backspaceSendsControlH = false;

    // A key press or repeat.  Modifier keys (Shift, Control, ...) come here
    // too, with their functional key.
    Result keyDown(const Terminal& terminal, const KeyEvent& event) const;
    // A key release: only the keyboard protocol reports releases.
    std::vector<uint8_t> keyUp(const Terminal& terminal, const KeyEvent& event) const;
    // Text an input method committed.
    std::vector<uint8_t> commitText(const Terminal& terminal, std::string_view text);
    // Pasted text, sanitised (see sanitizePaste) and bracketed when the
    // program asked for bracketed paste.
    std::vector<uint8_t> paste(const Terminal& terminal, std::string_view text);

    // An input-method composition is showing; keys belong to it.
    void setComposing(bool composing) { composing_ = composing; }
    bool isComposing() const { return composing_; }

    // The bracketed-paste markers are removed (also when removing one would
    // form another); outside bracketed mode every control character other
    // than TAB, CR and LF goes too, so a paste cannot smuggle in commands.
    static std::string sanitizePaste(std::string_view text, bool bracketed);

    // The protocol event of a text key: the key is the lower-cased character
    // without modifiers, the shifted key and US-layout key are alternates.
    std::optional<KittyKeyEvent> kittyTextEvent(const KeyEvent& event, KittyKeyboardEventType type,
                                                std::optional<std::string> text) const;

private:
    Result legacyKeyDown(const Terminal& terminal, const KeyEvent& event) const;
    Result legacyFunctionalKey(const Terminal& terminal, KittyFunctionalKey key,
                               KittyKeyboardModifiers mods) const;
    Result kittyKeyDown(const Terminal& terminal, const KeyEvent& event) const;
    std::optional<std::vector<uint8_t>> encode(const Terminal& terminal, const KittyKeyEvent& event) const;
    KittyKeyboardModifiers protocolModifiers(const KeyEvent& event) const;

    bool composing_ = false;
};

} // namespace grelmark
