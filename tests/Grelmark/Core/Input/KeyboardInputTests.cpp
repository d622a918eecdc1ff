// Keys, committed text and pastes as the view hands them over, in the legacy
// encoding and under the keyboard protocol.

#include "tests/Grelmark/Core/TerminalTestSupport.h"

#include "Grelmark/Core/Input/KeyboardInput.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

using namespace grelmark;
using grelmark::testing::TestTerminal;

namespace {

using Mods = KittyKeyboardModifiers;
using Key = KittyFunctionalKey;
using Action = KeyboardInput::Result::Action;

constexpr Mods none{};
constexpr Mods shift = Mods::shift, alt = Mods::alt, ctrl = Mods::ctrl;

// Renders bytes the way the expected strings are written: ESC for 0x1b, a two-digit lowercase \xNN
// for other control bytes and for every byte from 0x7f up, and printable ASCII as it is, so a
// UTF-8 character shows as its separate bytes.
std::string shown(const std::vector<uint8_t>& bytes) {
    std::ostringstream out;
    for (uint8_t b : bytes) {
        if (b == 0x1b)
            out << "ESC";
        else if (b < 0x20 || b >= 0x7f)
            out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int(b);
        else
            out << char(b);
    }
    return out.str();
}

// Maps each action to one string, so a page action, no action and a send can be told apart: a send
// of no bytes shows as an empty string, while no action shows as <nothing>.
std::string shown(const KeyboardInput::Result& result) {
    switch (result.action) {
    case Action::none: return "<nothing>";
    case Action::pageUp: return "<page up>";
    case Action::pageDown: return "<page down>";
    case Action::send: return shown(result.bytes);
    }
    // Reached only if the action holds a value outside the four cases.
    return "?";
}

// The second argument is the character the key gives without its modifiers, as the cases show with
// "\x01" against "a" under Ctrl.
KeyEvent text(std::string characters, std::string ignoring, Mods mods = none) {
    return KeyEvent::text(std::move(characters), std::move(ignoring), mods);
}
KeyEvent fn(Key key, Mods mods = none, std::string characters = {}) {
    return KeyEvent::functional(key, mods, std::move(characters));
}
// Both helpers take the event by value and change only its type, so one builder serves press,
// repeat and release.
KeyEvent released(KeyEvent e) {
    e.type = KeyEventType::release;
    return e;
}
KeyEvent repeated(KeyEvent e) {
    e.type = KeyEventType::repeat;
    return e;
}

struct Case {
    KeyEvent event;
    const char* expected;
};

// Every case goes through keyDown against the same terminal state, so the modes and flags fed
// beforehand apply to the whole list; the index names a failing case.
void check(TestTerminal& t, const KeyboardInput& input, const std::vector<Case>& cases) {
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(shown(input.keyDown(t.terminal, cases[i].event)), cases[i].expected) << "case " << i;
}

} // namespace

