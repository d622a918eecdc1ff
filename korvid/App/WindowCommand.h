#pragma once
// `korvid [--cols C] [--rows R] [--font F] [--size PT] [--scrollback N]
//         [--renderer gl|cpu] [-e CMD ARGS...]`: one terminal window running
// CMD, or the user's login shell, that exits with it.

#include <string>
#include <vector>

namespace korvid {

// Whether `args` (without the program name) ask for the terminal window.
bool isWindowCommand(const std::vector<std::string>& args);
int runWindowCommand(int argc, char** argv, const std::vector<std::string>& args);

// Whether there is a display to open a window on; says what is missing on
// standard error when there is none (Qt would end the process instead).
bool haveDisplay();

} // namespace korvid
