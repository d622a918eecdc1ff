// Key events and their exact bytes under the keyboard protocol's flags.

#include "Grelmark/Core/Input/KittyKeyboardEncoder.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

using namespace grelmark;

namespace {

using Mods = KittyKeyboardModifiers;
using Key = KittyFunctionalKey;
using Type = KittyKeyboardEventType;

constexpr Mods none{};
constexpr Mods shift = Mods::shift, alt = Mods::alt, ctrl = Mods::ctrl, caps = Mods::capsLock;

// Each builder fills a KittyKeyEvent in one expression. ch leaves text absent unless one is given,
// as in the Ctrl cases.
KittyKeyEvent ch(char32_t c, Mods mods = none, std::optional<std::string> text = std::nullopt,
                 Type type = Type::press) {
    return {KittyKey::unicode(c), mods, type, std::move(text)};
}
KittyKeyEvent fn(Key key, Mods mods = none, Type type = Type::press) {
    return {KittyKey::functionalKey(key), mods, type};
}
// Both alternate slots are set, so passing nullopt clears a slot rather than keeping it.
KittyKeyEvent withAlternates(KittyKeyEvent e, std::optional<char32_t> shifted, std::optional<char32_t> base) {
    e.shiftedKey = shifted;
    e.baseLayoutKey = base;
    return e;
}
KittyKeyEvent withText(KittyKeyEvent e, std::string text) {
    e.text = std::move(text);
    return e;
}
KittyKeyEvent composing(KittyKeyEvent e) {
    e.composing = true;
    return e;
}

// Escapes bytes so that a failure shows them readably.
std::string shown(const std::optional<std::vector<uint8_t>>& bytes) {
    // An absent result means nothing is sent, and it is kept apart from an empty byte vector.
    if (!bytes) return "<nothing>";
    std::ostringstream out;
    for (uint8_t b : *bytes) {
        if (b == 0x1b)
            out << "ESC";
        else if (b < 0x20 || b >= 0x7f)
            out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int(b);
        else
            out << char(b);
    }
    return out.str();
}

// A fresh encoder is built from the flags byte and the two legacy modes for each call, so no state
// carries over between cases.
std::optional<std::vector<uint8_t>> encode(int flags, const KittyKeyEvent& event, bool appCursor = false,
                                           bool controlH = false) {
    return KittyKeyboardEncoder({uint8_t(flags)}, appCursor, controlH).encode(event);
}

struct Case {
    int flags;
    KittyKeyEvent event;
    const char* expected; // escaped like shown(); "<nothing>" when nothing is sent
    bool appCursor = false;
    bool controlH = false;
};

void check(const std::vector<Case>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(shown(encode(c.flags, c.event, c.appCursor, c.controlH)), c.expected)
            << "case " << i << " (flags " << c.flags << ")";
    }
}

} // namespace