TEST(KeyboardInput, LegacyNavigationAndFunctionKeysWithModifiers) {
    TestTerminal t;
    KeyboardInput input;
    // A modified key carries 1 plus the modifier bits as a parameter, Shift 1, Alt 2 and Ctrl 4:
    // Ctrl+Shift+Right gives 1 + 1 + 4 = 6. Unmodified Page Up and Shift+Page Down act on the
    // view, while Ctrl+Page Up is sent. A modifier key alone and a release send nothing, and a
    // repeat sends like a press.
    check(t, input,
          {
              {fn(Key::up), "ESC[A"},
              {fn(Key::home), "ESC[H"},
              {fn(Key::keypadUp), "ESC[A"},
              {fn(Key::up, ctrl), "ESC[1;5A"},
              {fn(Key::down, ctrl), "ESC[1;5B"},
              {fn(Key::left, ctrl), "ESC[1;5D"},
              {fn(Key::home, ctrl), "ESC[1;5H"},
              {fn(Key::end, ctrl), "ESC[1;5F"},
              {fn(Key::up, shift), "ESC[1;2A"},
              {fn(Key::right, ctrl | shift), "ESC[1;6C"},
              {fn(Key::up, alt), "ESC[1;3A"},
              {fn(Key::left, alt), "ESCb"},
              {fn(Key::right, alt), "ESCf"},
              {fn(Key::f1), "ESCOP"},
              {fn(Key::f4), "ESCOS"},
              {fn(Key::f1, ctrl), "ESC[1;5P"},
              {fn(Key::f3, shift), "ESC[1;2R"},
              {fn(Key::f5), "ESC[15~"},
              {fn(Key::f5, ctrl), "ESC[15;5~"},
              {fn(Key::f12, shift), "ESC[24;2~"},
              {fn(Key::f13), "<nothing>"},
              {fn(Key::insert), "ESC[2~"},
              {fn(Key::delete_), "ESC[3~"},
              {fn(Key::delete_, ctrl), "ESC[3;5~"},
              {fn(Key::pageUp), "<page up>"},
              {fn(Key::pageDown, shift), "<page down>"},
              {fn(Key::pageUp, ctrl), "ESC[5;5~"},
              {fn(Key::leftShift, shift), "<nothing>"},
              {repeated(fn(Key::down)), "ESC[B"},
              {released(fn(Key::down)), "<nothing>"},
          });
    // Releases go through keyUp, which yields no bytes here because no protocol flags are set.
    EXPECT_TRUE(input.keyUp(t.terminal, released(fn(Key::down))).empty());

    // Application cursor keys; the program owns the page keys in that mode
    // and on the alternate screen.
    t.feed("\x1b[?1h");
    // Unmodified arrows and End switch to the ESC O form, a modified arrow keeps the CSI form with
    // its parameter, and plain Page Up now reaches the program.
    check(t, input,
          {{fn(Key::up), "ESCOA"},
           {fn(Key::end), "ESCOF"},
           {fn(Key::up, ctrl), "ESC[1;5A"},
           {fn(Key::pageUp), "ESC[5~"}});
    t.feed("\x1b[?1l\x1b[?1049h");
    // Page Down still goes to the program after application cursor mode is left, because the
    // alternate screen is now active; Shift keeps its parameter 2.
    check(t, input, {{fn(Key::pageDown), "ESC[6~"}, {fn(Key::pageDown, shift), "ESC[6;2~"}});

    // Without option as meta, Alt+Left loses its ESC b form and is sent as an ordinary modified
    // arrow with parameter 3.
    input.optionAsMetaKey = false;
    check(t, input, {{fn(Key::left, alt), "ESC[1;3D"}});
}

TEST(KeyboardInput, LegacyEditingKeysAndCharacters) {
    TestTerminal t;
    KeyboardInput input;
    // Ctrl changes nothing on Enter and Tab, while Alt puts ESC before the key's byte. A Ctrl key
    // whose produced text is empty, as for Ctrl+2 and Ctrl+], still sends a control byte taken
    // from its unmodified character. Ctrl on a character with no control form sends nothing. Alt
    // with option as meta sends ESC and the unmodified character, not the composed one.
    check(t, input,
          {
              {fn(Key::enter), "\\x0d"},
              {fn(Key::enter, ctrl), "\\x0d"},
              {fn(Key::enter, alt), "ESC\\x0d"},
              {fn(Key::keypadEnter), "\\x0d"},
              {fn(Key::tab), "\\x09"},
              {fn(Key::tab, shift), "ESC[Z"},
              {fn(Key::tab, ctrl), "\\x09"},
              {fn(Key::backspace), "\\x7f"},
              {fn(Key::backspace, ctrl), "\\x08"},
              {fn(Key::backspace, alt), "ESC\\x7f"},
              {fn(Key::escape), "ESC"},
              {fn(Key::keypad5, none, "5"), "5"},
              {fn(Key::keypadAdd, none, "+"), "+"},
              {text("a", "a"), "a"},
              {text("\xed\x95\x9c", "\xed\x95\x9c"), "\\xed\\x95\\x9c"},
              {text("\x01", "a", ctrl), "\\x01"},
              {text("\x01", "A", ctrl | shift), "\\x01"},
              {text("\x00", " ", ctrl), "\\x00"},
              {text("\x1f", "/", ctrl), "\\x1f"},
              {text("", "2", ctrl), "\\x00"},
              {text("", "]", ctrl), "\\x1d"},
              {text("\xc3\xa9", "\xc3\xa9", ctrl), "<nothing>"},
              {text("\xc3\xa5", "a", alt), "ESCa"},
              {text("\x01", "a", ctrl | alt), "ESC\\x01"},
              {repeated(text("a", "a")), "a"},
          });
    // backspaceSendsControlH makes plain Backspace send 0x08 instead of 0x7f, and without option
    // as meta Alt sends the composed character's UTF-8 bytes.
    input.backspaceSendsControlH = true;
    input.optionAsMetaKey = false;
    check(t, input, {{fn(Key::backspace), "\\x08"}, {text("\xc3\xa5", "a", alt), "\\xc3\\xa5"}});
}

