/*
 * Keeps a device-pixel picture of the whole terminal in picture_ and paints it onto the widget.
 * rowsChanged widens a dirty band of screen rows. paintEvent redraws that band, or every row after
 * everythingChanged, a resize or a true beginFrame. It does this through drawRows, which compares
 * what each row should show (wanted_) with what it shows (drawn_), reuses matching pixels in place
 * or from another row, and draws the rest with render::drawRow. The cursor is drawn last onto a
 * copy of its cells in strip_, so picture_ never holds the cursor. drawn_ changes only as pixels
 * are placed, because findSources relies on it.
 */
#include "Grelmark/View/CpuSurface.h"

#include "Grelmark/View/RowData.h"
#include "Grelmark/View/TerminalView.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace grelmark {

namespace {

// Fills a rectangle clamped to the picture with an opaque colour; a rectangle that is out of range
// or empty changes nothing.
void fill(render::Picture& p, int x0, int y0, int x1, int y1, render::Rgba c) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, p.width), y1 = std::min(y1, p.height);
    if (x0 >= x1) return;
    const uint8_t px[4] = {c.r, c.g, c.b, 255};
    for (int y = y0; y < y1; y++) {
        uint8_t* line = p.rgba.data() + (size_t(y) * size_t(p.width) + size_t(x0)) * 4;
        for (int x = x0; x < x1; x++, line += 4)
            std::memcpy(line, px, 4);
    }
}

} // namespace

CpuSurface::CpuSurface(TerminalView& view) : QWidget(&view), view_(view) {
    // The picture covers every pixel, so Qt need not clear the widget first, and mouse events pass
    // through to the parent view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void CpuSurface::rowsChanged(int first, int last) {
    if (first > last) return;
    // dirtyLast_ < dirtyFirst_ marks an empty band (0, -1 after each paint). In that case first
    // replaces dirtyFirst_ instead of being compared with a stale 0. For example, an empty band
    // followed by (5, 7) gives 5..7, and then (2, 3) gives 2..7.
    dirtyFirst_ = dirtyLast_ < dirtyFirst_ ? first : std::min(dirtyFirst_, first);
    dirtyLast_ = std::max(dirtyLast_, last);
    const double h = view_.font().cellHeight();
    // Widget coordinates, with floor, ceil and one extra pixel so a fractional cell height still
    // covers the rows' edges.
    update(QRect(0, int(std::floor(first * h)), width(), int(std::ceil((last - first + 1) * h)) + 1));
}

void CpuSurface::highlightsChanged() {
    // Every row is looked at; those whose highlights are the same keep their pixels.
    rowsChanged(0, view_.terminal().rows - 1);
}

void CpuSurface::everythingChanged() {
    // The next paint then discards every reusable row and redraws all of them.
    whole_ = true;
    update();
}

void CpuSurface::findSources(int first, int last) {
    const int rows = int(wanted_.size());
    for (int r = first; r <= last; r++) {
        source_[size_t(r)] = -1;
        const DrawnRow& want = wanted_[size_t(r)];
        // A row showing no line is always drawn again.
        if (!want.lineId) continue;
        if (previous_[size_t(r)] == want) {
            source_[size_t(r)] = r;
            continue;
        }
        // Scrolling moves every row by the same amount: the last move first.
        const int hint = r + lastShift_;
        // For example, after a one-line scroll, row r's content was at r + 1, so lastShift_ is 1
        // and each further row is found in one comparison instead of a scan.
        if (hint >= 0 && hint < rows && previous_[size_t(hint)] == want) {
            source_[size_t(r)] = hint;
            continue;
        }
        // Full scan: takes the first match and remembers its shift for the next rows.
        for (int s = 0; s < rows; s++) {
            if (previous_[size_t(s)] == want) {
                source_[size_t(r)] = s;
                lastShift_ = s - r;
                break;
            }
        }
    }
}

