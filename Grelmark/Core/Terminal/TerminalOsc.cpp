// Operating System Commands: titles are routed in TerminalDispatch.cpp; the
// colour, directory, hyperlink, progress, clipboard, notification and
// inline-file commands are here.

#include "Grelmark/Core/Strings/Base64.h"
#include "Grelmark/Core/Strings/OscPayloads.h"
#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <algorithm>

namespace grelmark {

namespace {

std::string_view textOf(ByteSpan data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (keepEmpty || end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// A palette index in decimal (large values saturate); nothing for anything else.
std::optional<int> parseIndex(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min(value * 10 + (c - '0'), 1 << 20);
    }
    return value;
}

} // namespace

std::string Terminal::osc() const {
    return cc.send8bit ? "\x9d" : "\x1b]";
}
std::string Terminal::dcs() const {
    return cc.send8bit ? "\x90" : "\x1bP";
}
std::string Terminal::st() const {
    return cc.send8bit ? "\x9c" : "\x1b\\";
}

// ---- Colours ----
//
// Colours are kept as they are drawn, 8 bits a component, so that a query
// answers what the screen shows.

std::optional<Color> Terminal::indexedColor(int index) const {
    if (index >= 0 && index < Palette::size) return palette_.colors()[size_t(index)];
    if (index >= Palette::size && index < Palette::size + Palette::specialCount)
        return palette_.special(index - Palette::size).value_or(foregroundColor);
    return std::nullopt;
}

// OSC 4 (indexes 0-255, and 256-260 for the special colours) and OSC 5
// (special colours 0-4): index;colour pairs, "?" instead of a colour asks for it.
void Terminal::oscSetIndexedColors(int64_t code, ByteSpan data) {
    const int offset = code == 5 ? Palette::size : 0;
    const auto pieces = split(textOf(data), ';', true);
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        const auto number = parseIndex(pieces[i]);
        if (!number) return;
        const int index = *number + offset;
        const auto current = indexedColor(index);
        if (!current) return;
        const std::string_view spec = pieces[i + 1];
        if (spec == "?") {
            sendResponse(osc() + std::to_string(code) + ";" + std::to_string(*number) + ";" +
                         current->formatAsXcolor() + st());
        } else if (auto color = Color::parseColor(spec)) {
            if (index < Palette::size)
                palette_.set(index, color->drawn());
            else
                palette_.setSpecial(index - Palette::size, color->drawn());
            if (delegate_) delegate_->colorChanged(*this, index);
        }
    }
}

void Terminal::oscSetPaletteColors(ByteSpan data) {
    oscSetIndexedColors(4, data);
}

void Terminal::oscResetPaletteColors(ByteSpan data) {
    oscResetIndexedColors(104, data);
}

// OSC 104 (palette and special colours by OSC 4 index) and OSC 105 (special
// colours 0-4); without indexes, all of them.
void Terminal::oscResetIndexedColors(int64_t code, ByteSpan data) {
    if (data.empty()) {
        if (code == 104) palette_.resetAll();
        for (int i = 0; i < Palette::specialCount; ++i)
            palette_.setSpecial(i, std::nullopt);
        if (delegate_) delegate_->colorChanged(*this, std::nullopt);
        return;
    }
    if (!isAscii(data)) return;
    const int offset = code == 105 ? Palette::size : 0;
    for (std::string_view piece : split(textOf(data), ';', false)) {
        // A piece that is not a number resets entry 0.
        const int index = parseIndex(piece).value_or(0) + offset;
        if (index < Palette::size) {
            if (!palette_.reset(index)) continue;
        } else if (!palette_.setSpecial(index - Palette::size, std::nullopt)) {
            continue;
        }
        if (delegate_) delegate_->colorChanged(*this, index);
    }
}

std::optional<Color> Terminal::dynamicColor(int64_t code) {
    const auto [foreground, background] =
        delegate_ ? delegate_->getColors(*this) : std::pair{foregroundColor, backgroundColor};
    switch (code) {
    case 10: return foreground;
    case 11: return background;
    case 12: return cursorColor.value_or(foreground);
    default: break;
    }
    if (code < 13 || code > 19) return std::nullopt;
    if (auto set = otherDynamicColors[size_t(code - 13)]) return *set;
    // Unset: the pointer, the second screen and the selection take the
    // text colours (the selection shows them reversed).
    switch (code) {
    case 13:
    case 15:
    case 17:
    case 18: return foreground;
    default: return background;
    }
}

void Terminal::oscDynamicColors(int64_t code, ByteSpan data) {
    const auto pieces = split(textOf(data), ';', false);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const int64_t target = code + int64_t(i);
        if (target > 19) return;
        const std::string_view piece = pieces[i];
        if (piece.starts_with('?')) {
            if (auto color = dynamicColor(target))
                sendResponse(osc() + std::to_string(target) + ";" + color->formatAsXcolor() + st());
        } else if (auto color = Color::parseColor(piece)) {
            if (target == 10) palette_.saveBeforeChange(Palette::Dynamic::foreground, foregroundColor);
            if (target == 11) palette_.saveBeforeChange(Palette::Dynamic::background, backgroundColor);
            applyDynamicColor(target, color->drawn());
        }
    }
}

