#pragma once
// The state of a terminal as versioned, line-oriented text: what recordings
// expect after replay, what `grelmark replay --state` prints, and what the
// fuzz target compares.  Every line is one fact, so a change shows as a small
// diff:
//
//   grelmark-state 2
//   size 80x24
//   cursor 3,10 visible steadyBar              (hidden; "pending-wrap" at the right edge)
//   screen alternate                           (only when not the normal screen)
//   scrollback 12                              (rows above the screen)
//   margins 2-20 0-79                          (only when not the whole screen)
//   modes ?1 -?7 ?2004 4                       (DEC "?N" and ANSI "N" modes not at
//                                               their defaults; "-" for reset)
//   pen bold fg=1                              (the rendition of the next character)
//   title "text"                               (only when set)
//   icon "text"
//   replies "\x1B[?62;22c"                     (everything the terminal answered)
//   row 0: text of the row                     (then " wrapped", " double-width", ...
//     0-4 fg=1 bold                             before the colon; runs of cells
//     5-79 bg=#102030 inverse                   whose rendition is not the default)
//
// Row text is the row's characters, a wide character once, empty cells as
// spaces, trailing spaces trimmed; control characters show as \xNN.  Lines
// starting with '#' are comments (kept in expected files, ignored on compare).
// Reads the terminal only through its public read-only accessors.

#include "Grelmark/Core/Screen/CharData.h"

#include <string>
#include <string_view>

namespace grelmark {

class Terminal;

class TerminalStateText {
public:
    static constexpr int version = 2;
    static constexpr std::string_view header = "grelmark-state 2";

    // The state of `terminal`'s screen, with `replies` (every byte it
    // answered so far) on the replies line.
    static std::string describe(const Terminal& terminal, std::string_view replies = {});

    // The run text of a cell's rendition ("fg=1 bold"); empty for the default.
    static std::string renditionText(const Attribute& attribute, TinyAtomCode link = 0,
                                     const Terminal* terminal = nullptr);

    // A cell's character as row text shows it (control characters escaped).
    static std::string cellText(const Terminal& terminal, const CharData& cell);

    // `text` without its comment lines.
    static std::string withoutComments(std::string_view text);
};

} // namespace grelmark