void CpuSurface::drawRows(int first, int last) {
    Terminal& terminal = view_.terminal();
    const int rows = terminal.rows;
    const int h = view_.font().metrics().cellHeight;
    last = std::min(last, rows - 1);
    if (first > last || h <= 0) return;
    // A change in the row count leaves nothing reusable.
    if (drawn_.size() != size_t(rows)) drawn_.assign(size_t(rows), DrawnRow{});
    // A snapshot taken before place() writes drawn_, so sources are judged against the picture as
    // it was before this frame's moves.
    previous_ = drawn_;
    wanted_.assign(size_t(rows), DrawnRow{});
    source_.assign(size_t(rows), -1);
    Buffer& buffer = terminal.activeBuffer();
    auto& lines = buffer.lines();
    const int yDisp = buffer.yDisp();
    const uint64_t style = view_.styleVersion();
    // Rows outside [first, last] keep an empty wanted_ and are not placed.
    for (int r = first; r <= last; r++) {
        const int index = yDisp + r;
        if (index < 0 || index >= lines.count()) continue;
        const BufferLine& line = lines[index];
        highlights_.clear();
        // The overlays are gathered here only to compute the row's digest.
        view_.addOverlays(index, highlights_);
        wanted_[size_t(r)] =
            DrawnRow{line.id(), line.generation, style, highlightDigest(highlights_), line.renderMode};
    }
    findSources(first, last);
    // Only rows wholly inside the picture move.
    const int fitting = picture_.height / h;
    for (int r = first; r <= last; r++) {
        int& s = source_[size_t(r)];
        if (s != r && (r >= fitting || s >= fitting)) s = -1;
    }

    // Moves go in an order that reads each source before it is written
    // over: from the top when all go up, from the bottom when all go down,
    // else from a copy of the picture's rows.
    bool up = false, down = false;
    for (int r = first; r <= last; r++) {
        const int s = source_[size_t(r)];
        // s > r means the content moves up, to a smaller row.
        if (s >= 0 && s != r) (s > r ? up : down) = true;
    }
    const size_t rowBytes = size_t(picture_.width) * 4 * size_t(h);
    uint8_t* const pixels = picture_.rgba.data();
    // When moves go both ways, some source could be overwritten before it is read in either order,
    // so the fitting rows are copied into moved_ and every copy reads from there.
    if (up && down) moved_.assign(pixels, pixels + size_t(std::min(rows, fitting)) * rowBytes);
    auto place = [&](int r) {
        const int s = source_[size_t(r)];
        if (s == r) return;
        if (s >= 0) {
            const uint8_t* from = (up && down ? moved_.data() : pixels) + size_t(s) * rowBytes;
            // The picture is row-major, so each screen row is one contiguous block of rowBytes.
            std::memmove(pixels + size_t(r) * rowBytes, from, rowBytes);
        } else {
            const int index = yDisp + r;
            // A redrawn row is cleared to the background first; rows past the buffer's lines stay
            // blank.
            fill(picture_, 0, r * h, picture_.width, (r + 1) * h, view_.colors().palette.background);
            if (index >= 0 && index < lines.count()) drawRow(r, lines[index]);
        }
        // Updated row by row, so drawn_ always matches the pixels placed so far.
        drawn_[size_t(r)] = wanted_[size_t(r)];
    };
    // When all moves go down, rows are placed from the bottom so each source is read before it is
    // overwritten: if row 3 takes from 2 and row 2 from 1, row 3 goes first.
    if (down && !up) {
        for (int r = last; r >= first; r--)
            place(r);
    } else {
        for (int r = first; r <= last; r++)
            place(r);
    }
}

// Builds the row's cell data with its overlays into row_ and counts the build in rowsBuilt_, then
// draws it at the row's top, stretching double-size lines.
void CpuSurface::drawRow(int r, const BufferLine& line) {
    Terminal& terminal = view_.terminal();
    ViewFont& font = view_.font();
    const ViewColors& colors = view_.colors();
    const render::CellMetrics& m = font.metrics();
    const int h = m.cellHeight;
    const int top = r * h;
    const int index = terminal.activeBuffer().yDisp() + r;
    buildRowData(font, colors, terminal, line, row_);
    view_.addOverlays(index, row_);
    rowsBuilt_++;
    if (line.renderMode == BufferLine::RenderLineMode::single) {
        render::drawRow(picture_, top, m.cellWidth, h, row_, font.builder().glyphs());
        return;
    }
    // Double-size lines: drawn at normal size, then stretched into the row.
    strip_.width = picture_.width;
    strip_.height = h;
    // Only resized: the fill that follows overwrites whatever it held.
    strip_.rgba.resize(size_t(strip_.width) * size_t(h) * 4);
    fill(strip_, 0, 0, strip_.width, h, colors.palette.background);
    render::drawRow(strip_, 0, m.cellWidth, h, row_, font.builder().glyphs());
    const bool tall = line.renderMode != BufferLine::RenderLineMode::doubleWidth;
    const int sourceTop = line.renderMode == BufferLine::RenderLineMode::doubledDown ? h / 2 : 0;
    for (int y = 0; y < h; y++) {
        const int sy = tall ? sourceTop + y / 2 : y;
        const uint8_t* src = strip_.rgba.data() + size_t(sy) * size_t(strip_.width) * 4;
        uint8_t* dst = picture_.rgba.data() + (size_t(top + y) * size_t(picture_.width)) * 4;
        for (int x = 0; x < picture_.width; x++)
            std::memcpy(dst + 4 * x, src + 4 * (x / 2), 4);
    }
}