// OSC 110-119: the dynamic colour 10-19 back to its default.
void Terminal::oscResetDynamicColor(int64_t code) {
    const int64_t target = code - 100;
    if (target == 12) {
        cursorColor.reset();
        if (delegate_) delegate_->setCursorColor(*this, std::nullopt);
        return;
    }
    if (target >= 13 && target <= 19) {
        otherDynamicColors[size_t(target - 13)].reset();
        if (delegate_) delegate_->colorChanged(*this, std::nullopt);
        return;
    }
    const auto saved =
        palette_.takeSaved(target == 10 ? Palette::Dynamic::foreground : Palette::Dynamic::background);
    if (saved) applyDynamicColor(target, *saved);
}

// A full reset: every colour a program changed goes back.
void Terminal::resetProgramColors() {
    palette_.resetAll();
    for (int i = 0; i < Palette::specialCount; ++i)
        palette_.setSpecial(i, std::nullopt);
    otherDynamicColors = {};
    if (cursorColor) {
        cursorColor.reset();
        if (delegate_) delegate_->setCursorColor(*this, std::nullopt);
    }
    if (auto saved = palette_.takeSaved(Palette::Dynamic::foreground)) applyDynamicColor(10, *saved);
    if (auto saved = palette_.takeSaved(Palette::Dynamic::background)) applyDynamicColor(11, *saved);
}

void Terminal::applyDynamicColor(int64_t code, const Color& color) {
    if (code >= 13 && code <= 19) {
        otherDynamicColors[size_t(code - 13)] = color;
        if (delegate_) delegate_->colorChanged(*this, std::nullopt);
        return;
    }
    if (code == 12) {
        cursorColor = color;
        if (delegate_) delegate_->setCursorColor(*this, color);
        return;
    }
    // The derived palette entries follow the default colours unless the
    // palette is the fixed xterm one.
    if (code == 10)
        setForegroundColor(color);
    else
        setBackgroundColor(color);
    if (!delegate_) return;
    if (options.ansi256PaletteStrategy != Ansi256PaletteStrategy::xterm)
        delegate_->colorChanged(*this, std::nullopt);
    if (code == 10)
        delegate_->setForegroundColor(*this, color);
    else
        delegate_->setBackgroundColor(*this, color);
}

// ---- Working directory and document ----

void Terminal::oscHostCurrentDocument(ByteSpan data) {
    if (!delegate_ || !delegate_->isProcessTrusted(*this) || !isValidUtf8(data)) return;
    hostCurrentDocument = std::string(textOf(data));
    delegate_->hostCurrentDocumentUpdated(*this);
}

void Terminal::oscHostCurrentDirectory(ByteSpan data) {
    if (!delegate_ || !delegate_->isProcessTrusted(*this) || !isValidUtf8(data)) return;
    // Only a directory on this machine: a remote host's path would send the
    // next pane, or a file open, somewhere else.
    if (!isLocalFileUrl(textOf(data), localHostName)) {
        log("Grelmark: ignoring OSC 7 directory that is not a local file URL");
        return;
    }
    hostCurrentDirectory = std::string(textOf(data));
    delegate_->hostCurrentDirectoryUpdated(*this);
}

// ---- Hyperlinks ----
//
// A link is marked when it closes: every cell from where it opened up to
// the last cell written before the close gets the link's atom.  The atoms
// come from this terminal's `hyperlinkAtoms`, which reuses those no cell
// carries any more when it fills up.

void Terminal::oscHyperlink(ByteSpan data) {
    // Any OSC 8 ends the link in force; one with a URI starts the next.
    closeHyperlink();
    if (!isAscii(data)) return;
    const std::string_view text = textOf(data);
    const auto uri = parseHyperlinkPayload(text);
    if (!uri || uri->empty()) return;
    const Buffer& buf = *buffer;
    hyperLinkTracking = HyperLinkTracking{buf.x(), int64_t(buf.yBase()) + buf.y() + buf.linesTop,
                                          isCurrentBufferAlternate(), std::string(text)};
}

