#include "Grelmark/View/GlSurface.h"

#include "Grelmark/View/CpuRowPainter.h"
#include "Grelmark/View/GlyphAtlas.h"
#include "Grelmark/View/TerminalView.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QSurfaceFormat>

#include <cmath>
#include <cstring>
#include <vector>

namespace grelmark {

void requestOpenGlFormat() {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    // At most one frame in flight, and no waiting for the display.
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
}

namespace {

// One quad of the frame: a solid rectangle or an atlas glyph, in device
// pixels from the top-left corner.
struct Quad {
    float x, y, w, h;
    int16_t u, v, uw, vh;
    uint32_t color; // RGBA bytes in memory order
    uint32_t mode;  // 0 solid, 1 grey glyph tinted by color, 2 colour glyph
};
static_assert(sizeof(Quad) == 32);

uint32_t rgbaBytes(uint32_t argb) {
    const uint8_t bytes[4] = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
    uint32_t out;
    std::memcpy(&out, bytes, 4);
    return out;
}

constexpr const char* vertexShader = R"(#version 330 core
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 rect;
layout(location = 2) in vec4 texRect;
layout(location = 3) in vec4 color;
layout(location = 4) in uint mode;
uniform vec2 viewport;
uniform float atlasSize;
out vec2 uv;
out vec4 tint;
flat out uint kind;
void main() {
    vec2 p = rect.xy + corner * rect.zw;
    gl_Position = vec4(p.x / viewport.x * 2.0 - 1.0, 1.0 - p.y / viewport.y * 2.0, 0.0, 1.0);
    uv = (texRect.xy + corner * texRect.zw) / atlasSize;
    tint = color;
    kind = mode;
}
)";

constexpr const char* fragmentShader = R"(#version 330 core
in vec2 uv;
in vec4 tint;
flat in uint kind;
uniform sampler2D atlas;
out vec4 fragment;
void main() {
    if (kind == 0u) {
        fragment = vec4(tint.rgb * tint.a, tint.a);
    } else if (kind == 1u) {
        float coverage = texture(atlas, uv).a * tint.a;
        fragment = vec4(tint.rgb * coverage, coverage);
    } else {
        fragment = texture(atlas, uv);
    }
}
)";

class GlSurface final : public QOpenGLWidget, public TerminalSurface, protected QOpenGLExtraFunctions {
public:
    explicit GlSurface(TerminalView& view) : QOpenGLWidget(&view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    }

    ~GlSurface() override {
        disconnect(contextConnection_);
        if (context()) {
            makeCurrent();
            releaseResources();
            doneCurrent();
        }
    }