TEST(KittyKeyboardEncoder, SpecialKeysAndDisambiguation) {
    // Under flags 1, unmodified Enter, Tab and Backspace keep their legacy bytes, any modified one
    // goes as CSI code;modifiers u, and Escape goes as 27u. Flags 2 alone, event types without
    // disambiguation, keep the legacy forms, including ESC ESC for Alt+Escape, and send no release
    // for these keys. Flags 10 add all keys, so the Enter release appears with type 3. Caps Lock
    // adds 64 to the modifier parameter: 1 + 64 = 65.
    check({
        {1, fn(Key::enter), "\\x0d"},
        {1, fn(Key::tab), "\\x09"},
        {1, fn(Key::backspace), "\\x7f"},
        {1, fn(Key::enter, shift), "ESC[13;2u"},
        {1, fn(Key::enter, ctrl), "ESC[13;5u"},
        {1, fn(Key::backspace, alt), "ESC[127;3u"},
        {1, fn(Key::escape), "ESC[27u"},
        {2, fn(Key::escape), "ESC"},
        {2, fn(Key::escape, alt), "ESCESC"},
        {2, fn(Key::tab, shift), "ESC[Z"},
        {2, fn(Key::backspace, ctrl), "\\x08"},
        {2, fn(Key::backspace), "\\x08", false, true},
        {2, fn(Key::enter, none, Type::release), "<nothing>"},
        {2, fn(Key::tab, none, Type::release), "<nothing>"},
        {2, fn(Key::backspace, none, Type::release), "<nothing>"},
        // A held Backspace keeps deleting; with disambiguation the repeat is reported as such.
        {2, fn(Key::backspace, none, Type::repeatPress), "\\x7f"},
        {3, fn(Key::backspace, none, Type::repeatPress), "ESC[127;1:2u"},
        {10, fn(Key::enter, none, Type::release), "ESC[13;1:3u"},
        // Caps lock counts: locks are reported.
        {1, fn(Key::enter, caps), "ESC[13;65u"},
        // Text that is not a control character goes as it is for Enter, never for Backspace.
        {1, withText(fn(Key::enter), "ok"), "ok"},
        {1, withText(fn(Key::backspace), "ok"), "<nothing>"},
    });
}

TEST(KittyKeyboardEncoder, CursorAndFunctionKeys) {
    // Disambiguation forces the CSI form of the arrows even with application cursor on, while
    // flags 2 alone keep ESC O. F1 to F4 likewise go as ESC [ P under flags 1 and ESC O P under
    // flags 2, while F3 keeps 13~ either way. F13 and up, lock, menu, keypad and media keys go as
    // CSI number u, keypad digits even when they carry text. Under flags 31, a plain press of Up
    // stays ESC [ A, a release gains 1:3, and keypad 1 shows its text 49 after an empty modifier
    // field.
    check({
        {1, fn(Key::up), "ESC[A"},
        {1, fn(Key::up), "ESC[A", true},
        {2, fn(Key::up), "ESCOA", true},
        {2, fn(Key::up), "ESC[A"},
        {2, fn(Key::home), "ESCOH", true},
        {1, fn(Key::up, ctrl), "ESC[1;5A"},
        {2, fn(Key::left, shift | alt), "ESC[1;4D"},
        {3, fn(Key::up, none, Type::repeatPress), "ESC[1;1:2A"},
        {3, fn(Key::end, ctrl, Type::release), "ESC[1;5:3F"},
        {1, fn(Key::f1), "ESC[P"},
        {2, fn(Key::f1), "ESCOP"},
        {2, fn(Key::f4), "ESCOS"},
        {1, fn(Key::f3), "ESC[13~"},
        {2, fn(Key::f3), "ESC[13~"},
        {1, fn(Key::f5), "ESC[15~"},
        {1, fn(Key::f12, shift), "ESC[24;2~"},
        {1, fn(Key::insert), "ESC[2~"},
        {1, fn(Key::delete_, ctrl), "ESC[3;5~"},
        {3, fn(Key::pageUp, alt, Type::release), "ESC[5;3:3~"},
        {1, fn(Key::f13), "ESC[57376u"},
        {1, fn(Key::f35, ctrl), "ESC[57398;5u"},
        {1, fn(Key::capsLock), "ESC[57358u"},
        {1, fn(Key::menu), "ESC[57363u"},
        {1, fn(Key::keypadEnter), "ESC[57414u"},
        {1, withText(fn(Key::keypad0), "0"), "ESC[57399u"},
        {1, fn(Key::keypadBegin), "ESC[57427u"},
        {1, fn(Key::mediaPlay), "ESC[57428u"},
        {1, fn(Key::volumeMute), "ESC[57440u"},
        // Every enhancement at once.
        {31, fn(Key::up), "ESC[A"},
        {31, fn(Key::f5, none, Type::release), "ESC[15;1:3~"},
        {31, withText(fn(Key::keypad1), "1"), "ESC[57400;;49u"},
        {31, fn(Key::escape, shift), "ESC[27;2u"},
    });
}

