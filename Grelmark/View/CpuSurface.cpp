#include "Grelmark/View/CpuSurface.h"

#include "Grelmark/View/RowData.h"
#include "Grelmark/View/TerminalView.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstring>

namespace grelmark {

namespace {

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
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void CpuSurface::rowsChanged(int first, int last) {
    if (first > last) return;
    dirtyFirst_ = dirtyLast_ < dirtyFirst_ ? first : std::min(dirtyFirst_, first);
    dirtyLast_ = std::max(dirtyLast_, last);
    const double h = view_.font().cellHeight();
    update(QRect(0, int(std::floor(first * h)), width(), int(std::ceil((last - first + 1) * h)) + 1));
}

void CpuSurface::everythingChanged() {
    whole_ = true;
    update();
}

void CpuSurface::drawRows(int first, int last) {
    Terminal& terminal = view_.terminal();
    ViewFont& font = view_.font();
    const ViewColors& colors = view_.colors();
    const render::CellMetrics& m = font.metrics();
    const int h = m.cellHeight;
    Buffer& buffer = terminal.activeBuffer();
    auto& lines = buffer.lines();
    const int yDisp = buffer.yDisp();
    for (int r = first; r <= last && r < terminal.rows; r++) {
        const int top = r * h;
        fill(picture_, 0, top, picture_.width, top + h, colors.palette.background);
        const int index = yDisp + r;
        if (index < 0 || index >= lines.count()) continue;
        const BufferLine& line = lines[index];
        buildRowData(font, colors, terminal, line, row_);
        view_.addOverlays(index, row_);
        if (line.renderMode == BufferLine::RenderLineMode::single) {
            render::drawRow(picture_, top, m.cellWidth, h, row_, font.builder().glyphs());
            continue;
        }
        // Double-size lines: drawn at normal size, then stretched into the row.
        strip_.width = picture_.width;
        strip_.height = h;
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
}

void CpuSurface::paintEvent(QPaintEvent* event) {
    const auto started = std::chrono::steady_clock::now();
    struct Timing {
        TerminalView& view;
        std::chrono::steady_clock::time_point started;
        ~Timing() { view.frameDrawn(std::chrono::steady_clock::now() - started); }
    } timing{view_, started};
    Terminal& terminal = view_.terminal();
    ViewFont& font = view_.font();
    const render::CellMetrics& m = font.metrics();
    const double scale = font.scale();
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
        drawRows(0, terminal.rows - 1);
        whole_ = false;
    } else if (dirtyLast_ >= dirtyFirst_) {
        drawRows(dirtyFirst_, dirtyLast_);
    }
    dirtyFirst_ = 0;
    dirtyLast_ = -1;

    QImage image(picture_.rgba.data(), pw, ph, pw * 4, QImage::Format_RGBX8888);
    image.setDevicePixelRatio(scale);
    QPainter painter(this);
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
    const int x1 = x0 + cursor_.columns * m.cellWidth + 1;
    strip_.width = std::max(1, std::min(x1, pw) - x0);
    strip_.height = m.cellHeight;
    strip_.rgba.resize(size_t(strip_.width) * size_t(strip_.height) * 4);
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
    cursorRow_.decorations.assign(cursor_.rects.begin(), cursor_.rects.end());
    render::drawRow(strip_, 0, m.cellWidth, m.cellHeight, cursorRow_, font.builder().glyphs());
    cursorRow_.clear();
    cursorRow_.glyphs.assign(cursor_.glyphs.begin(), cursor_.glyphs.end());
    render::drawRow(strip_, 0, m.cellWidth, m.cellHeight, cursorRow_, font.builder().glyphs());
    QImage cell(strip_.rgba.data(), strip_.width, strip_.height, strip_.width * 4, QImage::Format_RGBX8888);
    cell.setDevicePixelRatio(scale);
    painter.drawImage(QPointF(x0 / scale, top / scale), cell);
}

} // namespace grelmark