    QWidget* widget() override { return this; }
    void rowsChanged(int, int) override { update(); }
    void everythingChanged() override {
        rows_.clear();
        update();
    }
    const char* name() const override { return "gl"; }

protected:
    void initializeGL() override {
        // A new context (the first, or after the old one was lost) starts from nothing.
        releaseResources();
        rows_.clear();
        QOpenGLContext* ctx = context();
        if (!ctx || !ctx->isValid()) return fail("no valid OpenGL context");
        const auto format = ctx->format();
        if (ctx->isOpenGLES() || format.majorVersion() < 3 ||
            (format.majorVersion() == 3 && format.minorVersion() < 3))
            return fail("OpenGL " + std::to_string(format.majorVersion()) + "." +
                        std::to_string(format.minorVersion()) + " is older than 3.3 core");
        // Context loss: free what belongs to it; a new context starts over in initializeGL.
        disconnect(contextConnection_);
        contextConnection_ = connect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            makeCurrent();
            releaseResources();
            doneCurrent();
        });
        initializeOpenGLFunctions();
        if (!buildProgram()) return;

        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        static const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
        glGenBuffers(1, &cornerBuffer_);
        glBindBuffer(GL_ARRAY_BUFFER, cornerBuffer_);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

        glGenBuffers(1, &quadBuffer_);
        glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
        const auto stride = GLsizei(sizeof(Quad));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Quad, x)));
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_SHORT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Quad, u)));
        glVertexAttribDivisor(2, 1);
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<void*>(offsetof(Quad, color)));
        glVertexAttribDivisor(3, 1);
        glEnableVertexAttribArray(4);
        glVertexAttribIPointer(4, 1, GL_UNSIGNED_INT, stride, reinterpret_cast<void*>(offsetof(Quad, mode)));
        glVertexAttribDivisor(4, 1);
        glBindVertexArray(0);

        glGenTextures(1, &atlasTexture_);
        glBindTexture(GL_TEXTURE_2D, atlasTexture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GlyphAtlas::size, GlyphAtlas::size, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        atlasFont_ = nullptr;
        ready_ = true;
    }

    void paintGL() override {
        if (!ready_) return;
        buildFrame();
        if (atlas_.full()) {
            // The atlas filled up during this frame: start it over and build
            // the frame once more; a second overflow is not chased.
            resetAtlas();
            rows_.clear();
            buildFrame();
        }
        uploadAtlas();

        const double scale = devicePixelRatioF();
        const int pw = int(std::lround(width() * scale));
        const int ph = int(std::lround(height() * scale));
        glViewport(0, 0, pw, ph);
        const uint32_t bg = view_.colors().background;
        glClearColor(float((bg >> 16) & 255) / 255.f, float((bg >> 8) & 255) / 255.f, float(bg & 255) / 255.f,
                     1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program_);
        glUniform2f(viewportLocation_, float(pw), float(ph));
        glUniform1f(atlasSizeLocation_, float(GlyphAtlas::size));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlasTexture_);
        glUniform1i(atlasLocation_, 0);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
        const auto bytes = GLsizeiptr(frame_.size() * sizeof(Quad));
        if (bytes > quadBufferBytes_) {
            glBufferData(GL_ARRAY_BUFFER, bytes * 2, nullptr, GL_STREAM_DRAW);
            quadBufferBytes_ = bytes * 2;
        } else {
            // Orphan the old storage so that the driver never waits for the last frame.
            glBufferData(GL_ARRAY_BUFFER, quadBufferBytes_, nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, frame_.data());
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(frame_.size()));
        glBindVertexArray(0);
    }

