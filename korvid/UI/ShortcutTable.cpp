/*
 * Maps each Command to a menu title key and an optional key chord, and turns Qt key events into
 * chords that can be looked up in that table. A key press reaches match(event) through chordOf. On
 * X11 and Wayland the native scan code is mapped through scanCodes to the US key at that position;
 * otherwise the typed symbol is folded to its unshifted US key. The chord's modifiers are cut down
 * to Ctrl, Shift, Alt and Meta and compared exactly with the table. All data sits in constant
 * tables, so every function is static and keeps no state.
 */
#include "korvid/UI/ShortcutTable.h"

#include "korvid/Model/Support/Brand.h"
#include "korvid/UI/Translations.h"

#include <QGuiApplication>

#include <array>
#include <utility>

namespace korvid {

namespace {

// Ctrl+Shift is the table's base modifier set; csa adds Alt for a second command on the same key,
// as with splitRight on cs+D and splitDown on csa+D.
constexpr Qt::KeyboardModifiers cs = Qt::ControlModifier | Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers csa = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;

// Holds exactly one entry per Command value, in enum order, so binding() always finds its command.
// Every chord here differs from every other, so match() has at most one hit. The nine selectTab
// entries share one title key and get their number in title(). Entries with std::nullopt have a
// title but no key.
const std::array<CommandBinding, 40> table = {{
    {Command::openSettings, "menu.app.settings", Chord{csa, Qt::Key_Comma}},
    {Command::quit, "menu.app.quit", Chord{cs, Qt::Key_Q}},
    {Command::newTab, "menu.file.newTab", Chord{cs, Qt::Key_T}},
    {Command::closePane, "menu.file.close", Chord{cs, Qt::Key_W}},
    {Command::newProject, "menu.file.addWorkspace", Chord{cs, Qt::Key_O}},
    {Command::findFile, "menu.file.findFile", Chord{cs, Qt::Key_P}},
    {Command::splitRight, "menu.file.splitRight", Chord{cs, Qt::Key_D}},
    {Command::splitDown, "menu.file.splitDown", Chord{csa, Qt::Key_D}},
    {Command::splitGroupRight, "menu.file.splitWindowRight", Chord{cs, Qt::Key_Backslash}},
    {Command::splitGroupDown, "menu.file.splitWindowDown", Chord{csa, Qt::Key_Backslash}},
    {Command::copy, "menu.edit.copy", Chord{cs, Qt::Key_C}},
    {Command::paste, "menu.edit.paste", Chord{cs, Qt::Key_V}},
    {Command::selectAll, "menu.edit.selectAll", Chord{cs, Qt::Key_A}},
    {Command::nextTab, "menu.window.nextTab", Chord{csa, Qt::Key_BracketRight}},
    {Command::previousTab, "menu.window.previousTab", Chord{csa, Qt::Key_BracketLeft}},
    {Command::nextPane, "menu.window.nextPane", Chord{cs, Qt::Key_BracketRight}},
    {Command::previousPane, "menu.window.previousPane", Chord{cs, Qt::Key_BracketLeft}},
    {Command::nextProject, "menu.window.nextWorkspace", Chord{cs, Qt::Key_Period}},
    {Command::previousProject, "menu.window.previousWorkspace", Chord{cs, Qt::Key_Comma}},
    {Command::toggleSidebar, "menu.window.toggleSidebar", Chord{cs, Qt::Key_B}},
    {Command::focusLeft, "menu.window.focusLeft", Chord{cs, Qt::Key_Left}},
    {Command::focusRight, "menu.window.focusRight", Chord{cs, Qt::Key_Right}},
    {Command::focusUp, "menu.window.focusUp", Chord{cs, Qt::Key_Up}},
    {Command::focusDown, "menu.window.focusDown", Chord{cs, Qt::Key_Down}},
    {Command::selectTab1, "menu.window.tab", Chord{cs, Qt::Key_1}},
    {Command::selectTab2, "menu.window.tab", Chord{cs, Qt::Key_2}},
    {Command::selectTab3, "menu.window.tab", Chord{cs, Qt::Key_3}},
    {Command::selectTab4, "menu.window.tab", Chord{cs, Qt::Key_4}},
    {Command::selectTab5, "menu.window.tab", Chord{cs, Qt::Key_5}},
    {Command::selectTab6, "menu.window.tab", Chord{cs, Qt::Key_6}},
    {Command::selectTab7, "menu.window.tab", Chord{cs, Qt::Key_7}},
    {Command::selectTab8, "menu.window.tab", Chord{cs, Qt::Key_8}},
    {Command::selectTab9, "menu.window.tab", Chord{cs, Qt::Key_9}},
    {Command::renameTab, "menu.window.renameTab", Chord{cs, Qt::Key_R}},
    {Command::fontLarger, "menu.view.fontLarger", Chord{cs, Qt::Key_Equal}},
    {Command::fontSmaller, "menu.view.fontSmaller", Chord{cs, Qt::Key_Minus}},
    {Command::fontReset, "menu.view.fontReset", Chord{cs, Qt::Key_0}},
    {Command::attentionList, "menu.window.attentionList", Chord{cs, Qt::Key_J}},
    {Command::checkForUpdates, "menu.app.checkForUpdates", std::nullopt},
    {Command::testNotification, "menu.develop.testNotification", std::nullopt},
}};

// sameAs names the command with the same effect, such as Ctrl+Shift+C with copy. It is empty for
// chords like Ctrl+Minus, which no command here uses with exactly those modifiers.
const std::array<ShortcutTable::ViewChord, 8> viewTable = {{
    {Chord{cs, Qt::Key_C}, Command::copy},
    {Chord{cs, Qt::Key_V}, Command::paste},
    {Chord{cs, Qt::Key_Equal}, Command::fontLarger},
    {Chord{Qt::ControlModifier, Qt::Key_Minus}, std::nullopt},
    {Chord{Qt::ControlModifier, Qt::Key_0}, std::nullopt},
    {Chord{Qt::ShiftModifier, Qt::Key_Insert}, std::nullopt},
    {Chord{Qt::ShiftModifier, Qt::Key_PageUp}, std::nullopt},
    {Chord{Qt::ShiftModifier, Qt::Key_PageDown}, std::nullopt},
}};

// Linux input event codes of the keys the table uses, and the US key there.
constexpr std::array<std::pair<int, Qt::Key>, 51> scanCodes = {{
    {2, Qt::Key_1},
    {3, Qt::Key_2},
    {4, Qt::Key_3},
    {5, Qt::Key_4},
    {6, Qt::Key_5},
    {7, Qt::Key_6},
    {8, Qt::Key_7},
    {9, Qt::Key_8},
    {10, Qt::Key_9},
    {11, Qt::Key_0},
    {12, Qt::Key_Minus},
    {13, Qt::Key_Equal},
    {16, Qt::Key_Q},
    {17, Qt::Key_W},
    {18, Qt::Key_E},
    {19, Qt::Key_R},
    {20, Qt::Key_T},
    {21, Qt::Key_Y},
    {22, Qt::Key_U},
    {23, Qt::Key_I},
    {24, Qt::Key_O},
    {25, Qt::Key_P},
    {26, Qt::Key_BracketLeft},
    {27, Qt::Key_BracketRight},
    {30, Qt::Key_A},
    {31, Qt::Key_S},
    {32, Qt::Key_D},
    {33, Qt::Key_F},
    {34, Qt::Key_G},
    {35, Qt::Key_H},
    {36, Qt::Key_J},
    {37, Qt::Key_K},
    {38, Qt::Key_L},
    {43, Qt::Key_Backslash},
    {44, Qt::Key_Z},
    {45, Qt::Key_X},
    {46, Qt::Key_C},
    {47, Qt::Key_V},
    {48, Qt::Key_B},
    {49, Qt::Key_N},
    {50, Qt::Key_M},
    {51, Qt::Key_Comma},
    {52, Qt::Key_Period},
    {53, Qt::Key_Slash},
    {103, Qt::Key_Up},
    {104, Qt::Key_PageUp},
    {105, Qt::Key_Left},
    {106, Qt::Key_Right},
    {108, Qt::Key_Down},
    {109, Qt::Key_PageDown},
    {110, Qt::Key_Insert},
}};

// Finds the US key for a native scan code by a linear search of scanCodes, or returns nothing for
// codes outside the table.
std::optional<Qt::Key> keyAtScanCode(quint32 nativeScanCode) {
    // X11 and the Wayland clients of Qt report the input event code plus 8.
    if (nativeScanCode < 8) return std::nullopt;
    // Example: native code 28 becomes event code 20, which maps to Key_T whatever the active
    // layout types there; the check above keeps this subtraction from going negative.
    const int code = int(nativeScanCode) - 8;
    for (const auto& [scan, key] : scanCodes)
        if (scan == code) return key;
    return std::nullopt;
}

// The unshifted US key of a symbol typed with Shift.
Qt::Key unshifted(int key) {
    // With Shift, a digit or symbol key arrives as its shifted symbol, so Ctrl+Shift+] comes in as
    // Key_BraceRight. Folding it back to Key_BracketRight lets it equal the nextPane chord.
    // Letters pass through the default unchanged.
    switch (key) {
    case Qt::Key_Less: return Qt::Key_Comma;
    case Qt::Key_Greater: return Qt::Key_Period;
    case Qt::Key_BraceLeft: return Qt::Key_BracketLeft;
    case Qt::Key_BraceRight: return Qt::Key_BracketRight;
    case Qt::Key_Bar: return Qt::Key_Backslash;
    case Qt::Key_Plus: return Qt::Key_Equal;
    case Qt::Key_Underscore: return Qt::Key_Minus;
    case Qt::Key_Question: return Qt::Key_Slash;
    case Qt::Key_Exclam: return Qt::Key_1;
    case Qt::Key_At: return Qt::Key_2;
    case Qt::Key_NumberSign: return Qt::Key_3;
    case Qt::Key_Dollar: return Qt::Key_4;
    case Qt::Key_Percent: return Qt::Key_5;
    case Qt::Key_AsciiCircum: return Qt::Key_6;
    case Qt::Key_Ampersand: return Qt::Key_7;
    case Qt::Key_Asterisk: return Qt::Key_8;
    case Qt::Key_ParenLeft: return Qt::Key_9;
    case Qt::Key_ParenRight: return Qt::Key_0;
    default: return Qt::Key(key);
    }
}

// Scan-code lookup is used only on the xcb platform and on platforms whose name starts with
// wayland; elsewhere chordOf relies on the key symbol alone.
bool platformGivesScanCodes() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

} // namespace

std::span<const CommandBinding> ShortcutTable::bindings() {
    return table;
}

// Since the table has one entry per Command value, the fallback to the last entry is reached only
// for a value outside the enum.
const CommandBinding& ShortcutTable::binding(Command command) {
    for (const auto& entry : table)
        if (entry.command == command) return entry;
    return table.back();
}

QString ShortcutTable::title(Command command) {
    const char* key = binding(command).titleKey;
    // Relies on selectTab1 to selectTab9 being consecutive in the enum: selectTab3 gives 26 - 24 +
    // 1 = 3, which fills the shared tab title.
    if (command >= Command::selectTab1 && command <= Command::selectTab9)
        return Translations::text(key, QString::number(int(command) - int(Command::selectTab1) + 1));
    if (command == Command::quit) {
        // The quit title takes the product's display name as its argument.
        const auto name = Brand::displayName();
        return Translations::text(key, QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    return Translations::text(key);
}

std::span<const ShortcutTable::ViewChord> ShortcutTable::viewChords() {
    return viewTable;
}

std::optional<Chord> ShortcutTable::chordOf(const QKeyEvent& event) {
    // Other flags, such as the keypad modifier, are dropped, so only these four can make a pressed
    // chord differ from a table chord.
    const auto modifiers =
        event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    std::optional<Qt::Key> key;
    // A scan code missing from scanCodes leaves key empty, so the symbol path below still runs for
    // it.
    if (event.nativeScanCode() != 0 && platformGivesScanCodes()) key = keyAtScanCode(event.nativeScanCode());
    if (!key) {
        const int symbol = event.key();
        // Zero or Key_unknown means Qt could not name the key, so no chord is built.
        if (symbol == 0 || symbol == Qt::Key_unknown) return std::nullopt;
        key = unshifted(symbol);
    }
    return Chord{modifiers, *key};
}

// Unlike chordOf, this checks no platform and has no symbol fallback: the scan code alone must be
// in scanCodes.
std::optional<Chord> ShortcutTable::chordAt(Qt::KeyboardModifiers modifiers, quint32 nativeScanCode) {
    auto key = keyAtScanCode(nativeScanCode);
    if (!key) return std::nullopt;
    return Chord{modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier),
                 *key};
}

// Equality needs the same modifier set, so Ctrl+Shift+Alt+T does not match newTab's Ctrl+Shift+T;
// entries without a chord never match.
std::optional<Command> ShortcutTable::match(const Chord& chord) {
    for (const auto& entry : table)
        if (entry.chord && *entry.chord == chord) return entry.command;
    return std::nullopt;
}

// Example: on xcb, Ctrl+Shift with the key at native code 28 gives Chord{cs, Key_T} and returns
// newTab; a press with no nameable key returns nothing.
std::optional<Command> ShortcutTable::match(const QKeyEvent& event) {
    auto chord = chordOf(event);
    if (!chord) return std::nullopt;
    return match(*chord);
}

} // namespace korvid
