/*
 * Turns one KittyKeyEvent into the bytes a program receives, using the progressive keyboard
 * protocol where the active flags ask for it and legacy bytes elsewhere. encode is the entry
 * point: it drops events the flags do not report, passes plain text through, and hands the rest to
 * encodeAllKeysAsEscapeCodes when reportAllKeys is set or to encodeNonText otherwise. Both of
 * those pick a form from functionalEncoding (CSI u, CSI letter or CSI tilde) and build it with
 * encodeCsiU or buildCsiWithModifier. The legacy helpers give the older sequences. Flags, the
 * Backspace setting and the application-cursor mode come from encoder state.
 */
#include "Grelmark/Core/Input/KittyKeyboardEncoder.h"

#include "Grelmark/Core/Parser/EscapeSequences.h"
#include "Grelmark/Core/Unicode/Utf8.h"

namespace grelmark {

namespace {

using Flags = KittyKeyboardFlags;
using Mods = KittyKeyboardModifiers;
using Key = KittyFunctionalKey;
using Form = KittyKeyboardEncoder::FunctionalEncoding::Form;

constexpr char ESC = '\x1b';

// C0 controls, DEL and the C1 range count as control; they are kept out of reported text and
// decide whether Enter or Backspace text may pass raw.
bool isControlScalar(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Absent text and text that fails UTF-8 decoding both give an empty list, so callers see no
// scalars rather than an error.
std::u32string scalarsOf(const std::optional<std::string>& text) {
    if (!text) return {};
    return decodeUtf8(*text).value_or(std::u32string());
}

// Empty only when there is nothing to say; a bare event type still needs a modifier value, e.g. a
// repeat with no modifiers gives ";1:2", and Shift+Ctrl (1|4=5) released gives ";6:3".
std::string modifierField(Mods modifiers, std::optional<KittyKeyboardEventType> eventType) {
    if (modifiers.isEmpty() && !eventType) return {};
    std::string out = ";" + std::to_string(unsigned(modifiers.rawValue) + 1);
    if (eventType) out += ":" + std::to_string(unsigned(*eventType));
    return out;
}

std::vector<uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace

bool containsControlScalars(std::u32string_view scalars) {
    for (char32_t c : scalars)
        if (isControlScalar(c)) return true;
    return false;
}

// Letter-form builder. With omitDefaultNumber, a plain press collapses to ESC [ letter (Up gives
// ESC[A), while Shift+Up keeps the number and gives ESC[1;2A.
std::string buildCsiWithModifier(uint32_t number, Mods modifiers,
                                 std::optional<KittyKeyboardEventType> eventType, char terminator,
                                 bool omitDefaultNumber) {
    std::string out = "\x1b[";
    // The number is dropped only together with the modifier field, so a shown modifier or event
    // type always comes with its leading number.
    if (!(omitDefaultNumber && modifiers.isEmpty() && !eventType && number == 1)) {
        out += std::to_string(number);
        out += modifierField(modifiers, eventType);
    }
    out += terminator;
    return out;
}

// Tilde-form builder: the number is always written, e.g. Ctrl+Delete (mods 4) gives ESC[3;5~.
std::string buildCsiWithModifier(uint32_t number, Mods modifiers,
                                 std::optional<KittyKeyboardEventType> eventType,
                                 std::string_view terminator) {
    std::string out = "\x1b[" + std::to_string(number) + modifierField(modifiers, eventType);
    out += terminator;
    return out;
}

// Maps a functional key to its wire form and number; the explicit cases cover the keys with their
// own historical numbers, and the rest are derived from the enum order.
KittyKeyboardEncoder::FunctionalEncoding KittyKeyboardEncoder::functionalEncoding(KittyFunctionalKey key) {
    switch (key) {
    case Key::escape: return {Form::special, 27};
    case Key::enter: return {Form::special, 13};
    case Key::tab: return {Form::special, 9};
    case Key::backspace: return {Form::special, 127};
    case Key::insert: return {Form::tilde, 2};
    case Key::delete_: return {Form::tilde, 3};
    case Key::pageUp: return {Form::tilde, 5};
    case Key::pageDown: return {Form::tilde, 6};
    case Key::up: return {Form::letter, 1, 'A'};
    case Key::down: return {Form::letter, 1, 'B'};
    case Key::left: return {Form::letter, 1, 'D'};
    case Key::right: return {Form::letter, 1, 'C'};
    case Key::home: return {Form::letter, 1, 'H'};
    case Key::end: return {Form::letter, 1, 'F'};
    case Key::f1: return {Form::letter, 1, 'P'};
    case Key::f2: return {Form::letter, 1, 'Q'};
    case Key::f3: return {Form::tilde, 13};
    case Key::f4: return {Form::letter, 1, 'S'};
    case Key::f5: return {Form::tilde, 15};
    case Key::f6: return {Form::tilde, 17};
    case Key::f7: return {Form::tilde, 18};
    case Key::f8: return {Form::tilde, 19};
    case Key::f9: return {Form::tilde, 20};
    case Key::f10: return {Form::tilde, 21};
    case Key::f11: return {Form::tilde, 23};
    case Key::f12: return {Form::tilde, 24};
    case Key::capsLock: return {Form::code, 57358};
    case Key::scrollLock: return {Form::code, 57359};
    case Key::numLock: return {Form::code, 57360};
    case Key::printScreen: return {Form::code, 57361};
    case Key::pause: return {Form::code, 57362};
    case Key::menu: return {Form::code, 57363};
    default: break;
    }
    // F13 through F35 are contiguous, so F13 is 57376 and F35 is 57398.
    if (key >= Key::f13 && key <= Key::f35) return {Form::code, 57376 + uint32_t(int(key) - int(Key::f13))};
    // Every key from keypad0 to the end of the enum lands here and relies on that order; keypad0
    // is 57399 and leftShift, 42 places later, is 57441.
    return {Form::code, 57399 + uint32_t(int(key) - int(Key::keypad0))};
}

// Returns nothing when the event is not to be reported at all, for instance a release without
// reportEvents.
std::optional<std::vector<uint8_t>> KittyKeyboardEncoder::encode(const KittyKeyEvent& event) const {
    const Mods mods = event.modifiers;
    const KittyKey& key = event.key;
    const bool release = event.eventType == KittyKeyboardEventType::release;

    // Text rides inside the escape code only when all keys and text are reported, on a press or
    // repeat, and with no modifier beyond shift and the locks.
    bool includeText = false;
    if (has(Flags::reportAllKeys) && has(Flags::reportText) && !release) {
        includeText = !mods.intersects(Mods::alt | Mods::ctrl | Mods::super | Mods::hyper | Mods::meta);
    } else if (release && !has(Flags::reportEvents)) {
        return std::nullopt;
    }

    const bool enterOrBackspace = key.isFunctional(Key::enter) || key.isFunctional(Key::backspace);
    const bool enterTabOrBackspace = enterOrBackspace || key.isFunctional(Key::tab);
    // Without reportAllKeys, releases of Enter, Tab and Backspace stay unreported even when event
    // types are asked for.
    if (!has(Flags::reportAllKeys) && release && has(Flags::reportEvents) && enterTabOrBackspace)
        return std::nullopt;

    const bool modifierKey = key.kind == KittyKey::Kind::functional && isModifierKey(key.functional);
    // During composition the keys belong to the input method; only modifier keys get through, and
    // only under reportAllKeys, which is also what modifier keys need outside composition.
    if (event.composing) {
        if (!(modifierKey && has(Flags::reportAllKeys))) return std::nullopt;
    } else if (!has(Flags::reportAllKeys) && modifierKey) {
        return std::nullopt;
    }

    std::optional<std::string> out;
    if (event.text && !event.text->empty()) {
        const std::string& text = *event.text;
        // Enter or Backspace carrying non-control text send that text as is for Enter and nothing
        // for Backspace.
        if (enterOrBackspace && !containsControlScalars(scalarsOf(event.text))) {
            if (key.isFunctional(Key::backspace)) return std::nullopt;
            return bytesOf(text);
        }
        if (has(Flags::reportAllKeys)) {
            out = encodeAllKeysAsEscapeCodes(event, includeText);
        } else {
            // Alternates matter only when they are requested and there is a shift or an alternate
            // key to report.
            const bool plainAlternates =
                !has(Flags::reportAlternates) ||
                (!mods.contains(Mods::shift) && !event.shiftedKey && !event.baseLayoutKey);
            // Under disambiguate, Alt always needs an escape code and Ctrl needs one too; without
            // disambiguate modifiers never force it.
            const bool plainModifiers = mods.contains(Mods::alt)
                                            ? !has(Flags::disambiguate)
                                            : !has(Flags::disambiguate) || !mods.contains(Mods::ctrl);
            // A text key passes as its raw text only when neither alternates nor modifiers need an
            // escape code; its release then sends nothing, since raw text cannot mark a release.
            if (key.kind != KittyKey::Kind::functional && plainAlternates && plainModifiers) {
                if (release) return std::nullopt;
                return bytesOf(text);
            }
            out = encodeNonText(event);
        }
    } else {
        // Without text, the choice depends only on reportAllKeys.
        out =
            has(Flags::reportAllKeys) ? encodeAllKeysAsEscapeCodes(event, includeText) : encodeNonText(event);
    }
    if (!out) return std::nullopt;
    return bytesOf(*out);
}

std::optional<std::string> KittyKeyboardEncoder::encodeAllKeysAsEscapeCodes(const KittyKeyEvent& event,
                                                                            bool includeText) const {
    // Press is the default on the wire, so the event type is written only for repeats and releases
    // under reportEvents.
    const std::optional<KittyKeyboardEventType> shownType =
        has(Flags::reportEvents) && event.eventType != KittyKeyboardEventType::press
            ? std::optional(event.eventType)
            : std::nullopt;
    CsiUOptions options{std::nullopt, includeText, has(Flags::reportAlternates), has(Flags::reportEvents),
                        true};
    const KittyKey& key = event.key;
    // Text keys and keyless text go as CSI u, with the key code taken from the scalar or 0.
    if (key.kind != KittyKey::Kind::functional) {
        // Committed input-method text has no key to stand for it: when the
        // text is not to be reported inside the escape code, it goes as is
        // rather than being lost behind a key code of 0.
        if (key.kind == KittyKey::Kind::none && !includeText && event.text && !event.text->empty()) {
            if (event.eventType == KittyKeyboardEventType::release) return std::nullopt;
            return *event.text;
        }
        return encodeCsiU(event, options);
    }
    const FunctionalEncoding encoding = functionalEncoding(key.functional);
    switch (encoding.form) {
    case Form::special:
        options.overrideKeyCode = encoding.number;
        // Escape never carries its text, so its code stays ESC[27u-shaped.
        if (key.functional == Key::escape) options.includeText = false;
        return encodeCsiU(event, options);
    // Letter and tilde forms carry modifiers and event type but no alternates or text.
    case Form::letter: return buildCsiWithModifier(1, event.modifiers, shownType, encoding.letter, true);
    case Form::tilde: return buildCsiWithModifier(encoding.number, event.modifiers, shownType, "~");
    case Form::code: options.overrideKeyCode = encoding.number; return encodeCsiU(event, options);
    }
    return std::nullopt;
}

// Encodes what raw text cannot express: modifier combinations, event types and functional keys,
// falling back to legacy bytes when no enhancement is needed.
std::optional<std::string> KittyKeyboardEncoder::encodeNonText(const KittyKeyEvent& event) const {
    // reportAllKeys implies the disambiguating behaviour here.
    const bool disambiguate = has(Flags::disambiguate) || has(Flags::reportAllKeys);
    const bool typeShown = has(Flags::reportEvents) && event.eventType != KittyKeyboardEventType::press;
    const std::optional<KittyKeyboardEventType> shownType =
        typeShown ? std::optional(event.eventType) : std::nullopt;
    // Any modifier, or a shown event type, marks the key so that its plain legacy form would lose
    // information.
    const bool marked = !event.modifiers.isEmpty() || typeShown;
    CsiUOptions options{std::nullopt, false, has(Flags::reportAlternates), has(Flags::reportEvents), true};
    const KittyKey& key = event.key;

    switch (key.kind) {
    case KittyKey::Kind::unicode:
        // Without disambiguation a text key tries its legacy bytes first; CSI u is used when they
        // cannot express the event.
        if (!disambiguate) {
            if (auto legacy = legacyTextKeySequence(event)) return legacy;
        }
        return encodeCsiU(event, options);
    // Keyless text has code 0.
    case KittyKey::Kind::none: options.overrideKeyCode = 0; return encodeCsiU(event, options);
    case KittyKey::Kind::functional: break;
    }

    const FunctionalEncoding encoding = functionalEncoding(key.functional);
    switch (encoding.form) {
    case Form::special:
        // Escape switches to CSI u whenever disambiguation is on; Enter, Tab and Backspace do so
        // only when also marked, so a plain Enter keeps its legacy byte.
        if (key.functional == Key::escape ? disambiguate : disambiguate && marked) {
            options.overrideKeyCode = encoding.number;
            return encodeCsiU(event, options);
        }
        return legacySpecialKeySequence(key.functional, event.modifiers, event.eventType);
    case Form::letter:
        // Cursor keys and F1, F2, F4 take the CSI letter form when marked or disambiguating, else
        // their legacy ESC O or ESC [ sequence.
        if (marked || disambiguate)
            return buildCsiWithModifier(1, event.modifiers, shownType, encoding.letter, true);
        return legacyLetterSequence(key.functional, encoding.letter);
    case Form::tilde: return buildCsiWithModifier(encoding.number, event.modifiers, shownType, "~");
    case Form::code: options.overrideKeyCode = encoding.number; return encodeCsiU(event, options);
    }
    return std::nullopt;
}

// Builds ESC [ code[:shifted[:base]] [;mods[:type]] [;text] u.
std::string KittyKeyboardEncoder::encodeCsiU(const KittyKeyEvent& event, const CsiUOptions& options) const {
    // Code stays 0 for keyless text and for letter and tilde keys that arrive without an override.
    uint32_t code = 0;
    if (options.overrideKeyCode) {
        code = *options.overrideKeyCode;
    } else if (event.key.kind == KittyKey::Kind::unicode) {
        code = event.key.scalar;
    } else if (event.key.kind == KittyKey::Kind::functional) {
        const FunctionalEncoding encoding = functionalEncoding(event.key.functional);
        if (encoding.form == Form::special || encoding.form == Form::code) code = encoding.number;
    }
    std::string out = "\x1b[" + std::to_string(code);

    // Shifted key is written only when shift is held; a base-layout key without it leaves an empty
    // slot, e.g. scalar 1092 with base key 97 gives 1092::97.
    if (options.includeAlternates) {
        bool wroteShifted = false;
        if (event.modifiers.contains(Mods::shift) && event.shiftedKey) {
            out += ":" + std::to_string(uint32_t(*event.shiftedKey));
            wroteShifted = true;
        }
        if (event.baseLayoutKey) {
            if (!wroteShifted) out += ':';
            out += ":" + std::to_string(uint32_t(*event.baseLayoutKey));
        }
    }

    // With includeLocks off, Caps Lock and Num Lock bits are cleared before the field is built.
    const Mods mods = options.includeLocks ? event.modifiers : event.modifiers.withoutLocks();
    const bool typeShown = options.includeEventType && event.eventType != KittyKeyboardEventType::press;
    const std::string modifiers =
        modifierField(mods, typeShown ? std::optional(event.eventType) : std::nullopt);
    out += modifiers;

    // Text scalars are joined by colons with control scalars removed; text that decodes to nothing
    // adds no field.
    if (options.includeText) {
        std::string text;
        for (char32_t c : scalarsOf(event.text)) {
            if (isControlScalar(c)) continue;
            if (!text.empty()) text += ':';
            text += std::to_string(uint32_t(c));
        }
        // An empty modifier field still needs its place, so 'a' with text "a" gives ESC[97;;97u,
        // while Shift+'a' with text "A" gives ESC[97;2;65u.
        if (!text.empty()) out += (modifiers.empty() ? ";;" : ";") + text;
    }
    out += 'u';
    return out;
}

// A repeat sends the same bytes as a press: legacy bytes carry no event type,
// and a held Backspace must keep deleting.
std::optional<std::string>
KittyKeyboardEncoder::legacySpecialKeySequence(KittyFunctionalKey key, Mods modifiers,
                                               KittyKeyboardEventType eventType) const {
    // Releases have no legacy form.
    if (eventType == KittyKeyboardEventType::release) return std::nullopt;
    std::string out;
    switch (key) {
    case Key::escape: out = EscapeSequences::cmdEsc; break;
    case Key::enter: out = EscapeSequences::cmdRet; break;
    case Key::tab:
        out = modifiers.contains(Mods::shift) ? EscapeSequences::cmdBackTab : EscapeSequences::cmdTab;
        break;
    case Key::backspace:
        // Ctrl forces BS whatever the setting.
        out = backspaceSendsControlH_ || modifiers.contains(Mods::ctrl) ? "\x08" : EscapeSequences::cmdDel;
        break;
    default: return std::nullopt;
    }
    // Alt prefixes ESC to the sequence, as Meta does in the legacy encoding.
    if (modifiers.contains(Mods::alt)) out.insert(out.begin(), ESC);
    return out;
}

std::string KittyKeyboardEncoder::legacyLetterSequence(KittyFunctionalKey key, char letter) const {
    // F1, F2 and F4 always use ESC O; cursor keys, Home and End use it only in application-cursor
    // mode, else ESC [.
    const bool functionKeyForm = key == Key::f1 || key == Key::f2 || key == Key::f4;
    const bool cursorKey = key == Key::up || key == Key::down || key == Key::left || key == Key::right ||
                           key == Key::home || key == Key::end;
    std::string out(1, ESC);
    out += functionKeyForm || (cursorKey && applicationCursor_) ? 'O' : '[';
    out += letter;
    return out;
}

// Legacy bytes for a text key, or nothing when the legacy encoding cannot express the event.
std::optional<std::string> KittyKeyboardEncoder::legacyTextKeySequence(const KittyKeyEvent& event) {
    // Only presses qualify; repeats and releases return nothing here.
    if (event.eventType != KittyKeyboardEventType::press) return std::nullopt;
    if (event.key.kind != KittyKey::Kind::unicode || !isValidScalar(event.key.scalar)) return std::nullopt;
    const Mods mods = event.modifiers;
    const Mods allowed = Mods::shift | Mods::alt | Mods::ctrl | Mods::locks;
    // Super, Hyper or Meta, and Shift+Ctrl together, have no legacy form.
    if ((mods.rawValue & ~allowed.rawValue) != 0) return std::nullopt;
    if (mods.contains(Mods::shift | Mods::ctrl)) return std::nullopt;

    const char32_t c = event.key.scalar;
    std::string out;
    if (mods.contains(Mods::alt)) out += ESC;
    if (mods.contains(Mods::ctrl)) {
        // ASCII upper case is tried in lower case first, so Ctrl+A looks up 'a' before 'A'.
        const char32_t lower = c >= 'A' && c <= 'Z' ? c + 32 : c;
        auto control = legacyControlMapping(lower);
        // A Ctrl key with no control mapping falls through and sends its text with only the Alt
        // prefix.
        if (!control) control = legacyControlMapping(c);
        if (control) {
            out += char(*control);
            return out;
        }
    }
    // Text the key produced wins over the key's scalar.
    if (event.text && !event.text->empty()) {
        out += *event.text;
    } else {
        // Without text, Shift uses the shifted key when present and valid, otherwise the base
        // scalar.
        const char32_t typed = mods.contains(Mods::shift) ? event.shiftedKey.value_or(c) : c;
        appendUtf8(out, isValidScalar(typed) ? typed : c);
    }
    return out;
}

} // namespace grelmark