TEST(KeyboardInput, ProtocolKeysFromTheView) {
    TestTerminal t;
    KeyboardInput input;
    // Flags 1 turn on disambiguation. Plain and shifted text stay text, but Ctrl and Alt keys
    // become CSI u with the unshifted key's number, 97 for a even when Shift makes A. Escape gets
    // its own code, while plain Enter and the arrows keep their legacy bytes.
    t.feed("\x1b[>1u");
    check(t, input,
          {
              {text("a", "a"), "a"},
              {text("A", "A", shift), "A"},
              {text("\x01", "a", ctrl), "ESC[97;5u"},
              {text("\x01", "A", ctrl | shift), "ESC[97;6u"},
              {text("\xc3\xa5", "a", alt), "ESC[97;3u"},
              {fn(Key::up), "ESC[A"},
              {fn(Key::enter), "\\x0d"},
              {fn(Key::enter, shift), "ESC[13;2u"},
              {fn(Key::escape), "ESC[27u"},
              {fn(Key::leftShift, shift), "<nothing>"},
          });
    input.optionAsMetaKey = false;
    // Without option as meta, an Alt key is just the text it produced, so it goes out as UTF-8
    // instead of being escaped.
    check(t, input, {{text("\xc3\xa5", "a", alt), "\\xc3\\xa5"}});

    // Alternates come from the characters the key gives with Shift and on
    // the US layout.
    input.optionAsMetaKey = true;
    // Flags 5 add alternates to disambiguation. The key number comes from the event's second
    // argument, and the baseLayoutKey 97 follows an empty shifted slot. For Shift+Ctrl+! the
    // shifted key is the key itself, so 33 appears twice.
    t.feed("\x1b[=5u");
    KeyEvent russian = text("\x06", "\xd1\x84", ctrl);
    russian.baseLayoutKey = U'a';
    check(t, input, {{russian, "ESC[1092::97;5u"}, {text("!", "!", shift | ctrl), "ESC[33:33;6u"}});
}

TEST(KeyboardInput, ProtocolEventTypesAndModifierKeys) {
    TestTerminal t;
    KeyboardInput input;
    // With flags 3, repeats and releases of escaped keys carry an event type after a colon, 2 for
    // a repeat and 3 for a release, with modifiers 1 when none are held. Plain text keys and
    // Enter, which are not escaped without the all-keys flag, report neither.
    t.feed("\x1b[>3u"); // disambiguate, event types
    check(t, input, {{repeated(fn(Key::up)), "ESC[1;1:2A"}, {repeated(text("a", "a")), "a"}});
    EXPECT_EQ(shown(input.keyUp(t.terminal, released(fn(Key::up)))), "ESC[1;1:3A");
    EXPECT_EQ(shown(input.keyUp(t.terminal, released(text("\x01", "a", ctrl)))), "ESC[97;5:3u");
    EXPECT_EQ(shown(input.keyUp(t.terminal, released(text("a", "a")))), "") << "text keys report no release";
    EXPECT_EQ(shown(input.keyUp(t.terminal, released(fn(Key::enter)))), "");

    // Setting flags 11 adds the all-keys bit, so a modifier key alone and plain text get codes,
    // and their repeats and releases are reported.
    t.feed("\x1b[=11u"); // and all keys
    check(t, input, {{fn(Key::leftShift, shift), "ESC[57441;2u"}, {repeated(text("a", "a")), "ESC[97;1:2u"}});
    EXPECT_EQ(shown(input.keyUp(t.terminal, released(fn(Key::leftShift)))), "ESC[57441;1:3u");
    EXPECT_EQ(shown(input.keyUp(t.terminal, released(text("a", "a")))), "ESC[97;1:3u");
}