TEST(KittyKeyboardEncoder, TextKeys) {
    // Ctrl+a needs disambiguation to become 97;5u; under flags 2 it is the legacy 0x01. Ctrl+Shift
    // has no legacy form and still goes as CSI u, as does the release that flags 2 report. With
    // flags 24 every key is escaped and its text follows in a third field, but the Ctrl+a case
    // drops its text. Flags 8 alone omit the text, and a release omits it even under 31. A shifted
    // alternate follows the key number after a colon.
    check({
        {1, ch('a', none, "a"), "a"},
        {1, ch('a', shift, "A"), "A"},
        {1, ch('a', ctrl), "ESC[97;5u"},
        {2, ch('a', ctrl), "\\x01"},
        {2, ch('a', ctrl | alt), "ESC\\x01"},
        {2, ch('a', alt), "ESCa"},
        {2, ch(' ', ctrl), "\\x00"},
        {2, ch('/', ctrl), "\\x1f"},
        {2, ch('a', shift | ctrl), "ESC[97;6u"},
        {2, ch('a', ctrl, std::nullopt, Type::release), "ESC[97;5:3u"},
        {1, ch('a', alt, "a"), "ESC[97;3u"},
        {1, ch('a', ctrl | caps), "ESC[97;69u"},
        // All keys as escape codes, with and without their text.
        {24, ch('a', none, "a"), "ESC[97;;97u"},
        {24, ch('a', shift, "A"), "ESC[97;2;65u"},
        {24, ch('a', ctrl), "ESC[97;5u"},
        {24, ch('a', ctrl, "a"), "ESC[97;5u"},
        {8, ch('a', shift, "A"), "ESC[97;2u"},
        {10, ch('a', none, "a", Type::repeatPress), "ESC[97;1:2u"},
        {10, ch('a', none, "a", Type::release), "ESC[97;1:3u"},
        {31, withAlternates(ch('a', shift, "A"), 'A', std::nullopt), "ESC[97:65;2;65u"},
        {31, withAlternates(ch('a', shift, "A", Type::release), 'A', std::nullopt), "ESC[97:65;2:3u"},
        // Alternates: the shifted key only with shift held, an empty slot
        // before a lone base-layout key.
        {5, withAlternates(ch('a', shift | ctrl), 'A', std::nullopt), "ESC[97:65;6u"},
        {5, withAlternates(ch('a', ctrl), 'A', std::nullopt), "ESC[97;5u"},
        {5, withAlternates(ch(0x444, ctrl), std::nullopt, 'a'), "ESC[1092::97;5u"},
        {5, withAlternates(ch(0x444, none, "\xd1\x84"), std::nullopt, 'a'), "ESC[1092::97u"},
        {4, withAlternates(ch('a', none, "a"), std::nullopt, std::nullopt), "a"},
        // Committed input-method text: no key of its own.
        {24, withText({KittyKey::none()}, "\xea\xb0\x80\xeb\x82\x98"), "ESC[0;;44032:45208u"},
        {1, withText({KittyKey::none()}, "\xea\xb0\x80"), "\\xea\\xb0\\x80"},
        {8, withText({KittyKey::none()}, "\xea\xb0\x80"), "\\xea\\xb0\\x80"},
        // Control characters never appear in the text field.
        {24, ch('a', shift, "A\x01"), "ESC[97;2;65u"},
    });
}

