#pragma once
// Shared pieces of the `grelmark` tool's subcommands.

#include "Grelmark/Core/Terminal/Terminal.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace grelmark::tool {

int replayMain(const std::vector<std::string>& args);
int hostMain(const std::vector<std::string>& args);

// Parses a positive integer option value; false (with a message) when it is not one.
bool parseCount(const std::string& option, const std::string& text, int& out);
// --cols / --rows: a number, clamped (with a note) to what the engine
// supports (TerminalSize).  False (with a message) when it is not a number.
bool parseColumns(const std::string& option, const std::string& text, int& out);
bool parseRows(const std::string& option, const std::string& text, int& out);
// --cell-size: WxH in pixels, each 1..1000.
std::optional<std::pair<int, int>> parseCellSize(const std::string& text);

// The usage lines, with the size limits.
void printUsage(std::FILE* out);

// "--- screen ---" and the visible rows, trailing spaces trimmed.
void dumpScreen(Terminal& terminal, std::FILE* out);

// Bytes outside printable ASCII as \xNN.
std::string escapeBytes(const std::vector<uint8_t>& bytes);

} // namespace grelmark::tool