void Terminal::closeHyperlink() {
    if (!hyperLinkTracking) return;
    const HyperLinkTracking link = std::move(*hyperLinkTracking);
    hyperLinkTracking.reset();
    // Positions taken on the other screen mean nothing here.
    if (link.onAlternateBuffer != isCurrentBufferAlternate()) return;

    Buffer& buf = *buffer;
    CircularBufferLineList& lines = buf.lines();
    int64_t startRow = link.row - buf.linesTop;
    int startCol = link.col;
    if (startRow < 0) { // the start has left the scrollback: keep what is left
        startRow = 0;
        startCol = 0;
    }
    const int64_t endRow = std::min<int64_t>(int64_t(buf.yBase()) + buf.y(), lines.count() - 1);
    if (startRow > endRow) return;

    // A full table gives no atom: the text stays, without its link.
    const auto atom = hyperlinkAtoms.acquire(link.payload);
    if (!atom) return;

    const int rightEdge = marginMode ? std::min(buf.marginRight(), cols - 1) : cols - 1;
    for (int64_t row = startRow; row <= endRow; ++row) {
        // The cursor stands after the last cell written, or on it when a wrap
        // is pending at the right edge.  A start at the edge with a wrap
        // pending begins on the next row.
        const int first = row == startRow ? startCol : 0;
        const int last = row == endRow ? std::min(buf.x(), cols) - 1 : rightEdge;
        BufferLine& line = lines[int(row)];
        const int end = std::min(last, line.count() - 1);
        if (first > end) continue;
        CharData* cells = line.data();
        for (int col = first; col <= end; ++col)
            cells[col].payload = *atom;
        line.touch();
        const int screenRow = int(row) - buf.yDisp();
        if (screenRow >= 0 && screenRow < rows) updateRange(screenRow);
    }
}

void Terminal::markHyperlinksInUse(HyperlinkAtoms::Marks& marks) const {
    forEachStoredCell([&marks](const CharData& cell) { marks.mark(cell.payload); });
}

// ---- Progress, clipboard, notifications, inline files ----

bool Terminal::oscProgressReport(ByteSpan data) {
    const auto report = parseProgressReport(data);
    if (!report) return false;
    if (delegate_) delegate_->progressReport(*this, *report);
    return true;
}

void Terminal::oscClipboard(ByteSpan data) {
    const auto semicolon = std::find(data.begin(), data.end(), uint8_t(';'));
    if (semicolon == data.end()) return;
    const ByteSpan targetBytes(data.begin(), semicolon);
    const ByteSpan content(semicolon + 1, data.end());
    if (!isAscii(targetBytes) || !delegate_) return;
    const std::string targets = targetBytes.empty() ? "c" : std::string(textOf(targetBytes));

    if (content.size() == 1 && content[0] == '?') {
        // The host answers only when the user allowed programs to read the clipboard.
        if (auto clipboard = delegate_->clipboardRead(*this))
            sendResponse(osc() + "52;" + targets + ";" + Base64::encode(*clipboard) + st());
        return;
    }
    if (Base64::decodedSizeBound(content.size()) > maxClipboardWriteBytes + 2) {
        log("Grelmark: clipboard write too large, dropped");
        return;
    }
    if (auto bytes = Base64::decode(content)) delegate_->clipboardCopy(*this, *bytes);
}

void Terminal::oscNotify(ByteSpan data) {
    if (!delegate_ || !isValidUtf8(data)) return;
    const auto pieces = split(textOf(data), ';', true);
    if (pieces.size() <= 2 || pieces[0] != "notify") return;
    std::string body(pieces[2]);
    for (size_t i = 3; i < pieces.size(); ++i)
        body += ";" + std::string(pieces[i]);
    delegate_->notify(*this, std::string(pieces[1]), body);
}

void Terminal::oscNotificationSequence(int code, ByteSpan data) {
    constexpr size_t maxNotificationBytes = 16 * 1024;
    if (!delegate_ || data.empty() || data.size() > maxNotificationBytes || !isValidUtf8(data)) return;
    delegate_->notificationSequence(*this, code, textOf(data));
}

void Terminal::oscITermContent(ByteSpan data) {
    const std::string_view text = textOf(data);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return;
    if (text.substr(0, equals) != "File") {
        if (!delegate_) return;
        delegate_->iTermContent(*this, data);
        return;
    }
    const size_t colon = text.find(':', equals);
    if (colon == std::string_view::npos) return;
    const auto pairs = parseKeyValues(data.subspan(equals + 1, colon - equals - 1));
    const auto isInline = pairs.find("inline");
    if (pairs.empty() || isInline == pairs.end() || isInline->second != "1") {
        if (delegate_) delegate_->iTermContent(*this, data);
        return;
    }
    const auto bytes = Base64::decode(data.subspan(colon + 1));
    if (!bytes) return;
    const auto keepAspect = pairs.find("preserveAspectRatio");
    showInlinePicture(*bytes, parseDimension(pairs, "width"), parseDimension(pairs, "height"),
                      keepAspect == pairs.end() || keepAspect->second == "1");
}

} // namespace grelmark
