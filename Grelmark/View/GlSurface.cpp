/*
 * Draws the terminal view with OpenGL 3.3 core. Each paint turns cached per-row draw data and
 * per-frame highlights into one array of 32-byte quads, grouped into batches that each share one
 * texture, and draws every batch as instanced triangle strips. Rows are cached by line identity so
 * scrolling reuses them, while glyph atlas pages are uploaded whole when new or regrown and
 * otherwise by their dirty rectangle. initializeGL builds the program and buffers for each new
 * context, and releaseResources frees them when the context goes; any failure hands the view back
 * to its QPainter path.
 */
#include "Grelmark/View/GlSurface.h"

#include "Grelmark/Render/ImageQuads.h"
#include "Grelmark/View/ImageTextures.h"
#include "Grelmark/View/RowData.h"
#include "Grelmark/View/TerminalView.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QSurfaceFormat>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace grelmark {

// Sets the process-wide default that later contexts and OpenGL widgets take; depth and stencil are
// zero since the drawing here uses only blending.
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

// Case-sensitive substring match against a fixed list of renderer names; an empty name matches
// none and so counts as hardware.
bool isSoftwareRasteriser(const std::string& renderer) {
    for (const char* software : {"llvmpipe", "softpipe", "SWR", "Software Rasterizer"})
        if (renderer.find(software) != std::string::npos) return true;
    return false;
}

// The name of the OpenGL implementation, asked once per process through a
// small offscreen context; nothing when no context can be made.  Asked
// before the first surface exists: a window that has held an OpenGL widget
// is composed through OpenGL from then on, which a software rasteriser
// pays for on every frame even after the widget gave way to QPainter.
const std::optional<std::string>& openGlRenderer() {
    // A function-local static, so the probe runs on the first call only and its answer, found or
    // not, is kept for every later call.
    static const std::optional<std::string> name = []() -> std::optional<std::string> {
        QOpenGLContext context;
        if (!context.create()) return std::nullopt;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!context.makeCurrent(&surface)) return std::nullopt;
        // glGetString may return null; that becomes an empty name rather than nothing, so a
        // context that could be made but not named still counts as usable.
        const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
        std::string renderer = text ? text : "";
        context.doneCurrent();
        return renderer;
    }();
    return name;
}

// One quad of the frame: a solid rectangle or an atlas glyph, in device
// pixels from the top-left corner; atlas rectangles in atlas pixels.
struct Quad {
    // Position and size in device pixels, then the atlas rectangle in atlas pixels as 16-bit
    // integers; this layout must match the offsets and stride set in pointAttributesAt.
    float x, y, w, h;
    int16_t u, v, uw, vh;
    uint32_t color; // RGBA bytes in memory order
    uint32_t mode;  // 0 solid, 1 grey glyph tinted by color, 2 colour glyph
};
// 16 bytes of floats, 8 of shorts and 4 each for colour and mode; the instance stride given to
// OpenGL relies on exactly this size.
static_assert(sizeof(Quad) == 32);

// Copying the bytes keeps r, g, b, a in that memory order on any byte order, which the
// unsigned-byte colour attribute reads back as a normalised vec4.
uint32_t rgbaBytes(render::Rgba c) {
    const uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
    uint32_t out;
    std::memcpy(&out, bytes, 4);
    return out;
}

// Each instance is one quad: the shared corner from (0,0) to (1,1) scales rect into device pixels,
// which map to clip space with y flipped; with an 800×600 viewport the point (400,150) lands at
// (0, 0.5).
constexpr const char* vertexShader = R"(#version 330 core
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 rect;
layout(location = 2) in vec4 texRect;
layout(location = 3) in vec4 color;
layout(location = 4) in uint mode;
uniform vec2 viewport;
uniform vec2 atlasSize;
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

