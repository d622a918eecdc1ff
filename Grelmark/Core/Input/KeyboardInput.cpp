/*
 * Turns key events, committed input-method text and pastes into bytes for the program. `keyDown`
 * chooses by the terminal's keyboard enhancement flags. With none set it uses the legacy
 * xterm-style path through `legacyKeyDown` and `legacyFunctionalKey`. Otherwise `kittyKeyDown`
 * builds KittyKeyEvent values for `encode`, and some functional keys fall back to the legacy path
 * when the encoder yields nothing. `keyUp` sends only when events are reported. Three pieces of
 * state shape every path: `optionAsMetaKey` (Alt as Meta or as a layout level), `composing_`
 * (cleared by `commitText`) and `backspaceSendsControlH`.
 */
#include "Grelmark/Core/Input/KeyboardInput.h"

#include "Grelmark/Core/Parser/EscapeSequences.h"
#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <unicode/uchar.h>

namespace grelmark {

namespace {

using Key = KittyFunctionalKey;
using Mods = KittyKeyboardModifiers;
using Flags = KittyKeyboardFlags;
using Action = KeyboardInput::Result::Action;

// Nothing for text that is empty or not valid UTF-8.
std::optional<char32_t> firstScalar(std::string_view text) {
    const auto scalars = decodeUtf8(text);
    if (!scalars || scalars->empty()) return std::nullopt;
    return (*scalars)[0];
}

// C0 controls, DEL and the C1 range.
bool isControlScalar(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// True only for valid, non-empty UTF-8 without any control scalar.
bool isPlainPrintableText(std::string_view text) {
    const auto scalars = decodeUtf8(text);
    return scalars && !scalars->empty() && !containsControlScalars(*scalars);
}

std::vector<uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// Keys of the keypad's navigation layer act as their main-block twins in the
// legacy encoding.
Key mainBlockKey(Key key) {
    switch (key) {
    case Key::keypadUp: return Key::up;
    case Key::keypadDown: return Key::down;
    case Key::keypadLeft: return Key::left;
    case Key::keypadRight: return Key::right;
    case Key::keypadHome: return Key::home;
    case Key::keypadEnd: return Key::end;
    case Key::keypadPageUp: return Key::pageUp;
    case Key::keypadPageDown: return Key::pageDown;
    case Key::keypadInsert: return Key::insert;
    case Key::keypadDelete: return Key::delete_;
    case Key::keypadEnter: return Key::enter;
    default: return key;
    }
}

// The keypad keys that type a character, which the protocol reports as text.
bool keypadKeyWithText(Key key) {
    return (key >= Key::keypad0 && key <= Key::keypadAdd) || key == Key::keypadEqual ||
           key == Key::keypadSeparator;
}

// xterm's modifier parameter: 1 + shift 1, alt 2, ctrl 4, super (meta) 8.
std::string modifierParameter(Mods mods) {
    // Only the low four bits count, so lock bits are ignored. Shift+Ctrl is 1 + 5, which gives
    // "6".
    return std::to_string(1 + (mods.rawValue & 15));
}

} // namespace

// ---- Events of the keyboard protocol ----

Mods KeyboardInput::protocolModifiers(const KeyEvent& event) const {
    // Alt counts as a modifier only while it is Meta; otherwise it is the
    // layout's third level and its characters are the text.
    if (optionAsMetaKey) return event.modifiers;
    // Drops only the Alt bit; every other held modifier stays.
    return {uint8_t(event.modifiers.rawValue & ~Mods::alt.rawValue)};
}

std::optional<KittyKeyEvent> KeyboardInput::kittyTextEvent(const KeyEvent& event, KittyKeyboardEventType type,
                                                           std::optional<std::string> text) const {
    // The key code is the lowercased first character ignoring modifiers, or that character itself
    // when lowering gives no valid scalar. Shift+a arrives as "A", so the key is 'a' and
    // shiftedKey is 'A'.
    const auto base = firstScalar(event.charactersIgnoringModifiers);
    if (!base) return std::nullopt;
    const char32_t lower = char32_t(u_tolower(UChar32(*base)));
    KittyKeyEvent out;
    out.key = KittyKey::unicode(isValidScalar(lower) ? lower : *base);
    out.modifiers = protocolModifiers(event);
    out.eventType = type;
    out.text = std::move(text);
    // The characters ignoring modifiers still carry Shift, and unlike the
    // typed characters they are never a control character.
    if (event.modifiers.contains(Mods::shift)) out.shiftedKey = *base;
    // Sent only when it differs from the key code.
    if (event.baseLayoutKey && *event.baseLayoutKey != out.key.scalar)
        out.baseLayoutKey = event.baseLayoutKey;
    out.composing = composing_;
    return out;
}

std::optional<std::vector<uint8_t>> KeyboardInput::encode(const Terminal& terminal,
                                                          const KittyKeyEvent& event) const {
    // Built on each call from the terminal's current flags and cursor mode, so mode changes take
    // effect at once.
    const KittyKeyboardEncoder encoder(terminal.keyboardEnhancementFlags(), terminal.applicationCursor,
                                       backspaceSendsControlH);
    auto bytes = encoder.encode(event);
    // An empty encoding counts as nothing, so callers fall back or send nothing.
    if (bytes && bytes->empty()) return std::nullopt;
    return bytes;
}

// ---- Key presses ----

KeyboardInput::Result KeyboardInput::keyDown(const Terminal& terminal, const KeyEvent& event) const {
    // Releases are handled only by `keyUp`.
    if (event.type == KeyEventType::release) return {};
    if (terminal.keyboardEnhancementFlags().isEmpty()) return legacyKeyDown(terminal, event);
    return kittyKeyDown(terminal, event);
}

KeyboardInput::Result KeyboardInput::kittyKeyDown(const Terminal& terminal, const KeyEvent& event) const {
    const Flags flags = terminal.keyboardEnhancementFlags();
    const bool repeat = event.type == KeyEventType::repeat;
    auto sent = [](const std::optional<std::vector<uint8_t>>& bytes) {
        return bytes ? Result{Action::send, *bytes} : Result{};
    };

    if (event.functionalKey && isModifierKey(*event.functionalKey)) {
        // A modifier key on its own is reported only when all keys are.
        if (!flags.contains(Flags::reportAllKeys) || composing_) return {};
        // Takes the raw modifiers rather than protocolModifiers, so Alt stays even when it is not
        // Meta.
        KittyKeyEvent modifier{KittyKey::functionalKey(*event.functionalKey), event.modifiers,
                               KittyKeyboardEventType::press};
        return sent(encode(terminal, modifier));
    }

    // Repeats show as repeats only when events are reported; otherwise they are plain presses.
    const auto type = flags.contains(Flags::reportEvents) && repeat ? KittyKeyboardEventType::repeatPress
                                                                    : KittyKeyboardEventType::press;
    if (event.functionalKey) {
        const Key key = *event.functionalKey;
        KittyKeyEvent functional{KittyKey::functionalKey(key), protocolModifiers(event), type};
        // Keypad digits and operators carry their text. The characters ignoring modifiers stand in
        // when a modifier left the typed characters empty.
        if (keypadKeyWithText(key)) {
            const std::string& text =
                event.characters.empty() ? event.charactersIgnoringModifiers : event.characters;
            if (!text.empty()) functional.text = text;
        }
        functional.composing = composing_;
        if (auto bytes = encode(terminal, functional)) return {Action::send, *bytes};
        // Keys the protocol leaves to the legacy encoding; none while an
        // input method composes.
        if (composing_) return {};
        // Lock modifiers are dropped, and keypad navigation keys go as their main-block twins.
        return legacyFunctionalKey(terminal, mainBlockKey(key), event.modifiers.withoutLocks());
    }

    const Mods mods = event.modifiers;
    // Ctrl chords, and Alt chords while Alt is Meta, go as key codes instead of the control
    // character typed. If the encoder declines, they fall through to the text path.
    if (mods.contains(Mods::ctrl) || (optionAsMetaKey && mods.contains(Mods::alt))) {
        if (auto keyEvent = kittyTextEvent(event, type, std::nullopt)) {
            if (auto bytes = encode(terminal, *keyEvent)) return {Action::send, *bytes};
        }
    }

    // Typed text.
    if (event.characters.empty()) return {};
    // Alt as a layout level without Ctrl or Super sends its printable characters raw, past the
    // encoder.
    if (!optionAsMetaKey && mods.contains(Mods::alt) && !mods.intersects(Mods::ctrl | Mods::super) &&
        isPlainPrintableText(event.characters))
        return Result::send(event.characters);
    // Repeats of text keys are marked only when both all keys and events are reported.
    const auto textType = flags.contains(Flags::reportAllKeys | Flags::reportEvents) && repeat
                              ? KittyKeyboardEventType::repeatPress
                              : KittyKeyboardEventType::press;
    const auto scalars = decodeUtf8(event.characters);
    std::optional<KittyKeyEvent> keyEvent;
    // A single scalar goes as a key event carrying its text. Several scalars, or undecodable ones,
    // go as text with no key.
    if (scalars && scalars->size() == 1) keyEvent = kittyTextEvent(event, textType, event.characters);
    if (!keyEvent)
        keyEvent = KittyKeyEvent{KittyKey::none(), {}, KittyKeyboardEventType::press, event.characters};
    return sent(encode(terminal, *keyEvent));
}

std::vector<uint8_t> KeyboardInput::keyUp(const Terminal& terminal, const KeyEvent& event) const {
    const Flags flags = terminal.keyboardEnhancementFlags();
    // No release is ever sent unless events are reported.
    if (flags.isEmpty() || !flags.contains(Flags::reportEvents)) return {};
    const Mods mods = event.modifiers;
    const auto release = KittyKeyboardEventType::release;

    if (event.functionalKey && isModifierKey(*event.functionalKey)) {
        if (!flags.contains(Flags::reportAllKeys) || composing_) return {};
        return encode(terminal, {KittyKey::functionalKey(*event.functionalKey), mods, release})
            .value_or(std::vector<uint8_t>());
    }
    // A release is reported for Ctrl chords, Alt-as-Meta chords and functional keys, or for every
    // key when all keys are reported.
    const bool reported = mods.contains(Mods::ctrl) || flags.contains(Flags::reportAllKeys) ||
                          (optionAsMetaKey && mods.contains(Mods::alt)) || event.functionalKey;
    if (!reported) return {};
    if (event.functionalKey) {
        KittyKeyEvent functional{KittyKey::functionalKey(*event.functionalKey), protocolModifiers(event),
                                 release};
        functional.composing = composing_;
        return encode(terminal, functional).value_or(std::vector<uint8_t>());
    }
    auto keyEvent = kittyTextEvent(event, release, std::nullopt);
    if (!keyEvent) return {};
    const char32_t c = keyEvent->key.scalar;
    // Unless all keys are reported, the releases of Tab (9), Return (13) and Backspace (127) are
    // withheld.
    if (!flags.contains(Flags::reportAllKeys) && (c == 9 || c == 13 || c == 127)) return {};
    return encode(terminal, *keyEvent).value_or(std::vector<uint8_t>());
}

// ---- The legacy encoding ----

KeyboardInput::Result KeyboardInput::legacyKeyDown(const Terminal& terminal, const KeyEvent& event) const {
    const Mods mods = event.modifiers.withoutLocks();
    if (event.functionalKey) {
        const Key key = *event.functionalKey;
        if (isModifierKey(key)) return {};
        // The keypad types its characters; the application keypad mode does
        // not change them.
        if (keypadKeyWithText(key)) return Result::send(event.characters);
        return legacyFunctionalKey(terminal, mainBlockKey(key), mods);
    }

    // While Alt is Meta, the output gets an ESC prefix.
    const bool meta = optionAsMetaKey && mods.contains(Mods::alt);
    const std::string prefix = meta ? std::string(EscapeSequences::cmdEsc) : std::string();
    if (mods.contains(Mods::ctrl)) {
        const auto c = firstScalar(event.charactersIgnoringModifiers);
        // Under Ctrl only a one-byte character is mapped, with A-Z lowered by adding 32. A key
        // with no control mapping sends nothing.
        if (!c || event.charactersIgnoringModifiers.size() != 1) return {};
        const char32_t lower = *c >= 'A' && *c <= 'Z' ? *c + 32 : *c;
        const auto control = legacyControlMapping(lower);
        if (!control) return {};
        return Result::send(prefix + char(*control));
    }
    if (meta) {
        if (event.charactersIgnoringModifiers.empty()) return {};
        // Meta sends ESC plus the unmodified characters, ignoring what Alt would type.
        return Result::send(prefix + event.charactersIgnoringModifiers);
    }
    // Plain keys, and Alt used as a layout level, send exactly what was typed.
    return Result::send(event.characters);
}

KeyboardInput::Result KeyboardInput::legacyFunctionalKey(const Terminal& terminal, KittyFunctionalKey key,
                                                         Mods mods) const {
    using ES = EscapeSequences;
    const bool alt = mods.contains(Mods::alt);
    // Lock modifiers do not count as a modification.
    const bool modified = mods.intersects(Mods::shift | Mods::alt | Mods::ctrl | Mods::super);
    // Unlike `meta` above, this prefix follows Alt whether or not Alt is Meta.
    const std::string altPrefix = alt ? std::string(ES::cmdEsc) : std::string();
    const std::string csi = "\x1b[";

    auto cursorKey = [&](char letter, std::string_view app, std::string_view normal) {
        // Unmodified cursor keys follow the application cursor mode. Modified ones always use CSI
        // 1;m plus the letter, so Ctrl+Up gives "\x1b[1;5A".
        if (!modified) return Result::send(terminal.applicationCursor ? app : normal);
        return Result::send(csi + "1;" + modifierParameter(mods) + letter);
    };
    auto tildeKey = [&](int number, std::string_view plain) {
        if (!modified) return Result::send(plain);
        // For example, Shift+Delete gives "\x1b[3;2~".
        return Result::send(csi + std::to_string(number) + ";" + modifierParameter(mods) + "~");
    };
    auto pageKey = [&](int number, std::string_view plain, Action viewAction) {
        // On the normal screen the page keys (also with Shift) scroll the
        // view, unless the program reads them as cursor keys.
        const bool programOwnsPaging = terminal.applicationCursor || terminal.isCurrentBufferAlternate();
        // On the normal screen without application cursor mode, an unmodified or Shift-only page
        // key returns a view action and sends no bytes.
        if (!programOwnsPaging && (mods.withoutLocks() == Mods{} || mods == Mods::shift))
            return Result{viewAction, {}};
        return tildeKey(number, plain);
    };
    // Applies only when Alt is the sole modifier.
    const bool metaArrows = optionAsMetaKey && mods == Mods::alt;

    switch (key) {
    case Key::escape: return Result::send(altPrefix + std::string(ES::cmdEsc));
    case Key::enter: return Result::send(altPrefix + std::string(ES::cmdRet));
    case Key::tab:
        return Result::send(altPrefix +
                            std::string(mods.contains(Mods::shift) ? ES::cmdBackTab : ES::cmdTab));
    case Key::backspace:
        // Sends ^H when configured or with Ctrl held, and otherwise cmdDel.
        return Result::send(altPrefix + (backspaceSendsControlH || mods.contains(Mods::ctrl)
                                             ? std::string("\x08")
                                             : std::string(ES::cmdDel)));
    case Key::up: return cursorKey('A', ES::moveUpApp, ES::moveUpNormal);
    case Key::down: return cursorKey('B', ES::moveDownApp, ES::moveDownNormal);
    case Key::left:
        if (metaArrows) return Result::send(ES::emacsBack);
        return cursorKey('D', ES::moveLeftApp, ES::moveLeftNormal);
    case Key::right:
        if (metaArrows) return Result::send(ES::emacsForward);
        return cursorKey('C', ES::moveRightApp, ES::moveRightNormal);
    case Key::home: return cursorKey('H', ES::moveHomeApp, ES::moveHomeNormal);
    case Key::end: return cursorKey('F', ES::moveEndApp, ES::moveEndNormal);
    case Key::insert: return tildeKey(2, ES::cmdInsert);
    case Key::delete_: return tildeKey(3, ES::cmdDelKey);
    case Key::pageUp: return pageKey(5, ES::cmdPageUp, Action::pageUp);
    case Key::pageDown: return pageKey(6, ES::cmdPageDown, Action::pageDown);
    default: break;
    }
    if (key >= Key::f1 && key <= Key::f12) {
        // Assumes F1..F12 are consecutive in the enum. Modified F1-F4 send CSI 1;m P..S. F5-F12
        // use the table, which skips 16 and 22, so Ctrl+F5 gives "\x1b[15;5~".
        const int n = int(key) - int(Key::f1);
        if (!modified) return Result::send(ES::cmdF[size_t(n)]);
        if (n < 4) return Result::send(csi + "1;" + modifierParameter(mods) + char('P' + n));
        static constexpr int numbers[] = {15, 17, 18, 19, 20, 21, 23, 24};
        return Result::send(csi + std::to_string(numbers[n - 4]) + ";" + modifierParameter(mods) + "~");
    }
    return {};
}

// ---- Committed text and paste ----

std::vector<uint8_t> KeyboardInput::commitText(const Terminal& terminal, std::string_view text) {
    // Clears composition even for empty text. The legacy encoding sends raw UTF-8, and the
    // protocol sends the text as a keyless event.
    composing_ = false;
    if (text.empty()) return {};
    if (terminal.keyboardEnhancementFlags().isEmpty()) return bytesOf(text);
    KittyKeyEvent event{KittyKey::none(), {}, KittyKeyboardEventType::press, std::string(text)};
    return encode(terminal, event).value_or(std::vector<uint8_t>());
}

std::vector<uint8_t> KeyboardInput::paste(const Terminal& terminal, std::string_view text) {
    // Bracketed text is wrapped in the start and end markers. Unbracketed text goes through
    // `commitText`, which also ends any composition.
    const bool bracketed = terminal.bracketedPasteMode;
    const std::string clean = sanitizePaste(text, bracketed);
    if (bracketed) {
        std::string out(EscapeSequences::bracketedPasteStart);
        out += clean;
        out += EscapeSequences::bracketedPasteEnd;
        return bytesOf(out);
    }
    return commitText(terminal, clean);
}

std::string KeyboardInput::sanitizePaste(std::string_view text, bool bracketed) {
    if (!bracketed) {
        // Without ESC and the C1 controls no marker can remain.  Bytes that
        // are not UTF-8 are kept, except raw C1 bytes (an 8-bit CSI).
        std::string kept;
        kept.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            const uint8_t b = uint8_t(text[i]);
            // The length comes from the lead byte, and `substr` cuts it short at the end of the
            // text. A stray continuation byte counts as length 2 and then fails to decode.
            const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            const auto piece = text.substr(i, length);
            const auto scalars = decodeUtf8(piece);
            // After a failed decode only the lead byte is consumed, so the bytes after it are
            // looked at again. Only a raw 0x80..0x9F byte is dropped.
            if (b >= 0x80 && (!scalars || scalars->size() != 1)) {
                if (b > 0x9F) kept += char(b);
                ++i;
                continue;
            }
            const char32_t c = b < 0x80 ? char32_t(b) : (*scalars)[0];
            // Drops every control scalar except tab, CR and LF, which removes ESC and U+009B.
            if (!isControlScalar(c) || c == '\t' || c == '\r' || c == '\n') kept += piece;
            i += piece.size();
        }
        return kept;
    }
    // Also the 8-bit introducer, UTF-8 encoded and raw.
    static constexpr std::string_view markers[] = {
        "\x1b[200~",
        "\x1b[201~",
        "\xc2\x9b"
        "200~",
        "\xc2\x9b"
        "201~",
        "\x9b"
        "200~",
        "\x9b"
        "201~",
    };
    std::string out(text);
    // Removing one marker can join the text around it into another.
    for (bool removed = true; removed;) {
        removed = false;
        for (std::string_view marker : markers) {
            // The search resumes at the same index, since erasing moved the following text there.
            for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at)) {
                out.erase(at, marker.size());
                removed = true;
            }
        }
    }
    return out;
}

} // namespace grelmark
