/*
 * Builds the text snapshot of a terminal's state. describe writes the header, size and cursor,
 * then optional lines for the alternate screen, scrollback, margins, non-default modes, pen,
 * title, icon and replies, and then each visible row with its rendition runs. Modes are found by
 * asking for a report on every DEC mode 1–9999 and ANSI mode 1–99, and each is dropped when its
 * state matches a freshly built terminal, whose list is computed once and cached. renditionText
 * serves both the pen line and every cell, so cells with equal text merge into one run.
 * withoutComments strips '#' lines before two texts are compared.
 */
#include "Grelmark/Core/Terminal/TerminalStateText.h"

#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

namespace grelmark {

namespace {

// The modes a mode report can name; the report's answer (1 set, 2 reset) is
// the state compared with a new terminal's.
constexpr int64_t highestDecMode = 9999;
constexpr int64_t highestAnsiMode = 99;

// One mode's report: dec picks the "?N" namespace over the ANSI one, and state holds the answer,
// which is always 1 or 2 once stored.
struct ModeState {
    bool dec = false;
    int64_t mode = 0;
    int state = 0;
};

// Queries every mode in both ranges, which is about ten thousand calls per snapshot; any answer
// other than 1 (set) or 2 (reset) is left out, so such modes never appear in the text.
std::vector<ModeState> reportedModes(const Terminal& terminal) {
    std::vector<ModeState> modes;
    for (int64_t mode = 1; mode <= highestDecMode; ++mode)
        if (int state = int(terminal.modeReport(ModeKind::dec, mode)); state == 1 || state == 2)
            modes.push_back({true, mode, state});
    for (int64_t mode = 1; mode <= highestAnsiMode; ++mode)
        if (int state = int(terminal.modeReport(ModeKind::ansi, mode)); state == 1 || state == 2)
            modes.push_back({false, mode, state});
    return modes;
}

// Delegate for the reference terminal that discards whatever that terminal would send.
class QuietDelegate : public TerminalDelegate {
public:
    void send(Terminal&, ByteSpan) override {}
};

// Built on first use from default options with no scrollback; as a function-local static, its
// initialisation runs once even with concurrent callers.
const std::vector<ModeState>& defaultModes() {
    static const std::vector<ModeState> modes = [] {
        QuietDelegate quiet;
        TerminalOptions options;
        options.scrollback = 0;
        Terminal fresh(&quiet, options);
        return reportedModes(fresh);
    }();
    return modes;
}

// For each reported mode, finds the same kind and number in the defaults and skips it when the
// states match; a mode absent from the defaults is always printed. Example: DEC mode 7 reset where
// the default reports it set gives " -?7". Each token starts with a space, so the caller writes
// "modes" + text.
std::string modesText(const Terminal& terminal) {
    const std::vector<ModeState>& defaults = defaultModes();
    std::string out;
    for (const ModeState& now : reportedModes(terminal)) {
        bool atDefault = false;
        for (const ModeState& fresh : defaults)
            if (fresh.dec == now.dec && fresh.mode == now.mode) atDefault = fresh.state == now.state;
        if (atDefault) continue;
        out += ' ';
        if (now.state == 2) out += '-';
        if (now.dec) out += '?';
        out += std::to_string(now.mode);
    }
    return out;
}

const char* cursorStyleName(CursorStyle style) {
    switch (style) {
    case CursorStyle::blinkBlock: return "blinkBlock";
    case CursorStyle::steadyBlock: return "steadyBlock";
    case CursorStyle::blinkUnderline: return "blinkUnderline";
    case CursorStyle::steadyUnderline: return "steadyUnderline";
    case CursorStyle::blinkBar: return "blinkBar";
    case CursorStyle::steadyBar: return "steadyBar";
    }
    return "unknown";
}

const char* underlineStyleName(UnderlineStyle style) {
    switch (style) {
    case UnderlineStyle::none: return "none";
    case UnderlineStyle::single: return "single";
    case UnderlineStyle::double_: return "double";
    case UnderlineStyle::curly: return "curly";
    case UnderlineStyle::dotted: return "dotted";
    case UnderlineStyle::dashed: return "dashed";
    }
    return "unknown";
}

// " fg=1", " bg=#10203f", " fg=default-inverted"; nothing for the plain default.
void appendColor(std::string& out, const char* role, const AttrColor& color) {
    // 24 bytes hold the longest text, "default-inverted", with its terminator.
    char text[24];
    switch (color.kind) {
    case AttrColor::Kind::defaultColor: return;
    case AttrColor::Kind::defaultInvertedColor: std::snprintf(text, sizeof text, "default-inverted"); break;
    // ansi256 prints the bare code, as in fg=1; trueColor prints lowercase hex, so red 16, green
    // 32 and blue 63 give #10203f.
    case AttrColor::Kind::ansi256: std::snprintf(text, sizeof text, "%d", color.code()); break;
    case AttrColor::Kind::trueColor:
        std::snprintf(text, sizeof text, "#%02x%02x%02x", color.red, color.green, color.blue);
        break;
    }
    out += ' ';
    out += role;
    out += '=';
    out += text;
}

// Text in double quotes: quotes, backslashes and bytes outside printable
// ASCII but UTF-8 escaped; with `bytes`, every byte above 0x7e escaped too.
std::string quoted(std::string_view text, bool bytes) {
    // Each escaped byte becomes \x and two uppercase hex digits, so a quote is \x22 and ESC is
    // \x1B.
    std::string out = "\"";
    char hex[8];
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f || (bytes && c > 0x7f)) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Control characters a cell may hold (C0, DEL, C1) as \xNN.
void appendVisible(std::string& out, std::string_view utf8) {
    char hex[12];
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = utf8[i];
        if (c < 0x20 || c == 0x7f) {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else if (c == 0xC2 && i + 1 < utf8.size() && (unsigned char)utf8[i + 1] < 0xA0) {
            std::snprintf(hex, sizeof hex, "\\x%02X", (unsigned char)utf8[i + 1]);
            out += hex;
            ++i;
        } else {
            out += char(c);
        }
    }
}

// Each name carries its own leading space so describe can append it straight after the row number;
// single lines add nothing.
const char* lineModeName(BufferLine::RenderLineMode mode) {
    switch (mode) {
    case BufferLine::RenderLineMode::single: return "";
    case BufferLine::RenderLineMode::doubleWidth: return " double-width";
    case BufferLine::RenderLineMode::doubledTop: return " double-top";
    case BufferLine::RenderLineMode::doubledDown: return " double-bottom";
    }
    return "";
}

} // namespace

// Every token is appended with a leading space, and the first space is dropped at the end; an
// all-default attribute with no link gives an empty string, which describe treats as no pen line
// and no run.
std::string TerminalStateText::renditionText(const Attribute& a, TinyAtomCode link,
                                             const Terminal* terminal) {
    std::string out;
    appendColor(out, "fg", a.fg);
    appendColor(out, "bg", a.bg);
    if (has(a.style, CharacterStyle::bold)) out += " bold";
    if (has(a.style, CharacterStyle::dim)) out += " dim";
    if (has(a.style, CharacterStyle::italic)) out += " italic";
    const bool underline = has(a.style, CharacterStyle::underline);
    if (underline || a.underlineStyle != UnderlineStyle::none) {
        // The bit without a style, or a style without the bit, is shown as it is.
        out += underline ? " underline" : " underline-off";
        // Only the bit set with the single style prints a bare "underline"; the bit set with curly
        // gives underline=curly, and the bit clear with dotted gives underline-off=dotted.
        if (a.underlineStyle != UnderlineStyle::single || !underline) {
            out += '=';
            out += underlineStyleName(a.underlineStyle);
        }
    }
    if (a.underlineColor) appendColor(out, "ul", *a.underlineColor);
    if (has(a.style, CharacterStyle::blink)) out += " blink";
    if (has(a.style, CharacterStyle::inverse)) out += " inverse";
    if (has(a.style, CharacterStyle::invisible)) out += " invisible";
    if (has(a.style, CharacterStyle::crossedOut)) out += " strike";
    if (link) {
        // With no terminal, or with no target found for the id, the link shows as "?", so the run
        // still records that a link is present.
        const auto target = terminal ? terminal->hyperlinkTarget(link) : std::nullopt;
        out += " link=" + quoted(std::string(target.value_or("?")), false);
    }
    return out.empty() ? out : out.substr(1);
}

std::string TerminalStateText::cellText(const Terminal& terminal, const CharData& cell) {
    std::string out;
    // A code of 0 is an empty cell and shows as a space, which the trimming in describe removes at
    // the end of a row.
    if (cell.code == 0)
        out = " ";
    else
        appendVisible(out, terminal.getCharacter(cell));
    return out;
}

std::string TerminalStateText::describe(const Terminal& terminal, std::string_view replies) {
    const Buffer& buffer = terminal.activeBuffer();
    const auto [cols, rows] = terminal.getDims();
    std::string out(header);
    out += '\n';
    out += "size " + std::to_string(cols) + "x" + std::to_string(rows) + "\n";

    // The cursor column is clamped to cols-1 because x can equal cols after writing in the last
    // column; on 80 columns, x 80 prints column 79 followed by pending-wrap.
    const int x = buffer.x();
    out += "cursor " + std::to_string(buffer.y()) + "," + std::to_string(std::min(x, cols - 1)) +
           (terminal.isCursorVisible() ? " visible " : " hidden ") + cursorStyleName(terminal.cursorStyle()) +
           (x >= cols ? " pending-wrap\n" : "\n");
    if (terminal.isCurrentBufferAlternate()) out += "screen alternate\n";
    // yBase is the index of the first visible row in lines, which is also the number of rows above
    // the screen.
    if (buffer.yBase() > 0) out += "scrollback " + std::to_string(buffer.yBase()) + "\n";
    // The margins line is written only when at least one of the four edges differs from the full
    // screen.
    if (buffer.scrollTop() != 0 || buffer.scrollBottom() != rows - 1 || buffer.marginLeft() != 0 ||
        buffer.marginRight() != cols - 1)
        out += "margins " + std::to_string(buffer.scrollTop()) + "-" + std::to_string(buffer.scrollBottom()) +
               " " + std::to_string(buffer.marginLeft()) + "-" + std::to_string(buffer.marginRight()) + "\n";
    if (std::string modes = modesText(terminal); !modes.empty()) out += "modes" + modes + "\n";
    if (std::string pen = renditionText(terminal.currentAttribute()); !pen.empty())
        out += "pen " + pen + "\n";
    if (!terminal.title().empty()) out += "title " + quoted(terminal.title(), false) + "\n";
    if (!terminal.iconName().empty()) out += "icon " + quoted(terminal.iconName(), false) + "\n";
    if (!replies.empty()) out += "replies " + quoted(replies, true) + "\n";

    const CircularBufferLineList& lines = buffer.lines();
    // A new run starts only when a cell's rendition text differs from the previous cell's, so the
    // comparison is on the printed text rather than on the raw attributes.
    std::vector<std::pair<int, std::string>> runs; // start column, rendition
    for (int row = 0; row < rows; ++row) {
        const BufferLine* line = lines.peek(buffer.yBase() + row);
        std::string text;
        runs.clear();
        for (int col = 0; col < cols; ++col) {
            // Columns past the end of a short line, and rows missing from the list, read as the
            // null cell, so every row covers all cols columns.
            const CharData& cell = line && col < line->count() ? (*line)[col] : CharData::Null;
            if (cell.width != 0) text += cellText(terminal, cell); // not the right half of a wide one
            std::string rendition =
                renditionText(terminal.attributeOf(cell), terminal.linkOf(cell), &terminal);
            if (runs.empty() || runs.back().second != rendition) runs.emplace_back(col, std::move(rendition));
        }
        // On an all-space row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
        // text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        out += "row " + std::to_string(row);
        if (line && line->isWrapped) out += " wrapped";
        if (line) out += lineModeName(line->renderMode);
        out += text.empty() ? ":\n" : ": " + text + "\n";
        for (size_t i = 0; i < runs.size(); ++i) {
            // Runs with an empty rendition are default cells and are not printed; each run ends
            // one column before the next one starts, and the last ends at cols-1. Runs (0, "fg=1")
            // and (5, "") on 80 columns print only "  0-4 fg=1".
            if (runs[i].second.empty()) continue;
            const int end = i + 1 < runs.size() ? runs[i + 1].first - 1 : cols - 1;
            out += "  " + std::to_string(runs[i].first) + "-" + std::to_string(end) + " " + runs[i].second +
                   "\n";
        }
    }
    return out;
}

// Works line by line and keeps each line's newline; a line is a comment only when '#' is its first
// byte, so an indented '#' stays. A last line without a newline is taken up to the end of the
// text.
std::string TerminalStateText::withoutComments(std::string_view text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        if (text[at] != '#') out.append(text.substr(at, end - at));
        at = end;
    }
    return out;
}

} // namespace grelmark
