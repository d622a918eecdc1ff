#pragma once
// The values of the progressive keyboard protocol: the flags a program asks
// for, the modifier set, event types, the functional keys and one key event
// as the encoder takes it.  Plain values, no platform types.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grelmark {

// The enhancements a program asked for (an option set over a raw value).
struct KittyKeyboardFlags {
    uint8_t rawValue = 0;

    static const KittyKeyboardFlags disambiguate;     // 1
    static const KittyKeyboardFlags reportEvents;     // 2
    static const KittyKeyboardFlags reportAlternates; // 4
    static const KittyKeyboardFlags reportAllKeys;    // 8
    static const KittyKeyboardFlags reportText;       // 16
    static constexpr int knownMask = 31;

    constexpr bool contains(KittyKeyboardFlags other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr bool isEmpty() const { return rawValue == 0; }
    friend constexpr KittyKeyboardFlags operator|(KittyKeyboardFlags a, KittyKeyboardFlags b) {
        return {uint8_t(a.rawValue | b.rawValue)};
    }
    friend constexpr bool operator==(KittyKeyboardFlags, KittyKeyboardFlags) = default;
};

inline constexpr KittyKeyboardFlags KittyKeyboardFlags::disambiguate{1};
inline constexpr KittyKeyboardFlags KittyKeyboardFlags::reportEvents{2};
inline constexpr KittyKeyboardFlags KittyKeyboardFlags::reportAlternates{4};
inline constexpr KittyKeyboardFlags KittyKeyboardFlags::reportAllKeys{8};
inline constexpr KittyKeyboardFlags KittyKeyboardFlags::reportText{16};

// Held modifiers; on the wire the modifier field is rawValue + 1.
struct KittyKeyboardModifiers {
    uint8_t rawValue = 0;

    static const KittyKeyboardModifiers shift;    // 1
    static const KittyKeyboardModifiers alt;      // 2
    static const KittyKeyboardModifiers ctrl;     // 4
    static const KittyKeyboardModifiers super;    // 8
    static const KittyKeyboardModifiers hyper;    // 16
    static const KittyKeyboardModifiers meta;     // 32
    static const KittyKeyboardModifiers capsLock; // 64
    static const KittyKeyboardModifiers numLock;  // 128
    static const KittyKeyboardModifiers locks;    // capsLock | numLock

    constexpr bool contains(KittyKeyboardModifiers other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr bool intersects(KittyKeyboardModifiers other) const { return (rawValue & other.rawValue) != 0; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr KittyKeyboardModifiers withoutLocks() const { return {uint8_t(rawValue & ~192)}; }
    friend constexpr KittyKeyboardModifiers operator|(KittyKeyboardModifiers a, KittyKeyboardModifiers b) {
        return {uint8_t(a.rawValue | b.rawValue)};
    }
    friend constexpr bool operator==(KittyKeyboardModifiers, KittyKeyboardModifiers) = default;
};

inline constexpr KittyKeyboardModifiers KittyKeyboardModifiers::shift{1};
inline constexpr KittyKeyboardModifiers KittyKeyboardModifiers::alt{2};
inline constexpr KittyKeyboardModifiers KittyKeyboardModifiers::ctrl{4};
inline constexpr KittyKeyboardModifiers KittyKeyboardModifiers::super{8};
inline constexpr KittyKeyboardModifiers KittyKeyboardModifiers::hyper{16};
inline constexpr KittyKeyboardModifiers KittyKeyboardModifiers::meta{32};
inline constexpr KittyKeyboardModifiers KittyKeyboardModifiers::capsLock{64};
inline constexpr KittyKeyboardModifiers KittyKeyboardModifiers::numLock{128};
inline constexpr KittyKeyboardModifiers KittyKeyboardModifiers::locks{192};

// The raw value is the wire value.
enum class KittyKeyboardEventType : uint8_t { press = 1, repeatPress = 2, release = 3 };

// Keys that are not text.  The order is fixed: the code-form numbers of the
// keypad, media and modifier keys follow it.
enum class KittyFunctionalKey : uint8_t {
    escape,
    enter,
    tab,
    backspace,
    insert,
    delete_,
    up,
    down,
    left,
    right,
    home,
    end,
    pageUp,
    pageDown,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    f13,
    f14,
    f15,
    f16,
    f17,
    f18,
    f19,
    f20,
    f21,
    f22,
    f23,
    f24,
    f25,
    f26,
    f27,
    f28,
    f29,
    f30,
    f31,
    f32,
    f33,
    f34,
    f35,
    menu,
    capsLock,
    scrollLock,
    numLock,
    printScreen,
    pause,
    keypad0,
    keypad1,
    keypad2,
    keypad3,
    keypad4,
    keypad5,
    keypad6,
    keypad7,
    keypad8,
    keypad9,
    keypadDecimal,
    keypadDivide,
    keypadMultiply,
    keypadSubtract,
    keypadAdd,
    keypadEnter,
    keypadEqual,
    keypadSeparator,
    keypadLeft,
    keypadRight,
    keypadUp,
    keypadDown,
    keypadPageUp,
    keypadPageDown,
    keypadHome,
    keypadEnd,
    keypadInsert,
    keypadDelete,
    keypadBegin,
    mediaPlay,
    mediaPause,
    mediaPlayPause,
    mediaReverse,
    mediaStop,
    mediaFastForward,
    mediaRewind,
    mediaTrackNext,
    mediaTrackPrevious,
    mediaRecord,
    volumeDown,
    volumeUp,
    volumeMute,
    leftShift,
    leftControl,
    leftAlt,
    leftSuper,
    leftHyper,
    leftMeta,
    rightShift,
    rightControl,
    rightAlt,
    rightSuper,
    rightHyper,
    rightMeta,
    isoLevel3Shift,
    isoLevel5Shift,
};

constexpr int kittyFunctionalKeyCount = int(KittyFunctionalKey::isoLevel5Shift) + 1;
static_assert(kittyFunctionalKeyCount == 111);

constexpr bool isModifierKey(KittyFunctionalKey key) {
    return key >= KittyFunctionalKey::leftShift;
}

// What a key event is about: a character, a functional key, or text that
// belongs to no key (committed input-method text).
struct KittyKey {
    enum class Kind : uint8_t { unicode, functional, none };

    Kind kind = Kind::none;
    char32_t scalar = 0;
    KittyFunctionalKey functional = KittyFunctionalKey::escape;

    static constexpr KittyKey unicode(char32_t c) { return {Kind::unicode, c, KittyFunctionalKey::escape}; }
    static constexpr KittyKey functionalKey(KittyFunctionalKey key) { return {Kind::functional, 0, key}; }
    static constexpr KittyKey none() { return {}; }

    constexpr bool isFunctional(KittyFunctionalKey key) const {
        return kind == Kind::functional && functional == key;
    }
    friend constexpr bool operator==(const KittyKey&, const KittyKey&) = default;
};

struct KittyKeyEvent {
    KittyKey key;
    KittyKeyboardModifiers modifiers;
    KittyKeyboardEventType eventType = KittyKeyboardEventType::press;
    std::optional<std::string> text;       // UTF-8 the key produced
    std::optional<char32_t> shiftedKey;    // the key's character with shift
    std::optional<char32_t> baseLayoutKey; // on the US layout, only when it differs from `key`
    bool composing = false;                // an input-method composition is in progress
};

// The flags of one screen and the stack that push and pop work on.
struct KeyboardModeState {
    static constexpr size_t maxStackDepth = 16;

    KittyKeyboardFlags flags;
    std::vector<KittyKeyboardFlags> stack;
};

} // namespace grelmark