void CpuSurface::paintEvent(QPaintEvent* event) {
    const auto started = std::chrono::steady_clock::now();
    // The destructor reports the elapsed time on every return, including the early ones when there
    // is no cursor.
    struct Timing {
        TerminalView& view;
        std::chrono::steady_clock::time_point started;
        ~Timing() { view.frameDrawn(std::chrono::steady_clock::now() - started); }
    } timing{view_, started};
    Terminal& terminal = view_.terminal();
    ViewFont& font = view_.font();
    const render::CellMetrics& m = font.metrics();
    const double scale = font.scale();
    // For example, an 800×600 widget at scale 1.5 gives a 1200×900 picture.
    const int pw = int(std::lround(width() * scale));
    const int ph = int(std::lround(height() * scale));
    if (font.builder().beginFrame()) whole_ = true;
    if (picture_.width != pw || picture_.height != ph) {
        picture_.width = pw;
        picture_.height = ph;
        picture_.rgba.assign(size_t(pw) * size_t(ph) * 4, 0);
        whole_ = true;
    }
    if (whole_) {
        fill(picture_, 0, 0, pw, ph, view_.colors().palette.background);
        drawn_.clear(); // nothing on the picture is reused
        drawRows(0, terminal.rows - 1);
        whole_ = false;
    } else if (dirtyLast_ >= dirtyFirst_) {
        drawRows(dirtyFirst_, dirtyLast_);
    }
    // The band is always emptied after a paint.
    dirtyFirst_ = 0;
    dirtyLast_ = -1;

    // QImage wraps picture_'s buffer without copying; picture_ is not changed before the drawImage
    // call below.
    QImage image(picture_.rgba.data(), pw, ph, pw * 4, QImage::Format_RGBX8888);
    image.setDevicePixelRatio(scale);
    QPainter painter(this);
    // The source rectangle is the event rectangle multiplied into device pixels.
    painter.drawImage(event->rect(), image,
                      QRectF(event->rect().x() * scale, event->rect().y() * scale,
                             event->rect().width() * scale, event->rect().height() * scale));

    // The cursor over the picture (the picture keeps the cell under it).
    const CursorState state = view_.cursorState();
    if (!state.visible) return;
    font.builder().buildCursor(terminal, view_.colors().palette, state.focused, true, cursor_);
    if (!cursor_.visible) return;
    const int top = cursor_.row * m.cellHeight;
    const int x0 = cursor_.column * m.cellWidth;
    // Extends one pixel past the cursor's cells; the strip width below clips it to the picture,
    // with a minimum of 1.
    const int x1 = x0 + cursor_.columns * m.cellWidth + 1;
    strip_.width = std::max(1, std::min(x1, pw) - x0);
    strip_.height = m.cellHeight;
    strip_.rgba.resize(size_t(strip_.width) * size_t(strip_.height) * 4);
    // Copies the picture's pixels under the cursor into the strip, so the cursor is drawn on a
    // copy.
    for (int y = 0; y < strip_.height && top + y < ph; y++)
        std::memcpy(strip_.rgba.data() + size_t(y) * size_t(strip_.width) * 4,
                    picture_.rgba.data() + (size_t(top + y) * size_t(pw) + size_t(x0)) * 4,
                    size_t(strip_.width) * 4);
    // Cursor data is in row pixels; move it to the strip's left edge.
    for (render::DecorationQuad& d : cursor_.rects)
        d.x -= float(x0);
    for (render::GlyphQuad& q : cursor_.glyphs)
        q.x -= float(x0);
    // The shape first, then the character under a block cursor on top of it.
    cursorRow_.clear();
    // Two drawRow calls are used, so the cursor's shapes are drawn below its glyphs.
    cursorRow_.decorations.assign(cursor_.rects.begin(), cursor_.rects.end());
    render::drawRow(strip_, 0, m.cellWidth, m.cellHeight, cursorRow_, font.builder().glyphs());
    cursorRow_.clear();
    cursorRow_.glyphs.assign(cursor_.glyphs.begin(), cursor_.glyphs.end());
    render::drawRow(strip_, 0, m.cellWidth, m.cellHeight, cursorRow_, font.builder().glyphs());
    QImage cell(strip_.rgba.data(), strip_.width, strip_.height, strip_.width * 4, QImage::Format_RGBX8888);
    cell.setDevicePixelRatio(scale);
    // Device-pixel coordinates are divided back by the scale for the widget's logical coordinates.
    painter.drawImage(QPointF(x0 / scale, top / scale), cell);
}

} // namespace grelmark