TEST(KittyKeyboardEncoder, ModifierKeysAndComposition) {
    // A lone modifier key needs the all-keys flag, and its release also needs event types, as
    // flags 10 give. While composing, modifier keys are still reported under flags 8, but text
    // keys and Enter send nothing, and under flags 1 nothing is sent at all.
    check({
        {1, fn(Key::leftShift, shift), "<nothing>"},
        {8, fn(Key::leftShift, shift), "ESC[57441;2u"},
        {10, fn(Key::leftShift, none, Type::release), "ESC[57441;1:3u"},
        {8, fn(Key::rightControl, ctrl), "ESC[57448;5u"},
        {8, fn(Key::isoLevel5Shift), "ESC[57454u"},
        {8, composing(fn(Key::leftAlt, alt)), "ESC[57443;3u"},
        {1, composing(fn(Key::leftAlt, alt)), "<nothing>"},
        {8, composing(ch('a', none, "a")), "<nothing>"},
        {1, composing(fn(Key::enter)), "<nothing>"},
        // Releases are reported only with event types.
        {1, ch('a', ctrl, std::nullopt, Type::release), "<nothing>"},
        {9, fn(Key::up, none, Type::release), "<nothing>"},
    });
}

// The rules that hold under every combination of flags.
TEST(KittyKeyboardEncoder, EveryFlagCombination) {
    // Loops over all 32 values of the five flag bits. Each expectation is written from the bits
    // alone: 8 for all keys, 16 for text, 2 for event types, and 1 or 8 for escaping Escape and
    // the arrows.
    for (int flags = 0; flags < 32; ++flags) {
        const bool allKeys = flags & 8, text = flags & 16, events = flags & 2, escaped = flags & (1 | 8);
        SCOPED_TRACE("flags " + std::to_string(flags));
        // A plain a stays text unless all keys are on, and it gains its 97 text field only with
        // the text bit: flags 24 give 97;;97u, and flags 8 give 97u.
        EXPECT_EQ(shown(encode(flags, ch('a', none, "a"))),
                  allKeys ? (text ? "ESC[97;;97u" : "ESC[97u") : "a");
        // A text key's release needs both event types and all keys.
        EXPECT_EQ(shown(encode(flags, ch('a', none, "a", Type::release))),
                  events && allKeys ? "ESC[97;1:3u" : "<nothing>");
        EXPECT_EQ(shown(encode(flags, fn(Key::enter))), allKeys ? "ESC[13u" : "\\x0d");
        EXPECT_EQ(shown(encode(flags, fn(Key::escape))), escaped ? "ESC[27u" : "ESC");
        // The application-cursor ESC O A survives only when neither 1 nor 8 is set.
        EXPECT_EQ(shown(encode(flags, fn(Key::up), true)), escaped ? "ESC[A" : "ESCOA");
        // F5 is sent the same way under every flag value.
        EXPECT_EQ(shown(encode(flags, fn(Key::f5))), "ESC[15~");
        // A lone Shift is reported only with the all-keys bit, with modifier parameter 2.
        EXPECT_EQ(shown(encode(flags, fn(Key::leftShift, shift))), allKeys ? "ESC[57441;2u" : "<nothing>");
    }
}

TEST(KittyKeyboardEncoder, FunctionalKeyNumbers) {
    using Form = KittyKeyboardEncoder::FunctionalEncoding::Form;
    struct Case {
        Key key;
        Form form;
        uint32_t number;
    };
    const Case cases[] = {
        {Key::f13, Form::code, 57376},           {Key::keypad0, Form::code, 57399},
        {Key::keypadDecimal, Form::code, 57409}, {Key::keypadEnter, Form::code, 57414},
        {Key::keypadBegin, Form::code, 57427},   {Key::mediaPlay, Form::code, 57428},
        {Key::volumeMute, Form::code, 57440},    {Key::leftShift, Form::code, 57441},
        {Key::rightMeta, Form::code, 57452},     {Key::isoLevel5Shift, Form::code, 57454},
        {Key::pause, Form::code, 57362},         {Key::f11, Form::tilde, 23},
    };
    for (const Case& c : cases) {
        // functionalEncoding gives the form a key is sent in, a number ending in u or in a tilde,
        // and that number. F11 is the one tilde key in this table.
        const auto encoding = KittyKeyboardEncoder::functionalEncoding(c.key);
        EXPECT_EQ(encoding.form, c.form) << int(c.key);
        EXPECT_EQ(encoding.number, c.number) << int(c.key);
    }
}
