// grelmark: the engine's command-line tool.
//   grelmark replay [--cols C] [--rows R] [--scrollback N] [--dump] [--replies] FILE
//   grelmark host [--cols C] [--rows R] [--dump] [--record FILE] -- CMD ARGS...

#include "Grelmark/Host/TerminalSize.h"
#include "Grelmark/Tools/ToolCommon.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace grelmark::tool {

// Trailing text is refused, so "12abc" fails, and so does a value too large for int. Zero is
// accepted; a negative number is refused.
bool parseCount(const std::string& option, const std::string& text, int& out) {
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value < 0) {
        std::fprintf(stderr, "grelmark: %s needs a non-negative number, not '%s'\n", option.c_str(),
                     text.c_str());
        return false;
    }
    out = value;
    return true;
}

namespace {

// Unlike parseCount, this clamps a number that is out of range instead of refusing it. Only a
// string that is not a number fails.
bool parseSize(const std::string& option, const std::string& text, int& out, int min, int max) {
    // Digits only, so that a number too large for int still counts as a
    // number (and is clamped) rather than as garbage.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "grelmark: %s needs a number, not '%s'\n", option.c_str(), text.c_str());
        return false;
    }
    int value = max;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For example, "99999999999" overflows int and is treated as max, with the note printed below.
    if (ec != std::errc()) value = max; // out of range: larger than any limit
    // A value below min is raised to min and one above max is lowered to max. Either change still
    // counts as success.
    out = std::clamp(value, min, max);
    // The note is printed whenever the value used differs from the one written. The function still
    // returns true.
    if (out != value || ec != std::errc())
        std::fprintf(stderr, "grelmark: %s %s is outside %d..%d; using %d\n", option.c_str(), text.c_str(),
                     min, max, out);
    return true;
}

} // namespace

bool parseColumns(const std::string& option, const std::string& text, int& out) {
    return parseSize(option, text, out, TerminalSize::minCols, TerminalSize::maxCols);
}

bool parseRows(const std::string& option, const std::string& text, int& out) {
    return parseSize(option, text, out, TerminalSize::minRows, TerminalSize::maxRows);
}

std::optional<std::pair<int, int>> parseCellSize(const std::string& text) {
    int w = 0, h = 0;
    char tail = 0;
    // The trailing %c catches extra text: "10x20" converts 2 fields, while "10x20px" converts 3
    // and is rejected. Each side must lie in 1..1000.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 1000 || h > 1000)
        return std::nullopt;
    return std::pair{w, h};
}

void printUsage(std::FILE* out) {
    std::fprintf(
        out,
        "usage: grelmark replay [--cols C] [--rows R] [--scrollback N] [--cell-size WxH] [--dump] "
        "[--replies]\n"
        "                      [--state] [--png OUT.png [--font F]... [--size PT]] FILE\n"
        "       grelmark host [--cols C] [--rows R] [--cell-size WxH] [--dump] [--record FILE] -- CMD "
        "ARGS...\n"
        "\n"
        "  --cols C    columns, %d to %d (default 80; other values are clamped)\n"
        "  --rows R    rows, %d to %d (default 24; other values are clamped)\n",
        TerminalSize::minCols, TerminalSize::maxCols, TerminalSize::minRows, TerminalSize::maxRows);
}

// Writes one output line per visible row, using the terminal's screenRowText.
void dumpScreen(Terminal& terminal, std::FILE* out) {
    std::fputs("--- screen ---\n", out);
    for (int row = 0; row < terminal.rows; ++row) {
        std::string text = terminal.screenRowText(row);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fputc('\n', out);
    }
}

std::string escapeBytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    char hex[8];
    for (uint8_t b : bytes) {
        // The backslash is escaped too, so an escaped byte cannot be mistaken for a literal "\x".
        // For example, ESC becomes "\x1B" and '\' becomes "\x5C".
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += char(b);
        } else {
            // The 8-byte buffer fits the four characters of "\xNN" plus the terminator.
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

} // namespace grelmark::tool

int main(int argc, char** argv) {
    // With no subcommand, the usage goes to stderr and the exit status is 2. The exit status is 0
    // only for --help or -h, which print to stdout.
    if (argc < 2) {
        grelmark::tool::printUsage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        grelmark::tool::printUsage(stdout);
        return 0;
    }
    // The subcommand gets the arguments after its own name; the program name and the subcommand
    // word are dropped.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (std::strcmp(argv[1], "replay") == 0) return grelmark::tool::replayMain(args);
    if (std::strcmp(argv[1], "host") == 0) return grelmark::tool::hostMain(args);
    // An unknown subcommand gets the same usage message and exit status as a missing one.
    grelmark::tool::printUsage(stderr);
    return 2;
}