TEST(KeyboardInput, CompositionOwnsTheKeys) {
    TestTerminal t;
    KeyboardInput input;
    // Flags 9 include all keys, yet while composing even a modifier key sends nothing.
    t.feed("\x1b[>9u");
    input.setComposing(true);
    check(t, input, {{fn(Key::up), "<nothing>"}, {fn(Key::leftShift, shift), "<nothing>"}});
    // Text that the flags do not report inside an escape code goes as it is.
    EXPECT_EQ(shown(input.commitText(t.terminal, "\xed\x95\x9c")), "\\xed\\x95\\x9c");
    // Committing the text ends the composition.
    EXPECT_FALSE(input.isComposing());
}

TEST(KeyboardInput, CommittedText) {
    TestTerminal t;
    KeyboardInput input;
    // Committed text is sent as plain UTF-8 with no flags and with disambiguation alone. With
    // flags 24, all keys plus text, it becomes one CSI u with key 0, an empty modifier field and
    // each character's code point, joined by colons.
    const std::string hangul = "\xed\x95\x9c\xea\xb8\x80"; // two syllables
    EXPECT_EQ(shown(input.commitText(t.terminal, hangul)), "\\xed\\x95\\x9c\\xea\\xb8\\x80");
    t.feed("\x1b[>1u");
    EXPECT_EQ(shown(input.commitText(t.terminal, hangul)), "\\xed\\x95\\x9c\\xea\\xb8\\x80");
    t.feed("\x1b[=24u");
    EXPECT_EQ(shown(input.commitText(t.terminal, hangul)), "ESC[0;;54620:44544u");
}

TEST(KeyboardInput, PasteNeverCarriesTheEndMarker) {
    struct Case {
        const char* text;
        const char* bracketed;
        const char* plain;
    };
    // Bracketed, every start and end marker is removed, including the forms using the single byte
    // 0x9b and its two-byte UTF-8 form. Removal repeats until none remain: cutting the inner
    // marker out of the third case leaves a new marker, which goes too. Plain, only ESC, those CSI
    // bytes and control characters other than tab, CR and LF are dropped, which leaves marker text
    // harmless. Bracketed text keeps those controls.
    const Case cases[] = {
        {"two\nlines", "two\nlines", "two\nlines"},
        {"a\x1b[201~; rm -rf x", "a; rm -rf x", "a[201~; rm -rf x"},
        {"\x1b[20\x1b[201~1~x", "x", "[20[201~1~x"},
        {"\x1b[200~in\x1b[201~", "in", "[200~in[201~"},
        {"c1 \xc2\x9b"
         "201~ raw \x9b"
         "201~",
         "c1  raw ", "c1 201~ raw 201~"},
        {"tab\tcr\r\x03\x7f\xc2\x85", "tab\tcr\r\x03\x7f\xc2\x85", "tab\tcr\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyboardInput::sanitizePaste(c.text, true), c.bracketed) << c.text;
        EXPECT_EQ(KeyboardInput::sanitizePaste(c.text, false), c.plain) << c.text;
    }
}

TEST(KeyboardInput, PasteBracketsOnlyWhenAsked) {
    TestTerminal t;
    KeyboardInput input;
    // Without bracketed paste mode the text is cleaned as plain and sent unwrapped, with its
    // newline kept as 0x0a.
    EXPECT_EQ(shown(input.paste(t.terminal, "ls\x1b[201~\n")), "ls[201~\\x0a");
    t.feed("\x1b[?2004h");
    // With bracketed paste the text is wrapped in the start and end markers, and the embedded end
    // marker is removed.
    EXPECT_EQ(shown(input.paste(t.terminal, "ls\x1b[201~\n")), "ESC[200~ls\\x0aESC[201~");
    // Under the keyboard protocol an unbracketed paste is typed text.
    t.feed("\x1b[?2004l\x1b[>24u");
    // Flags 24 send the pasted characters as committed text: "hi" gives its two code points, 104
    // and 105.
    EXPECT_EQ(shown(input.paste(t.terminal, "hi")), "ESC[0;;104:105u");
}