// Outputs premultiplied colour to suit GL_ONE, GL_ONE_MINUS_SRC_ALPHA blending: solid quads scale
// rgb by alpha, grey glyphs use the red channel as coverage, and colour samples are taken as
// already premultiplied and only faded by the tint's alpha.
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
        float coverage = texture(atlas, uv).r * tint.a;
        fragment = vec4(tint.rgb * coverage, coverage);
    } else {
        fragment = texture(atlas, uv) * tint.a;
    }
}
)";

class GlSurface final : public QOpenGLWidget, public TerminalSurface, protected QOpenGLExtraFunctions {
public:
    // Mouse events pass through to the view, which is the widget's parent; with NoPartialUpdate
    // each paint redraws the whole area, matching the full clear in paintGL.
    explicit GlSurface(TerminalView& view) : QOpenGLWidget(&view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    }

    // The context connection is cut first so its handler cannot run on a half-destroyed surface;
    // objects are deleted with the context current because OpenGL names belong to it.
    ~GlSurface() override {
        disconnect(contextConnection_);
        if (context()) {
            makeCurrent();
            releaseResources();
            doneCurrent();
        }
    }

    QWidget* widget() override { return this; }
    // No rows are marked here: buildFrame finds changed rows itself by comparing each line's id
    // and generation with the cache.
    void rowsChanged(int, int) override { update(); }
    void highlightsChanged() override { update(); }
    uint64_t rowsBuilt() const override { return rowsBuilt_; }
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
        // The requested format is only a request: the context can still come back as OpenGL ES or
        // an older version, which the shaders' #version 330 core would not accept.
        if (ctx->isOpenGLES() || format.majorVersion() < 3 ||
            (format.majorVersion() == 3 && format.minorVersion() < 3))
            return fail("OpenGL " + std::to_string(format.majorVersion()) + "." +
                        std::to_string(format.minorVersion()) + " is older than 3.3 core");
        // Context loss: free what belongs to it; a new context starts over in initializeGL.
        disconnect(contextConnection_);
        // On context loss the handler frees this context's objects; a later context runs
        // initializeGL again and rebuilds them.
        contextConnection_ = connect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            makeCurrent();
            releaseResources();
            doneCurrent();
        });
        initializeOpenGLFunctions();
        // The probe in makeGlSurface used a separate offscreen context; this checks the renderer
        // this widget's context actually got, and only for the automatic choice, so an explicit
        // OpenGL choice keeps OpenGL even on a software rasteriser.
        if (view_.rendererChoice() == RendererChoice::automatic) {
            // A software rasteriser draws on the same cores as everything
            // else and composes the widget through another copy: QPainter
            // is faster there.
            const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            const std::string renderer = name ? name : "";
            if (isSoftwareRasteriser(renderer))
                return fail("the software rasteriser " + renderer + " is slower than QPainter");
        }
        // buildProgram reports its own failure through fail, so returning is enough here.
        if (!buildProgram()) return;
        GLint maxTexture = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
        // Atlas pages are capped at the largest texture the driver accepts, so every page fits one
        // texture; a query that yields nothing leaves the atlases' own limits.
        if (maxTexture > 0) {
            view_.font().builder().atlas(render::AtlasKind::grey).setMaxSize(maxTexture);
            view_.font().builder().atlas(render::AtlasKind::color).setMaxSize(maxTexture);
        }

        // Attribute 0 is the per-vertex corner from a static four-point strip; attributes 1 to 4
        // advance once per instance, and their pointers are set per batch in pointAttributesAt
        // because each batch starts at a different offset in quadBuffer_.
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
        for (GLuint a = 1; a <= 4; a++) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        glBindVertexArray(0);
        ready_ = true;
    }

    void paintGL() override {
        // Nothing is drawn while ready_ is false: before initializeGL succeeds and after fail or
        // releaseResources.
        if (!ready_) return;
        const auto started = std::chrono::steady_clock::now();
        // The frame is built before the upload because building can add glyphs to the atlases, and
        // those must reach their textures before the draw that uses them.
        buildFrame();
        uploadAtlases();

        // Widget sizes are logical pixels while the quads are device pixels, so a 400-wide widget
        // at ratio 1.5 gets a 600-pixel viewport.
        const double scale = devicePixelRatioF();
        const int pw = int(std::lround(width() * scale));
        const int ph = int(std::lround(height() * scale));
        glViewport(0, 0, pw, ph);
        const render::Rgba bg = view_.colors().palette.background;
        // Cleared opaque with the palette background, which shows wherever a cell has no
        // background run of its own.
        glClearColor(float(bg.r) / 255.f, float(bg.g) / 255.f, float(bg.b) / 255.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program_);
        glUniform2f(viewportLocation_, float(pw), float(ph));
        glUniform1i(atlasLocation_, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
        // Storage grows to twice the need: 1000 quads need 32000 bytes and get 64000, so later
        // frames of up to 2000 quads keep that allocation.
        const auto bytes = GLsizeiptr(frame_.size() * sizeof(Quad));
        if (bytes > quadBufferBytes_) {
            quadBufferBytes_ = bytes * 2;
            glBufferData(GL_ARRAY_BUFFER, quadBufferBytes_, nullptr, GL_STREAM_DRAW);
        } else {
            // Orphan the old storage so that the driver never waits for the last frame.
            glBufferData(GL_ARRAY_BUFFER, quadBufferBytes_, nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, frame_.data());
        // Solid batches (kind -1) bind no texture and a 1×1 size, which the shader's solid branch
        // never samples; picture batches use their own width and height, atlas pages are square,
        // and batches whose texture is missing are skipped.
        for (const Batch& batch : batches_) {
            if (batch.count == 0) continue;
            GLuint texture = 0;
            float size = 1, sizeY = 1;
            if (batch.kind == imageKind) {
                if (batch.page >= frameImages_.size()) continue;
                texture = frameImages_[batch.page].id;
                size = float(frameImages_[batch.page].width);
                sizeY = float(frameImages_[batch.page].height);
            } else if (batch.kind >= 0) {
                const auto& textures = textures_[size_t(batch.kind)];
                if (batch.page >= textures.size() || !textures[batch.page].id) continue;
                texture = textures[batch.page].id;
                size = sizeY = float(textures[batch.page].size);
            }
            glBindTexture(GL_TEXTURE_2D, texture);
            glUniform2f(atlasSizeLocation_, size, sizeY);
            // The instance attributes are pointed at the batch's first quad, so instance 0 of this
            // draw reads frame_[batch.first].
            pointAttributesAt(batch.first);
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(batch.count));
        }
        glBindVertexArray(0);
        images_.endFrame(*this);
        // The reported time covers building the frame and issuing the draws, not the GPU's work or
        // the buffer swap.
        view_.frameDrawn(std::chrono::steady_clock::now() - started);
    }

private:
    // The draw data of one screen row, with what it was built from.  Rows
    // are found again after scrolling by their line (id and generation,
    // unique per line and change) and the style version.
    struct RowEntry {
        uint64_t lineId = 0;
        uint64_t generation = 0;
        uint64_t style = 0;
        int cols = 0;
        BufferLine::RenderLineMode mode = BufferLine::RenderLineMode::single;
        // Marks an entry claimed by a screen row in the current frame, so one entry is never shown
        // on two rows.
        bool used = false;
        render::RowDrawData data;
    };
    // A run of frame_ drawn with one texture: kind -1 for solid quads, else
    // the atlas kind and page.
    struct Batch {
        // -1 solid, 0 grey page, 1 colour page, imageKind a picture; first and count index frame_.
        int kind = -1;
        size_t page = 0;
        size_t first = 0;
        size_t count = 0;
    };
    struct Texture {
        GLuint id = 0;
        // The atlas page version at upload; a different version means the page was replaced or
        // regrown and needs a full upload.
        uint32_t version = 0;
        int size = 0;
    };

    // ready_ false stops paintGL at once, and the reason goes to the view's fallBackToCpu.
    void fail(const std::string& reason) {
        ready_ = false;
        view_.fallBackToCpu(reason);
    }

    void pointAttributesAt(size_t first) {
        const auto stride = GLsizei(sizeof(Quad));
        // With a buffer bound, OpenGL takes these pointers as byte offsets into it: a batch
        // starting at quad 10 finds its colour at 10·32 + 24 = 344.
        auto at = [&](size_t offset) { return reinterpret_cast<void*>(first * sizeof(Quad) + offset); };
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Quad, x)));
        // The atlas shorts are not normalised, so they arrive as whole atlas pixels that the
        // vertex shader divides by atlasSize.
        glVertexAttribPointer(2, 4, GL_SHORT, GL_FALSE, stride, at(offsetof(Quad, u)));
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(Quad, color)));
        // The integer form keeps mode an unsigned integer for the shader's flat uint input; the
        // float form would convert it.
        glVertexAttribIPointer(4, 1, GL_UNSIGNED_INT, stride, at(offsetof(Quad, mode)));
    }

    // Compiles both shaders and links them; each failure goes through fail with the compiler log
    // or the link error, and the uniform locations are looked up once for paintGL.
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
        // Shaders may be deleted once linked; the program keeps what it needs.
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

    // Needs the owning context current. Every name is zeroed afterwards, so a second call deletes
    // nothing, and ready_ false keeps paintGL from drawing with freed objects.
    void releaseResources() {
        if (program_) glDeleteProgram(program_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (cornerBuffer_) glDeleteBuffers(1, &cornerBuffer_);
        if (quadBuffer_) glDeleteBuffers(1, &quadBuffer_);
        for (auto& textures : textures_)
            for (Texture& t : textures)
                if (t.id) glDeleteTextures(1, &t.id);
        textures_[0].clear();
        textures_[1].clear();
        images_.release(this);
        frameImages_.clear();
        program_ = vao_ = cornerBuffer_ = quadBuffer_ = 0;
        quadBufferBytes_ = 0;
        ready_ = false;
    }

    // Pages that are new or grew get a new texture; written rectangles are uploaded.
    void uploadAtlases() {
        // k 0 is the grey atlas and 1 the colour atlas; textures_ and buckets_ use the same order.
        for (int k = 0; k < 2; k++) {
            const auto kind = k == 0 ? render::AtlasKind::grey : render::AtlasKind::color;
            render::GlyphAtlas& atlas = view_.font().builder().atlas(kind);
            auto& textures = textures_[size_t(k)];
            const auto& pages = atlas.pages();
            // Pages the atlas no longer has lose their textures from the end; new pages get empty
            // entries that the loop below fills.
            while (textures.size() > pages.size()) {
                if (textures.back().id) glDeleteTextures(1, &textures.back().id);
                textures.pop_back();
            }
            textures.resize(pages.size());
            const bool grey = kind == render::AtlasKind::grey;
            for (size_t p = 0; p < pages.size(); p++) {
                const render::AtlasPage& page = pages[p];
                Texture& t = textures[p];
                // Alignment 1 because grey rows are one byte per pixel and need not be a multiple
                // of 4; the row length lets a dirty rectangle be read out of the full-width page.
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glPixelStorei(GL_UNPACK_ROW_LENGTH, page.size);
                if (!t.id || t.version != page.version) {
                    if (!t.id) glGenTextures(1, &t.id);
                    glBindTexture(GL_TEXTURE_2D, t.id);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                    glTexImage2D(GL_TEXTURE_2D, 0, grey ? GL_R8 : GL_RGBA8, page.size, page.size, 0,
                                 grey ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, page.pixels.data());
                    t.version = page.version;
                    t.size = page.size;
                    // A full upload already holds every written rectangle, so the dirty area is
                    // taken and dropped.
                    atlas.takeDirty(p);
                } else {
                    const render::AtlasDirtyRect d = atlas.takeDirty(p);
                    if (!d.empty()) {
                        glBindTexture(GL_TEXTURE_2D, t.id);
                        const size_t bpp = grey ? 1 : 4;
                        // The source starts at the rectangle's corner: on a colour page of side
                        // 1024 with the corner at (10, 20), that is (20·1024 + 10)·4 = 81960 bytes
                        // in.
                        glTexSubImage2D(GL_TEXTURE_2D, 0, d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0,
                                        grey ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                                        page.pixels.data() +
                                            (size_t(d.y0) * size_t(page.size) + size_t(d.x0)) * bpp);
                    }
                }
                // Row length goes back to zero so later uploads read tightly packed rows.
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            }
        }
    }

    static Quad solid(float x, float y, float w, float h, render::Rgba color) {
        return Quad{x, y, w, h, 0, 0, 0, 0, rgbaBytes(color), 0};
    }
    // Grey glyphs get mode 1 and colour glyphs mode 2; atlas coordinates are narrowed to 16 bits.
    static Quad glyph(const render::GlyphQuad& g) {
        return Quad{g.x,
                    g.y,
                    g.width,
                    g.height,
                    int16_t(g.atlasX),
                    int16_t(g.atlasY),
                    int16_t(g.atlasWidth),
                    int16_t(g.atlasHeight),
                    rgbaBytes(g.color),
                    g.kind == render::AtlasKind::grey ? 1u : 2u};
    }

    // Moves `q` down to its row; double-size rows are stretched about their
    // band and clipped to it (texture rectangles cut in proportion).
    bool place(Quad& q, float top, float h, BufferLine::RenderLineMode mode) const {
        using Mode = BufferLine::RenderLineMode;
        // Double-width and double-height rows both double x and width; only the double-height
        // modes also stretch vertically about a pivot, the band's top for doubledTop and its
        // bottom otherwise, keeping the part inside the band.
        if (mode != Mode::single) {
            q.x *= 2;
            q.w *= 2;
            if (mode != Mode::doubleWidth) {
                const float pivot = mode == Mode::doubledTop ? 0 : h;
                // Example: h 20, doubledBottom, a glyph at y 2 height 16 sampled from v 100 height
                // 16 gives y0 −16 and y1 16, clipped to 0..16, so the texture keeps its lower
                // half, v 108 height 8.
                const float y0 = pivot + (q.y - pivot) * 2, y1 = pivot + (q.y + q.h - pivot) * 2;
                const float c0 = std::max(y0, 0.f), c1 = std::min(y1, h);
                // A quad wholly outside the band is dropped and never reaches the frame.
                if (c1 <= c0) return false;
                if (q.mode != 0) {
                    const float span = y1 - y0;
                    const float v0 = float(q.v) + float(q.vh) * (c0 - y0) / span;
                    const float v1 = float(q.v) + float(q.vh) * (c1 - y0) / span;
                    q.v = int16_t(std::lround(v0));
                    // At least one texel row, so a thin clipped sliver still samples something.
                    q.vh = int16_t(std::max(1L, std::lround(v1 - v0)));
                }
                q.y = c0;
                q.h = c1 - c0;
            }
        }
        q.y += top;
        return true;
    }

    // Solid quads go straight into frame_ in order; the next closeBatch turns the run into one
    // batch.
    void addSolid(Quad q, float top, float h, BufferLine::RenderLineMode mode) {
        if (place(q, top, h, mode)) frame_.push_back(q);
    }
    void addGlyph(const render::GlyphQuad& g, float top, float h, BufferLine::RenderLineMode mode) {
        Quad q = glyph(g);
        if (!place(q, top, h, mode)) return;
        // Glyphs are held per atlas kind and page so that all glyphs on one texture become a
        // single batch, whichever rows they come from.
        auto& bucket = buckets_[g.kind == render::AtlasKind::grey ? 0 : 1];
        if (bucket.size() <= g.page) bucket.resize(size_t(g.page) + 1);
        bucket[g.page].push_back(q);
    }
    // A batch covers everything appended since the previous batch ended, possibly nothing; empty
    // batches are skipped at draw time.
    void closeBatch(int kind, size_t page) {
        const size_t first = batches_.empty() ? 0 : batches_.back().first + batches_.back().count;
        batches_.push_back(Batch{kind, page, first, frame_.size() - first});
    }
    // Grey pages go first, then colour pages, each non-empty page becoming one batch; page vectors
    // are cleared, not freed, so their storage serves the next frame.
    void flushBuckets() {
        for (int k = 0; k < 2; k++)
            for (size_t p = 0; p < buckets_[size_t(k)].size(); p++) {
                auto& bucket = buckets_[size_t(k)][p];
                if (bucket.empty()) continue;
                frame_.insert(frame_.end(), bucket.begin(), bucket.end());
                bucket.clear();
                closeBatch(k, p);
            }
    }

    // Picture quads of one layer range, one batch per picture.
    void addImages(const std::vector<render::ImageQuad>& quads, bool belowText, float top) {
        // Each picture is its own batch because each has its own texture.
        for (const render::ImageQuad& image : quads) {
            if ((image.layer == render::ImageLayer::belowText) != belowText) continue;
            const ImageTextures::Texture& t = images_.textureFor(*this, image);
            if (!t.id) continue;
            // An opaque white tint leaves the picture's texels unchanged in the shader's colour
            // branch; the source rectangle is rounded to whole texels.
            frame_.push_back(
                Quad{image.x, top + image.y, image.width, image.height, int16_t(std::lround(image.sourceX)),
                     int16_t(std::lround(image.sourceY)), int16_t(std::lround(image.sourceWidth)),
                     int16_t(std::lround(image.sourceHeight)), rgbaBytes({255, 255, 255, 255}), 2u});
            frameImages_.push_back(t);
            closeBatch(imageKind, frameImages_.size() - 1);
        }
    }

    void buildFrame() {
        Terminal& terminal = view_.terminal();
        ViewFont& font = view_.font();
        if (&font != rowsFont_ || font.builder().beginFrame()) {
            // A new font, or the atlases started over: every row's glyphs are stale.
            rows_.clear();
            rowsFont_ = &font;
        }
        // Rows showing placeholder cells depend on the image store as well.
        if (const uint64_t stamp = render::ImageQuadBuilder::storeStamp(terminal.kittyGraphics());
            stamp != storeStamp_) {
            rows_.clear();
            storeStamp_ = stamp;
        }
        const render::CellMetrics& m = font.metrics();
        const float cw = float(m.cellWidth);
        const float h = float(m.cellHeight);
        const auto [cols, rowsCount] = terminal.getDims();
        Buffer& buffer = terminal.activeBuffer();
        auto& lines = buffer.lines();
        const int yDisp = buffer.yDisp();
        const uint64_t style = view_.styleVersion();

        for (RowEntry& e : rows_)
            e.used = false;
        // -1 marks a screen row with no line, or not yet matched to an entry.
        rowForScreen_.assign(size_t(rowsCount), -1);
        // First the rows whose line is unchanged since an entry was built
        // (wherever the row was then: scrolling moves rows), ...
        for (int r = 0; r < rowsCount; r++) {
            const int index = yDisp + r;
            if (index < 0 || index >= lines.count()) continue;
            const BufferLine& line = lines[index];
            // A linear search over every entry; an entry matches only if line id, generation,
            // style, column count and render mode all equal what it was built from.
            for (size_t k = 0; k < rows_.size(); k++) {
                RowEntry& e = rows_[k];
                if (!e.used && e.lineId == line.id() && e.generation == line.generation && e.style == style &&
                    e.cols == cols && e.mode == line.renderMode) {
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
            // spare only moves forward, so each row to rebuild takes the next unclaimed entry,
            // reusing its data vectors before new entries are appended.
            while (spare < rows_.size() && rows_[spare].used)
                spare++;
            if (spare == rows_.size()) rows_.emplace_back();
            RowEntry& e = rows_[spare];
            const BufferLine& line = lines[index];
            buildRowData(font, view_.colors(), terminal, line, e.data);
            e.lineId = line.id();
            e.generation = line.generation;
            e.style = style;
            e.cols = cols;
            e.mode = line.renderMode;
            e.used = true;
            rowForScreen_[size_t(r)] = int(spare);
            // Counts rebuilds over the surface's life; cache hits do not count.
            rowsBuilt_++;
        }
        // Entries beyond what a screen needs are dropped.
        while (rows_.size() > size_t(rowsCount) && !rows_.back().used)
            rows_.pop_back();
        // The highlights (selection, find matches, the link under the
        // pointer) are not part of the cached rows: they change without the
        // text and cost little, so every frame takes them afresh.
        if (highlights_.size() < size_t(rowsCount)) highlights_.resize(size_t(rowsCount));
        for (int r = 0; r < rowsCount; r++) {
            highlights_[size_t(r)].clear();
            // Rows without a line get no overlays.
            if (rowForScreen_[size_t(r)] >= 0) view_.addOverlays(yDisp + r, highlights_[size_t(r)]);
        }

        // Draw order: backgrounds (the highlights over each row's own),
        // pictures below the text, glyphs (one batch per atlas page),
        // decorations, the other pictures, the cursor.
        frame_.clear();
        batches_.clear();
        frameImages_.clear();
        images_.beginFrame();
        // Each row's own backgrounds are added before its highlight backgrounds, so the highlights
        // blend over them inside the one solid batch.
        for (int r = 0; r < rowsCount; r++) {
            const int k = rowForScreen_[size_t(r)];
            if (k < 0) continue;
            const RowEntry& e = rows_[size_t(k)];
            const render::RowDrawData& lit = highlights_[size_t(r)];
            for (const auto* runs : {&e.data.backgrounds, &lit.backgrounds})
                for (const render::BackgroundRun& run : *runs)
                    addSolid(solid(float(run.column) * cw, 0, float(run.columns) * cw, h, run.color),
                             float(r) * h, h, e.mode);
        }
        // All backgrounds of the screen become a single solid batch.
        closeBatch(-1, 0);
        // Pictures below the text come after every background and before any glyph.
        for (int r = 0; r < rowsCount; r++)
            if (const int k = rowForScreen_[size_t(r)]; k >= 0 && !rows_[size_t(k)].data.images.empty())
                addImages(rows_[size_t(k)].data.images, true, float(r) * h);
        for (int r = 0; r < rowsCount; r++) {
            const int k = rowForScreen_[size_t(r)];
            if (k < 0) continue;
            const RowEntry& e = rows_[size_t(k)];
            for (const render::GlyphQuad& g : e.data.glyphs)
                addGlyph(g, float(r) * h, h, e.mode);
        }
        // All glyphs of the screen become one batch per atlas page.
        flushBuckets();
        // Decorations come after the glyphs, so they lie over the text.
        for (int r = 0; r < rowsCount; r++) {
            const int k = rowForScreen_[size_t(r)];
            if (k < 0) continue;
            const RowEntry& e = rows_[size_t(k)];
            const render::RowDrawData& lit = highlights_[size_t(r)];
            for (const auto* quads : {&e.data.decorations, &lit.decorations})
                for (const render::DecorationQuad& d : *quads)
                    addSolid(solid(d.x, d.y, d.width, d.height, d.color), float(r) * h, h, e.mode);
        }
        closeBatch(-1, 0);
        for (int r = 0; r < rowsCount; r++)
            if (const int k = rowForScreen_[size_t(r)]; k >= 0 && !rows_[size_t(k)].data.images.empty())
                addImages(rows_[size_t(k)].data.images, false, float(r) * h);
        // The cursor is built afresh each frame and never cached with the rows.
        const CursorState state = view_.cursorState();
        if (state.visible) {
            font.builder().buildCursor(terminal, view_.colors().palette, state.focused, true, cursor_);
            if (cursor_.visible) {
                // The cursor takes its row's render mode, so it stretches with a double-size line;
                // a row with no entry counts as single.
                const int k = cursor_.row < rowsCount ? rowForScreen_[size_t(cursor_.row)] : -1;
                const auto mode = k >= 0 ? rows_[size_t(k)].mode : BufferLine::RenderLineMode::single;
                const float top = float(cursor_.row) * h;
                for (const render::DecorationQuad& d : cursor_.rects)
                    addSolid(solid(d.x, d.y, d.width, d.height, d.color), top, h, mode);
                // The cursor's rectangles close as their own solid batch before its glyphs, so the
                // glyphs draw over them.
                closeBatch(-1, 0);
                for (const render::GlyphQuad& g : cursor_.glyphs)
                    addGlyph(g, top, h, mode);
                flushBuckets();
            }
        }
        // Closes whatever is left after the last batch; when nothing is, the empty batch is
        // skipped at draw time.
        closeBatch(-1, 0);
    }

    TerminalView& view_;
    QMetaObject::Connection contextConnection_;
    bool ready_ = false;
    GLuint program_ = 0, vao_ = 0, cornerBuffer_ = 0, quadBuffer_ = 0;
    // At least the largest frame seen since the last release; set to twice the need whenever it
    // grows.
    GLsizeiptr quadBufferBytes_ = 0;
    GLint viewportLocation_ = -1, atlasSizeLocation_ = -1, atlasLocation_ = -1;
    std::array<std::vector<Texture>, 2> textures_; // grey, colour pages
    // Batches of kind imageKind draw frameImages_[page].
    static constexpr int imageKind = 2;
    ImageTextures images_;
    std::vector<ImageTextures::Texture> frameImages_;
    uint64_t storeStamp_ = 0;
    // Only compared by address, to notice a font change.
    const ViewFont* rowsFont_ = nullptr;
    // Entries in no fixed order; rowForScreen_ maps each screen row to its entry for this frame.
    std::vector<RowEntry> rows_;
    std::vector<int> rowForScreen_;
    std::vector<render::RowDrawData> highlights_; // by screen row, this frame
    uint64_t rowsBuilt_ = 0;
    std::vector<Quad> frame_;
    std::vector<Batch> batches_;
    // Glyph quads waiting for flushBuckets, indexed by atlas kind, then by page.
    std::array<std::vector<std::vector<Quad>>, 2> buckets_;
    render::CursorDrawData cursor_;
};

} // namespace

TerminalSurface* makeGlSurface(TerminalView& view, std::string* declined) {
    auto decline = [&](std::string reason) -> TerminalSurface* {
        if (declined) *declined = std::move(reason);
        return nullptr;
    };
    // The offscreen and minimal platforms are declined before anything is probed.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        return decline("no OpenGL on the " + QGuiApplication::platformName().toStdString() + " platform");
    // Only the automatic choice probes the renderer, once per process and before any OpenGL widget
    // exists; an explicit choice goes straight to construction and meets its checks in
    // initializeGL.
    if (view.rendererChoice() == RendererChoice::automatic) {
        const auto& renderer = openGlRenderer();
        if (!renderer) return decline("no OpenGL context can be made");
        if (isSoftwareRasteriser(*renderer))
            return decline("the software rasteriser " + *renderer + " is slower than QPainter");
    }
    // The view becomes the widget's Qt parent, which deletes it with the view.
    return new GlSurface(view);
}

} // namespace grelmark