private:
    // The quads of one screen row, relative to the row's top, with what
    // they were built from.  Rows are found again after scrolling by their
    // line (object and generation, which is unique per line and change).
    struct RowEntry {
        const BufferLine* line = nullptr;
        uint64_t generation = 0;
        uint64_t style = 0;
        int cols = 0;
        BufferLine::RenderLineMode mode = BufferLine::RenderLineMode::single;
        bool used = false;
        std::vector<Quad> backgrounds;
        std::vector<Quad> glyphs;
        std::vector<Quad> decorations;
    };

    void fail(const std::string& reason) {
        ready_ = false;
        view_.fallBackToCpu(reason);
    }

    bool buildProgram() {
        auto compile = [&](GLenum type, const char* source) -> GLuint {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            GLint ok = 0;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            if (!ok) {
                char log[1024] = {};
                glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
                glDeleteShader(shader);
                fail(std::string("shader does not compile: ") + log);
                return 0;
            }
            return shader;
        };
        GLuint vs = compile(GL_VERTEX_SHADER, vertexShader);
        if (!vs) return false;
        GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentShader);
        if (!fs) {
            glDeleteShader(vs);
            return false;
        }
        program_ = glCreateProgram();
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        glLinkProgram(program_);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &ok);
        if (!ok) {
            fail("shader program does not link");
            return false;
        }
        viewportLocation_ = glGetUniformLocation(program_, "viewport");
        atlasSizeLocation_ = glGetUniformLocation(program_, "atlasSize");
        atlasLocation_ = glGetUniformLocation(program_, "atlas");
        return true;
    }

    void releaseResources() {
        if (!ready_ && !program_) return;
        if (program_) glDeleteProgram(program_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (cornerBuffer_) glDeleteBuffers(1, &cornerBuffer_);
        if (quadBuffer_) glDeleteBuffers(1, &quadBuffer_);
        if (atlasTexture_) glDeleteTextures(1, &atlasTexture_);
        program_ = vao_ = cornerBuffer_ = quadBuffer_ = atlasTexture_ = 0;
        quadBufferBytes_ = 0;
        ready_ = false;
        atlasFont_ = nullptr;
    }

    void resetAtlas() {
        atlasFont_ = &view_.font();
        atlasScale_ = devicePixelRatioF();
        atlas_.reset(atlasFont_, atlasScale_);
    }

    void uploadAtlas() {
        if (atlas_.dirtyBottom() <= atlas_.dirtyTop()) return;
        glBindTexture(GL_TEXTURE_2D, atlasTexture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const int top = atlas_.dirtyTop();
        const int rows = atlas_.dirtyBottom() - top;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, GlyphAtlas::size, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                        atlas_.image().constScanLine(top));
        atlas_.markUploaded();
    }

    Quad solid(float x, float y, float w, float h, uint32_t argb) const {
        return Quad{x, y, w, h, 0, 0, 0, 0, rgbaBytes(argb), 0};
    }

    void addGlyph(std::vector<Quad>& out, const Terminal& terminal, const ViewCell& cell, float x, float y,
                  uint32_t color) {
        auto slot = atlas_.slot(terminal, cell.code, cell.width, fontVariant(cell));
        if (!slot) return;
        out.push_back(Quad{x + float(slot->left), y, float(slot->w), float(slot->h), slot->x, slot->y,
                           slot->w, slot->h, rgbaBytes(slot->colour ? 0xffffffffu : color),
                           slot->colour ? 2u : 1u});
    }

    void buildRow(RowEntry& entry, const Terminal& terminal, const ViewRow& row, float viewWidth) {
        const float s = float(devicePixelRatioF());
        const ViewFont& font = view_.font();
        const float cw = float(font.cellWidth()) * s;
        const float h = float(font.cellHeight()) * s;
        const uint32_t native = view_.colors().background;
        entry.backgrounds.clear();
        entry.glyphs.clear();
        entry.decorations.clear();
        const int n = int(row.cells.size());
        const ViewCell* cells = row.cells.data();
        for (int i = 0; i < n;) {
            const uint32_t bg = cells[i].bg;
            int j = i + 1;
            while (j < n && cells[j].bg == bg)
                j++;
            float right = float(j) * cw;
            if (j == n) {
                if (bg == native)
                    right = std::max(right, viewWidth);
                else if (viewWidth > right)
                    entry.backgrounds.push_back(solid(right, 0, viewWidth - right, h, native));
            }
            if (bg != native || j == n)
                entry.backgrounds.push_back(solid(float(i) * cw, 0, right - float(i) * cw, h, bg));
            i = j;
        }
        for (int i = 0; i < n; i++) {
            const ViewCell& cell = cells[i];
            if (cell.code == 0 || cell.width == 0) continue;
            addGlyph(entry.glyphs, terminal, cell, float(i) * cw, 0, cell.fg);
        }
        const float t = float(font.lineThickness()) * s;
        const float underlineY = std::min(float(font.baseline() + font.underlinePosition()) * s, h - t);
        for (int i = 0; i < n;) {
            const ViewCell& cell = cells[i];
            if (cell.underline == UnderlineStyle::none) {
                i++;
                continue;
            }
            int j = i + 1;
            while (j < n && cells[j].underline == cell.underline &&
                   cells[j].underlineColor == cell.underlineColor)
                j++;
            addUnderline(entry.decorations, cell.underline, float(i) * cw, float(j) * cw, underlineY, t,
                         cell.underlineColor);
            i = j;
        }
        const float strikeY = float(font.baseline() - font.strikePosition()) * s;
        for (int i = 0; i < n; i++)
            if (cells[i].has(ViewCell::strike))
                entry.decorations.push_back(solid(float(i) * cw, strikeY, cw, t, cells[i].fg));
    }

    void addUnderline(std::vector<Quad>& out, UnderlineStyle style, float x0, float x1, float y, float t,
                      uint32_t color) {
        t = std::max(1.f, t);
        switch (style) {
        case UnderlineStyle::none: return;
        case UnderlineStyle::single: out.push_back(solid(x0, y, x1 - x0, t, color)); return;
        case UnderlineStyle::double_:
            out.push_back(solid(x0, y, x1 - x0, t, color));
            out.push_back(solid(x0, y + 2 * t, x1 - x0, t, color));
            return;
        case UnderlineStyle::dotted:
            for (float x = x0; x < x1; x += 3 * t)
                out.push_back(solid(x, y, std::min(t, x1 - x), t, color));
            return;
        case UnderlineStyle::dashed:
            for (float x = x0; x < x1; x += 4 * t)
                out.push_back(solid(x, y, std::min(2 * t, x1 - x), t, color));
            return;
        case UnderlineStyle::curly: {
            const float period = std::max(4.f * t, 8.f);
            for (float x = x0; x < x1; x += t) {
                const float phase = 2.f * 3.14159265f * (x - x0) / period;
                out.push_back(solid(x, y + std::round(t * std::sin(phase)), std::min(t, x1 - x), t, color));
            }
            return;
        }
        }
    }

    // Appends `quads` moved down to the row's place; double-size rows are
    // stretched about their band and clipped to it.
    void appendRow(const std::vector<Quad>& quads, float top, float h, BufferLine::RenderLineMode mode) {
        using Mode = BufferLine::RenderLineMode;
        if (mode == Mode::single) {
            for (Quad q : quads) {
                q.y += top;
                frame_.push_back(q);
            }
            return;
        }
        for (Quad q : quads) {
            q.x *= 2;
            q.w *= 2;
            if (mode != Mode::doubleWidth) {
                const float pivot = mode == Mode::doubledTop ? 0 : h;
                float y0 = pivot + (q.y - pivot) * 2, y1 = pivot + (q.y + q.h - pivot) * 2;
                const float c0 = std::max(y0, 0.f), c1 = std::min(y1, h);
                if (c1 <= c0) continue;
                if (q.mode != 0) {
                    // Cut the texture in proportion.
                    const float span = y1 - y0;
                    const float v0 = float(q.v) + float(q.vh) * (c0 - y0) / span;
                    const float v1 = float(q.v) + float(q.vh) * (c1 - y0) / span;
                    q.v = int16_t(std::lround(v0));
                    q.vh = int16_t(std::max(1L, std::lround(v1 - v0)));
                }
                q.y = c0;
                q.h = c1 - c0;
            }
            q.y += top;
            frame_.push_back(q);
        }
    }

    void buildFrame() {
        Terminal& terminal = view_.terminal();
        if (atlasFont_ != &view_.font() || atlasScale_ != devicePixelRatioF()) {
            resetAtlas();
            rows_.clear();
        }
        const ViewFont& font = view_.font();
        const float s = float(devicePixelRatioF());
        const float h = float(font.cellHeight()) * s;
        const float viewWidth = float(width()) * s;
        const auto [cols, rowsCount] = terminal.getDims();
        Buffer& buffer = terminal.activeBuffer();
        auto& lines = buffer.lines();
        const int yDisp = buffer.yDisp();
        const uint64_t style = view_.styleVersion();

        for (RowEntry& e : rows_)
            e.used = false;
        rowForScreen_.assign(size_t(rowsCount), -1);
        // First the rows whose line is unchanged since an entry was built
        // (wherever the row was then: scrolling moves rows), ...
        for (int r = 0; r < rowsCount; r++) {
            const int index = yDisp + r;
            if (index < 0 || index >= lines.count()) continue;
            const BufferLine& line = lines[index];
            for (size_t k = 0; k < rows_.size(); k++) {
                RowEntry& e = rows_[k];
                if (!e.used && e.line == &line && e.generation == line.generation && e.style == style &&
                    e.cols == cols) {
                    e.used = true;
                    rowForScreen_[size_t(r)] = int(k);
                    break;
                }
            }
        }
        // ... then the others, built again into entries no row claimed.
        size_t spare = 0;
        for (int r = 0; r < rowsCount; r++) {
            const int index = yDisp + r;
            if (index < 0 || index >= lines.count() || rowForScreen_[size_t(r)] >= 0) continue;
            while (spare < rows_.size() && rows_[spare].used)
                spare++;
            if (spare == rows_.size()) rows_.emplace_back();
            RowEntry& e = rows_[spare];
            const BufferLine& line = lines[index];
            buildViewRow(line, cols, view_.colors(), scratch_);
            buildRow(e, terminal, scratch_, viewWidth);
            e.line = &line;
            e.generation = line.generation;
            e.style = style;
            e.cols = cols;
            e.mode = line.renderMode;
            e.used = true;
            rowForScreen_[size_t(r)] = int(spare);
        }
        // Entries beyond what a screen needs are dropped.
        while (rows_.size() > size_t(rowsCount) && !rows_.back().used)
            rows_.pop_back();

        frame_.clear();
        // Draw order: every background, then every glyph, then decorations, then the cursor.
        for (int pass = 0; pass < 3; pass++) {
            for (int r = 0; r < rowsCount; r++) {
                const int k = rowForScreen_[size_t(r)];
                const float top = float(r) * h;
                if (k < 0) {
                    if (pass == 0) frame_.push_back(solid(0, top, viewWidth, h, view_.colors().background));
                    continue;
                }
                const RowEntry& e = rows_[size_t(k)];
                const auto& quads = pass == 0 ? e.backgrounds : pass == 1 ? e.glyphs : e.decorations;
                appendRow(quads, top, h, e.mode);
            }
        }
        addCursor(terminal, cols);
    }

    void addCursor(Terminal& terminal, int cols) {
        const CursorState cursor = view_.cursorState();
        if (!cursor.visible || cursor.row < 0 || cursor.row >= int(rowForScreen_.size())) return;
        const float s = float(devicePixelRatioF());
        const ViewFont& font = view_.font();
        const int k = rowForScreen_[size_t(cursor.row)];
        const bool doubled = k >= 0 && rows_[size_t(k)].mode != BufferLine::RenderLineMode::single;
        const float cw = float(font.cellWidth()) * s * (doubled ? 2.f : 1.f);
        const float x = float(cursor.col) * cw;
        const float y = float(cursor.row * font.cellHeight()) * s;
        const float w = cw * float(cursor.width);
        const float h = float(font.cellHeight()) * s;
        const uint32_t color = view_.colors().cursor;
        if (!cursor.focused) {
            const float t = std::max(1.f, s);
            frame_.push_back(solid(x, y, w, t, color));
            frame_.push_back(solid(x, y + h - t, w, t, color));
            frame_.push_back(solid(x, y, t, h, color));
            frame_.push_back(solid(x + w - t, y, t, h, color));
            return;
        }
        switch (cursor.style) {
        case CursorStyle::blinkBlock:
        case CursorStyle::steadyBlock: {
            frame_.push_back(solid(x, y, w, h, color));
            Buffer& buffer = terminal.activeBuffer();
            const int index = buffer.yDisp() + cursor.row;
            if (index >= 0 && index < buffer.lines().count()) {
                buildViewRow(buffer.lines()[index], cols, view_.colors(), scratch_);
                if (cursor.col < int(scratch_.cells.size())) {
                    const ViewCell& c = scratch_.cells[size_t(cursor.col)];
                    if (c.code != 0 && c.width != 0) {
                        cursorGlyph_.clear();
                        addGlyph(cursorGlyph_, terminal, c, x, y, view_.colors().background);
                        for (const Quad& q : cursorGlyph_)
                            frame_.push_back(q);
                    }
                }
            }
            return;
        }
        case CursorStyle::blinkUnderline:
        case CursorStyle::steadyUnderline: frame_.push_back(solid(x, y + h - 2 * s, w, 2 * s, color)); return;
        case CursorStyle::blinkBar:
        case CursorStyle::steadyBar: frame_.push_back(solid(x, y, 2 * s, h, color)); return;
        }
    }

    TerminalView& view_;
    QMetaObject::Connection contextConnection_;
    bool ready_ = false;
    GLuint program_ = 0, vao_ = 0, cornerBuffer_ = 0, quadBuffer_ = 0, atlasTexture_ = 0;
    GLsizeiptr quadBufferBytes_ = 0;
    GLint viewportLocation_ = -1, atlasSizeLocation_ = -1, atlasLocation_ = -1;
    GlyphAtlas atlas_;
    const ViewFont* atlasFont_ = nullptr;
    double atlasScale_ = 1;
    std::vector<RowEntry> rows_;
    std::vector<int> rowForScreen_;
    std::vector<Quad> frame_;
    std::vector<Quad> cursorGlyph_;
    ViewRow scratch_;
};

} // namespace

TerminalSurface* makeGlSurface(TerminalView& view) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal")) {
        if (view.onLog)
            view.onLog("renderer: no OpenGL on the " + QGuiApplication::platformName().toStdString() +
                       " platform, drawing with QPainter");
        return nullptr;
    }
    return new GlSurface(view);
}

} // namespace grelmark
