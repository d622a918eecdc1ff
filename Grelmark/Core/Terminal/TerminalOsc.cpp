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

void Terminal::oscSetPaletteColors(ByteSpan data) {
    const auto pieces = split(textOf(data), ';', true);
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        const auto index = parseIndex(pieces[i]);
        if (!index || *index > 255) return;
        const std::string_view spec = pieces[i + 1];
        if (spec == "?") {
            sendResponse(osc() + "4;" + std::to_string(*index) + ";" +
                         palette_.colors()[size_t(*index)].formatAsXcolor() + st());
        } else if (auto color = Color::parseColor(spec)) {
            palette_.set(int(*index), *color);
            if (delegate_) delegate_->colorChanged(*this, *index);
        }
    }
}

void Terminal::oscResetPaletteColors(ByteSpan data) {
    if (data.empty()) {
        palette_.resetAll();
        if (delegate_) delegate_->colorChanged(*this, std::nullopt);
        return;
    }
    if (!isAscii(data)) return;
    for (std::string_view piece : split(textOf(data), ';', false)) {
        // A piece that is not a number resets entry 0.
        const int index = parseIndex(piece).value_or(0);
        if (!palette_.reset(index)) continue;
        if (delegate_) delegate_->colorChanged(*this, index);
    }
}

void Terminal::oscDynamicColors(int64_t code, ByteSpan data) {
    const auto pieces = split(textOf(data), ';', false);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const int64_t target = code + int64_t(i);
        if (target > 12) return;
        const std::string_view piece = pieces[i];
        if (piece.starts_with('?')) {
            const auto [foreground, background] =
                delegate_ ? delegate_->getColors(*this) : std::pair{foregroundColor, backgroundColor};
            const Color color = target == 10   ? foreground
                                : target == 11 ? background
                                               : cursorColor.value_or(foreground);
            sendResponse(osc() + std::to_string(target) + ";" + color.formatAsXcolor() + st());
        } else if (auto color = Color::parseColor(piece)) {
            if (target == 10) palette_.saveBeforeChange(Palette::Dynamic::foreground, foregroundColor);
            if (target == 11) palette_.saveBeforeChange(Palette::Dynamic::background, backgroundColor);
            applyDynamicColor(target, *color);
        }
    }
}

void Terminal::oscResetDynamicColor(int64_t code) {
    if (code == 112) {
        if (delegate_) delegate_->setCursorColor(*this, std::nullopt);
        return;
    }
    const auto saved =
        palette_.takeSaved(code == 110 ? Palette::Dynamic::foreground : Palette::Dynamic::background);
    if (saved) applyDynamicColor(code - 100, *saved);
}

void Terminal::applyDynamicColor(int64_t code, const Color& color) {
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

    // Cells of one run mostly share their extras: the last lookup is kept.
    ExtrasCode lastFrom = 0;
    ExtrasCode lastTo = cellExtras_.withLink(0, *atom);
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
        for (int col = first; col <= end; ++col) {
            const ExtrasCode from = cells[col].extras;
            if (from != lastFrom) {
                lastFrom = from;
                lastTo = cellExtras_.withLink(from, *atom);
            }
            cells[col].extras = lastTo;
        }
        line.touch();
        const int screenRow = int(row) - buf.yDisp();
        if (screenRow >= 0 && screenRow < rows) updateRange(screenRow);
    }
}

void Terminal::markHyperlinksInUse(HyperlinkAtoms::Marks& marks) const {
    // Links are held through the extras cells carry.
    CellExtras::Marks extras;
    markExtrasInUse(extras);
    for (size_t code = 1; code <= CellExtras::capacity; ++code) {
        if (extras.marked(ExtrasCode(code))) marks.mark(cellExtras_.link(ExtrasCode(code)));
    }
}

void Terminal::markExtrasInUse(CellExtras::Marks& marks) const {
    forEachStoredCell([&marks](const CharData& cell) { marks.mark(cell.extras); });
    marks.mark(pen.extras);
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

void Terminal::oscITermContent(ByteSpan data) {
    const std::string_view text = textOf(data);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || !delegate_) return;
    if (text.substr(0, equals) != "File") {
        delegate_->iTermContent(*this, data);
        return;
    }
    const size_t colon = text.find(':', equals);
    if (colon == std::string_view::npos) return;
    const auto pairs = parseKeyValues(data.subspan(equals + 1, colon - equals - 1));
    const auto isInline = pairs.find("inline");
    if (pairs.empty() || isInline == pairs.end() || isInline->second != "1") {
        delegate_->iTermContent(*this, data);
        return;
    }
    const auto bytes = Base64::decode(data.subspan(colon + 1));
    if (!bytes) return;
    const auto keepAspect = pairs.find("preserveAspectRatio");
    delegate_->createImage(*this, *bytes, parseDimension(pairs, "width"), parseDimension(pairs, "height"),
                           keepAspect == pairs.end() || keepAspect->second == "1");
}

} // namespace grelmark
