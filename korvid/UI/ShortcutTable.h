#pragma once
// The application's commands and their keys on Linux.  Where the other
// desktop uses Command, the table uses Ctrl+Shift, so that plain Ctrl+letter
// keeps reaching the programs in the panes; a command whose other-desktop key
// adds Shift to a key another command already uses gets Alt as well.  Keys are
// matched by their position on the keyboard (the US layout's key at that
// place), so the table works the same on other layouts.

#include <QKeyEvent>
#include <QKeySequence>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace korvid {

enum class Command {
    openSettings,
    quit,
    newTab,
    closePane,
    newProject,
    findFile,
    splitRight,
    splitDown,
    splitGroupRight,
    splitGroupDown,
    copy,
    paste,
    selectAll,
    nextTab,
    previousTab,
    nextPane,
    previousPane,
    nextProject,
    previousProject,
    toggleSidebar,
    focusLeft,
    focusRight,
    focusUp,
    focusDown,
    selectTab1,
    selectTab2,
    selectTab3,
    selectTab4,
    selectTab5,
    selectTab6,
    selectTab7,
    selectTab8,
    selectTab9,
    renameTab,
    fontLarger,
    fontSmaller,
    fontReset,
    attentionList,
    checkForUpdates,
    testNotification,
};

struct Chord {
    Qt::KeyboardModifiers modifiers;
    Qt::Key key; // the US layout's unshifted key at that position
    friend bool operator==(const Chord&, const Chord&) = default;
    QKeySequence sequence() const { return QKeySequence(QKeyCombination(modifiers, key)); }
};

struct CommandBinding {
    Command command;
    const char* titleKey; // the menu title's key in the application's texts
    std::optional<Chord> chord;
};

class ShortcutTable final {
public:
    static std::span<const CommandBinding> bindings();
    static const CommandBinding& binding(Command command);
    // The command's menu title in the user's language ("탭 3", "Korvid 종료").
    static QString title(Command command);

    // Keys the terminal view handles itself, each with the command that has
    // the same meaning (when one has).
    struct ViewChord {
        Chord chord;
        std::optional<Command> sameAs;
    };
    static std::span<const ViewChord> viewChords();

    // The key pressed, by position: the keyboard's scan code when the
    // platform gives one, else the key's symbol folded to its unshifted
    // US form.  Nothing for keys that are not in the table's vocabulary.
    static std::optional<Chord> chordOf(const QKeyEvent& event);
    // The chord of the key at `nativeScanCode` (an X11 or Wayland key code)
    // held with `modifiers`; nothing for keys outside the vocabulary.
    static std::optional<Chord> chordAt(Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);
    static std::optional<Command> match(const QKeyEvent& event);
    static std::optional<Command> match(const Chord& chord);
};

} // namespace korvid
