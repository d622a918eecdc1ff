// grelmark: the engine's command-line tool.
//   grelmark replay [--cols C] [--rows R] [--scrollback N] [--dump] [--replies] FILE
//   grelmark host [--cols C] [--rows R] [--dump] [--record FILE] -- CMD ARGS...

#include "Grelmark/Tools/ToolCommon.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace grelmark::tool {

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
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += char(b);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

} // namespace grelmark::tool

namespace {

void usage() {
    std::fputs(
        "usage: grelmark replay [--cols C] [--rows R] [--scrollback N] [--dump] [--replies] [--state] FILE\n"
        "       grelmark host [--cols C] [--rows R] [--dump] [--record FILE] -- CMD ARGS...\n",
        stderr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    if (std::strcmp(argv[1], "replay") == 0) return grelmark::tool::replayMain(args);
    if (std::strcmp(argv[1], "host") == 0) return grelmark::tool::hostMain(args);
    usage();
    return 2;
}
