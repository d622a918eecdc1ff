// Builds key events from arbitrary bytes and encodes them under arbitrary
// flags and modes; pastes arbitrary text.  Nothing may crash, and a
// sanitised paste never carries a bracketed-paste marker.

#include "Grelmark/Core/Input/KeyboardInput.h"
#include "Grelmark/Core/Input/KittyKeyboardEncoder.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace grelmark;

namespace {

// Drops whatever the terminal sends, so keyDown, keyUp and paste below can run with nothing on the
// other end.
class NullDelegate : public TerminalDelegate {
public:
    void send(Terminal&, ByteSpan) override {}
};

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "keyboard invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first eight bytes set up the event: flags, key kind, two key bytes, modifiers, event
    // type, option bits and the alternate-key byte; the remaining bytes are the text.
    if (size < 8) return 0;
    const uint8_t flags = data[0] & 31;
    KittyKeyEvent event;
    switch (data[1] % 3) {
    // Two bytes give a code point from 0 to 0xFFFF; for example, 0x12 then 0x34 give U+1234.
    case 0: event.key = KittyKey::unicode(char32_t(data[2]) << 8 | data[3]); break;
    case 1: event.key = KittyKey::functionalKey(KittyFunctionalKey(data[2] % kittyFunctionalKeyCount)); break;
    default: event.key = KittyKey::none(); break;
    }
    event.modifiers = {data[4]};
    // Adding 1 keeps the Kitty event type in 1 to 3.
    event.eventType = KittyKeyboardEventType(1 + data[5] % 3);
    // Multiplying by 977 spreads the byte over 0 to 249135, so shifted keys beyond one byte are
    // reached.
    if (data[6] & 1) event.shiftedKey = char32_t(data[7]) * 977;
    if (data[6] & 2) event.baseLayoutKey = char32_t(data[7]);
    event.composing = data[6] & 4;
    const std::string_view rest(reinterpret_cast<const char*>(data + 8), size - 8);
    if (data[6] & 8) event.text = std::string(rest);
    (void)KittyKeyboardEncoder({flags}, data[6] & 16, data[6] & 32).encode(event);

    // Bracketed paste must lose every end or start marker, including the C1 CSI form, both raw
    // (0x9B) and UTF-8 encoded (C2 9B).
    const std::string bracketed = KeyboardInput::sanitizePaste(rest, true);
    for (std::string_view marker : {"\x1b[200~", "\x1b[201~",
                                    "\xc2\x9b"
                                    "201~",
                                    "\x9b"
                                    "201~"})
        check(bracketed.find(marker) == std::string::npos, "a marker survived a bracketed paste");
    const std::string plain = KeyboardInput::sanitizePaste(rest, false);
    check(plain.find('\x1b') == std::string::npos, "ESC survived a plain paste");

    NullDelegate delegate;
    Terminal terminal(&delegate);
    terminal.keyboardModeNormal.flags = {flags};
    KeyboardInput input;
    KeyEvent key;
    // Only when the first switch chose a functional key (data[1] % 3 == 1) does the key event
    // carry one.
    if (data[1] % 3 == 1) key.functionalKey = event.key.functional;
    // The tail is split between the two character fields; for example, 5 bytes give 2 and 3.
    key.characters = std::string(rest.substr(0, rest.size() / 2));
    key.charactersIgnoringModifiers = std::string(rest.substr(rest.size() / 2));
    key.modifiers = event.modifiers;
    // Unlike the Kitty type above, this type runs from 0 to 2, with no offset.
    key.type = KeyEventType(data[5] % 3);
    (void)input.keyDown(terminal, key);
    (void)input.keyUp(terminal, key);
    (void)input.paste(terminal, rest);
    return 0;
}
