#pragma once
// `korvid view FILE` and `korvid tree DIR`: a window with the file viewer on
// one file, or with a folder's file tree, its search field and a viewer for
// the file opened from it.

#include <string>
#include <vector>

namespace korvid {

// Whether `args` (without the program name) name one of these commands.
bool isFileCommand(const std::vector<std::string>& args);
// Runs it; the exit status.
int runFileCommand(int argc, char** argv, const std::vector<std::string>& args);

} // namespace korvid
