/*
 * Converts one terminal row of cells into draw data that needs no font or cell knowledge, and
 * converts the cursor into rectangles and glyphs. buildRow walks the cells left to right. For each
 * cell it resolves the rendition through colorsOf, merges non-default backgrounds into runs, and
 * collects neighbouring cells that share a face into a pending run. flushRun shapes that run
 * through the cached shape() and places each glyph by its column. Box-drawing characters and image
 * placeholder cells end the run and take their own paths. Decorations, image quads and the
 * doubling for wide or tall lines follow the glyphs. buildCursor reuses buildRow on a one-cell
 * copy of the line to draw the character under a block cursor again.
 */
#include "Grelmark/Render/RowBuilder.h"

#include "Grelmark/Core/Screen/BufferLine.h"
#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Render/BoxDrawingRenderer.h"

#include <hb.h>

#include <algorithm>
#include <cmath>

namespace grelmark::render {

namespace {

// Keeps bits 8 to 15 of each channel, so 0xABCD becomes 0xAB; alpha is always opaque.
Rgba toRgba(const Color& c) {
    return Rgba{uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8), 255};
}

// Weighted integer average per channel, truncating: mixing 200 with 0 at 50 percent gives 100. The
// result is always opaque.
Rgba mix(Rgba a, Rgba b, int percentOfA) {
    auto m = [&](uint8_t x, uint8_t y) { return uint8_t((x * percentOfA + y * (100 - percentOfA)) / 100); };
    return Rgba{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), 255};
}

// Folds the face, then each scalar and its column, into a 64-bit xor-multiply hash. Different runs
// can share a hash, so shape() compares the stored run before reusing it.
uint64_t hashRun(uint16_t face, const char32_t* text, const uint16_t* columns, size_t n) {
    uint64_t h = 1469598103934665603ull ^ face;
    for (size_t i = 0; i < n; ++i) {
        h = (h ^ text[i]) * 1099511628211ull;
        h = (h ^ columns[i]) * 1099511628211ull;
    }
    return h;
}

// A quad that draws the whole of an atlas region at its own size, at (x, y).
GlyphQuad quadFor(const AtlasRegion& region, float x, float y) {
    GlyphQuad q;
    q.x = x;
    q.y = y;
    q.width = region.width;
    q.height = region.height;
    q.atlasX = region.x;
    q.atlasY = region.y;
    q.atlasWidth = region.width;
    q.atlasHeight = region.height;
    q.page = region.page;
    return q;
}

} // namespace

// Entries the terminal's palette supplies are taken as they are. Missing entries from 16 up get
// the xterm-style colour cube and grey ramp. Missing entries below 16 keep the default opaque
// black.
RenderPalette RenderPalette::fromTerminal(const Terminal& terminal) {
    RenderPalette p;
    const auto& colors = terminal.palette().colors();
    for (size_t i = 0; i < p.ansi.size(); ++i) {
        if (i < colors.size()) {
            p.ansi[i] = toRgba(colors[i]);
        } else if (i >= 232) {
            // The grey ramp: index 232 gives 8, each step adds 10, and index 255 gives 238.
            const uint8_t v = uint8_t(8 + 10 * (i - 232));
            p.ansi[i] = Rgba{v, v, v, 255};
        } else if (i >= 16) {
            static constexpr uint8_t steps[6] = {0, 95, 135, 175, 215, 255};
            // Six levels per channel, red changing slowest: index 196 has k = 180, so red is level
            // 5 (255), green 0 and blue 0.
            const size_t k = i - 16;
            p.ansi[i] = Rgba{steps[k / 36], steps[(k / 6) % 6], steps[k % 6], 255};
        }
    }
    p.foreground = toRgba(terminal.foregroundColor);
    p.background = toRgba(terminal.backgroundColor);
    // The cursor copies the foreground before the reverse-video swap, so it keeps the normal
    // foreground colour.
    p.cursor = p.foreground;
    // Reverse video (DECSCNM) swaps the default colours of the whole screen;
    // the cells keep theirs.
    if (terminal.reverseVideo) std::swap(p.foreground, p.background);
    return p;
}

RowBuilder::RowBuilder(const RowBuilderOptions& options)
    : options_(options), fonts_(options.font, options.scale, options.dpi, options.fontConfig),
      glyphs_(fonts_, options.atlasSize, options.maxAtlasSize), hb_(hb_buffer_create()),
      lastCell_(std::make_unique<CharData>()) {
    shaped_.reserve(maxShapedRuns);
    // The ring of cache keys starts zeroed; shape() erases a slot's key only once the cache is
    // full.
    shapedOrder_.assign(maxShapedRuns, 0);
}

RowBuilder::~RowBuilder() {
    hb_buffer_destroy(hb_);
}

bool RowBuilder::beginFrame() {
    return glyphs_.beginFrame();
}

const RowBuilder::Colors& RowBuilder::colorsOf(const CharData& attr, const RenderPalette& palette,
                                               const Terminal* terminal) {
    // Neighbouring cells usually share a rendition, so the last result is reused when the palette
    // object, its version and the rendition all match. buildRow clears lastPalette_, so this cache
    // never carries over between rows.
    if (lastPalette_ == &palette && lastPaletteVersion_ == palette.version && attr.sameRendition(*lastCell_))
        return lastColors_;
    Colors c;
    // Maps one attribute colour to a device colour. The default and inverted-default kinds pick
    // the palette's foreground or background depending on the role being resolved.
    auto resolve = [&](const AttrColor& color, bool foreground) {
        switch (color.kind) {
        case AttrColor::Kind::ansi256: return palette.ansi[color.code()];
        case AttrColor::Kind::trueColor: return Rgba{color.red, color.green, color.blue, 255};
        case AttrColor::Kind::defaultColor: return foreground ? palette.foreground : palette.background;
        case AttrColor::Kind::defaultInvertedColor:
            return foreground ? palette.background : palette.foreground;
        }
        // Reached only for a kind outside the listed ones; it falls back to the role's default.
        return foreground ? palette.foreground : palette.background;
    };
    c.fg = resolve(attr.fg, true);
    // An inverted default background only means "foreground" in the reverse
    // renditions, where the foreground is inverted too; blank cells carry it
    // with a default foreground and show the default background.
    const bool reverseDefaults = attr.fg.kind == AttrColor::Kind::defaultInvertedColor;
    // Only this branch leaves defaultBackground true, which makes buildRow emit no background run
    // for the cell.
    if (attr.bg.kind == AttrColor::Kind::defaultColor ||
        (attr.bg.kind == AttrColor::Kind::defaultInvertedColor && !reverseDefaults)) {
        c.bg = palette.background;
    } else {
        c.bg = resolve(attr.bg, false);
        c.defaultBackground = false;
    }
    // Inverse swaps after the defaults are resolved. The result always counts as a non-default
    // background, because the cell now shows a colour behind its text.
    if (has(attr.style, CharacterStyle::inverse)) {
        std::swap(c.fg, c.bg);
        c.defaultBackground = false;
    }
    // Dim is applied after inverse, halfway toward the background actually shown: a foreground of
    // 200 over a background of 0 becomes 100.
    if (has(attr.style, CharacterStyle::dim)) c.fg = mix(c.fg, c.bg, 50);
    c.invisible = has(attr.style, CharacterStyle::invisible);
    c.style = uint8_t((has(attr.style, CharacterStyle::bold) ? styleBold : 0) |
                      (has(attr.style, CharacterStyle::italic) ? styleItalic : 0));
    switch (attr.underlineStyle) {
    case UnderlineStyle::none:
        // With no explicit underline style, the plain underline flag still gives a single
        // underline.
        if (has(attr.style, CharacterStyle::underline)) c.underline = int8_t(DecorationKind::underline);
        break;
    case UnderlineStyle::single: c.underline = int8_t(DecorationKind::underline); break;
    case UnderlineStyle::double_: c.underline = int8_t(DecorationKind::doubleUnderline); break;
    case UnderlineStyle::curly: c.underline = int8_t(DecorationKind::curlyUnderline); break;
    case UnderlineStyle::dotted: c.underline = int8_t(DecorationKind::dottedUnderline); break;
    case UnderlineStyle::dashed: c.underline = int8_t(DecorationKind::dashedUnderline); break;
    }
    // Without a terminal there are no cell extras, so the underline takes the text colour.
    const std::optional<AttrColor> underlineColor =
        terminal ? terminal->cellExtras().underlineColor(attr.extras) : std::nullopt;
    // The fallback is the final fg, taken after inverse and dim.
    c.underlineColor = underlineColor ? resolve(*underlineColor, true) : c.fg;
    c.strike = has(attr.style, CharacterStyle::crossedOut);
    *lastCell_ = attr;
    lastPalette_ = &palette;
    lastPaletteVersion_ = palette.version;
    lastColors_ = c;
    return lastColors_;
}

const RowBuilder::ShapedRun& RowBuilder::shape(uint16_t faceId) {
    const size_t n = runText_.size();
    // Precondition: runText_ and runColumns_ hold one entry per scalar, so n covers both.
    const uint64_t key = hashRun(faceId, runText_.data(), runColumns_.data(), n);
    if (auto it = shaped_.find(key); it != shaped_.end()) {
        const ShapedRun& run = it->second;
        // The hash only narrows the search; face, text and columns must all match exactly.
        if (run.face == faceId && run.text.size() == n &&
            std::equal(run.text.begin(), run.text.end(), runText_.begin()) &&
            std::equal(run.columns.begin(), run.columns.end(), runColumns_.begin()))
            return run;
    }
    FontFace& face = fonts_.face(faceId);
    hb_buffer_clear_contents(hb_);
    for (size_t i = 0; i < n; ++i)
        hb_buffer_add(hb_, hb_codepoint_t(runText_[i]), runColumns_[i]);
    hb_buffer_set_content_type(hb_, HB_BUFFER_CONTENT_TYPE_UNICODE);
    // Script and language are guessed from the text; the direction is then fixed below.
    hb_buffer_guess_segment_properties(hb_);
    // Cells run left to right whatever the script.
    hb_buffer_set_direction(hb_, HB_DIRECTION_LTR);
    hb_shape(face.hbFont(), hb_, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(hb_, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(hb_, nullptr);

    ShapedRun run;
    run.face = faceId;
    run.text.assign(runText_.begin(), runText_.end());
    run.columns.assign(runColumns_.begin(), runColumns_.end());
    run.glyphs.reserve(count);
    const double scale = face.scale() / 64.0;
    uint32_t cluster = UINT32_MAX;
    double pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        // The pen restarts at each new cluster, so x is measured from the cluster's own start. For
        // example, a second glyph after a base with advance 7 sits at 7 plus its x offset, and a
        // wrong advance in one cell cannot shift the cells after it.
        if (info[i].cluster != cluster) {
            cluster = info[i].cluster;
            pen = 0;
        }
        run.glyphs.push_back(ShapedGlyph{info[i].codepoint, uint16_t(cluster),
                                         float(pen + pos[i].x_offset * scale),
                                         float(pos[i].y_offset * scale)});
        pen += pos[i].x_advance * scale;
    }

    // First in, first out: the slot of the oldest run is reused.
    uint64_t& slot = shapedOrder_[shapedNext_];
    if (shaped_.size() >= maxShapedRuns) shaped_.erase(slot);
    slot = key;
    shapedNext_ = (shapedNext_ + 1) % maxShapedRuns;
    return shaped_.insert_or_assign(key, std::move(run)).first->second;
}

void RowBuilder::flushRun(std::vector<GlyphQuad>& out) {
    // An empty or unstarted run only resets the start marker.
    if (runStart_ < 0 || runText_.empty()) {
        runStart_ = -1;
        return;
    }
    const CellMetrics& m = fonts_.metrics();
    const ShapedRun& run = shape(runFace_.face);
    int lastColumn = -1;
    float centre = 0;
    for (const ShapedGlyph& g : run.glyphs) {
        const int column = runStart_ + g.column;
        // Glyphs whose column lies past the row are dropped.
        if (column >= int(columnWidth_.size())) continue;
        // Zero-width columns are looked up as one cell wide.
        const int width = std::max<int>(columnWidth_[size_t(column)], 1);
        const GlyphEntry& entry = glyphs_.glyph(runFace_, g.glyph, width);
        // The centre is set once per column, from its first glyph. A two-cell column with
        // cellWidth 10 and advance 12 gets (20 - 12) / 2 = 4. Fitted glyphs and single cells get
        // no offset.
        if (column != lastColumn) {
            lastColumn = column;
            // A wide cluster's glyphs are centred in its cells by the first glyph's advance.
            centre = (width >= 2 && !entry.fitted && entry.advance > 0)
                         ? std::max(0.0f, (float(width * m.cellWidth) - entry.advance) / 2)
                         : 0;
        }
        // Blank and hidden glyphs are skipped only after the column's centre is set, so later
        // glyphs of the same column still use it.
        if (entry.blank || columnHidden_[size_t(column)]) continue;
        const float slotX = float(column * m.cellWidth);
        // Fitted glyphs keep unrounded positions; others are snapped to whole pixels before the
        // bearing is added. y turns the glyph's top above the baseline into a row coordinate and
        // subtracts the shaped offset, which points up.
        GlyphQuad q =
            quadFor(entry.region,
                    entry.fitted ? slotX + entry.left + g.x : std::round(slotX + centre + g.x) + entry.left,
                    float(m.baseline - entry.top) - std::round(g.y));
        q.kind = entry.kind;
        const Rgba fg = columnColor_[size_t(column)];
        // Colour glyphs are drawn as they are, so only the foreground's alpha is passed on.
        q.color = entry.kind == AtlasKind::color ? Rgba{255, 255, 255, fg.a} : fg;
        q.column = column;
        out.push_back(q);
    }
    // The run's text is cleared only here, after shaping, because shape() reads it.
    runStart_ = -1;
    runText_.clear();
    runColumns_.clear();
}

void RowBuilder::buildRow(const BufferLine& line, const RowContext& context, RowDrawData& out) {
    // Every per-row member is reset here, so a row is built from scratch within one call.
    out.clear();
    static const RenderPalette defaultPalette;
    const RenderPalette& palette = context.palette ? *context.palette : defaultPalette;
    // The palette may have been changed in place since the last row.
    lastPalette_ = nullptr;
    const int cols = line.count();
    const CellMetrics& m = fonts_.metrics();
    // flushRun reads these arrays for columns the loop has already passed, so they must hold each
    // cell's values until the row ends.
    columnColor_.resize(size_t(cols));
    columnWidth_.resize(size_t(cols));
    columnHidden_.resize(size_t(cols));
    runStart_ = -1;
    runText_.clear();
    runColumns_.clear();
    placeholders_.clear();

    BackgroundRun background{0, 0, {}};
    for (int col = 0; col < cols; ++col) {
        const CharData& cell = line[col];
        const Colors& c = colorsOf(cell, palette, context.terminal);
        const bool selected = col >= context.selectionStart && col < context.selectionEnd;
        // Backgrounds: runs of one colour, none for the default background.
        if (!c.defaultBackground || selected) {
            const Rgba bg = selected ? context.selectionBackground : c.bg;
            // A run grows only when the cell is adjacent and has the same colour. A
            // default-background cell in between breaks adjacency, so red cells at columns 2 and 4
            // make two runs.
            if (background.columns > 0 && background.column + background.columns == col &&
                background.color == bg) {
                background.columns++;
            } else {
                if (background.columns > 0) out.backgrounds.push_back(background);
                background = BackgroundRun{col, 1, bg};
            }
        }
        columnColor_[size_t(col)] =
            selected && context.hasSelectionForeground ? context.selectionForeground : c.fg;
        columnHidden_[size_t(col)] = c.invisible;
        const int width = cell.width > 0 ? cell.width : 0;
        // Widths are clamped into 0 to 2; negative widths become 0.
        columnWidth_[size_t(col)] = uint8_t(std::min(width, 2));
        // Zero-width, empty and space cells draw no glyph and end the current run, so no run spans
        // them.
        if (width == 0 || cell.code == 0 || cell.code == ' ') {
            flushRun(out.glyphs);
            continue;
        }
        const char32_t* scalars;
        size_t count;
        char32_t single;
        // Codes below firstGraphemeCode are a single scalar stored directly. Larger codes name a
        // cluster fetched from the terminal into cluster_, which stays valid for the rest of this
        // iteration.
        if (cell.code < CharData::firstGraphemeCode) {
            single = char32_t(cell.code);
            scalars = &single;
            count = 1;
        } else {
            // Without a terminal, or for an empty cluster, the cell is skipped without ending the
            // run; later cells keep their own column offsets.
            if (!context.terminal) continue;
            cluster_ = context.terminal->clusterFor(cell.code);
            if (cluster_.empty()) continue;
            scalars = cluster_.data();
            count = cluster_.size();
        }
        if (scalars[0] == KittyPlaceholder::character) {
            // A cell of a virtual placement: its picture is drawn, not the character.
            flushRun(out.glyphs);
            // The last decoded placeholder of the row is passed along, so decode can relate this
            // cell to the one before it.
            const KittyPlaceholderCell* previous = placeholders_.empty() ? nullptr : &placeholders_.back();
            if (auto p = KittyPlaceholder::decode(scalars, count, cell.fg,
                                                  context.terminal->cellExtras().underlineColor(cell.extras),
                                                  0, col, previous))
                placeholders_.push_back(*p);
            continue;
        }
        // Box-drawing characters bypass the fonts. They are drawn from generated atlas glyphs at
        // the cell's origin, always grey and tinted with the foreground, and they end the current
        // run.
        if (count == 1 && BoxDrawingRenderer::handles(scalars[0])) {
            flushRun(out.glyphs);
            if (c.invisible) continue;
            const GlyphEntry& entry = glyphs_.custom(scalars[0], std::max(width, 1));
            if (entry.blank) continue;
            GlyphQuad q = quadFor(entry.region, float(col * m.cellWidth), 0);
            q.kind = AtlasKind::grey;
            q.color = c.fg;
            q.column = col;
            out.glyphs.push_back(q);
            continue;
        }
        // The face depends on the cluster's scalars and the bold and italic bits. A change of face
        // ends the run, so each shaped run uses one font.
        const FaceChoice face = fonts_.faceFor(scalars, count, c.style);
        if (runStart_ >= 0 && !(face == runFace_)) flushRun(out.glyphs);
        if (runStart_ < 0) {
            runStart_ = col;
            runFace_ = face;
        }
        // All scalars of a cell share its column offset: in a run starting at column 5, a cell at
        // column 7 gets offset 2.
        for (size_t i = 0; i < count; ++i) {
            runText_.push_back(scalars[i]);
            runColumns_.push_back(uint16_t(col - runStart_));
        }
    }
    // The last glyph run and the last background run are still open after the loop.
    flushRun(out.glyphs);
    if (background.columns > 0) out.backgrounds.push_back(background);
    emitDecorations(line, context, out);
    images_.addSlices(line, m, out.images);
    if (!placeholders_.empty() && context.terminal) {
        if (const KittyGraphicsState* state = context.terminal->kittyGraphics())
            for (const KittyPlaceholderCell& p : placeholders_)
                images_.addPlaceholder(p, *state, m, out.images);
    }
    if (out.images.size() > 1) ImageQuadBuilder::sort(out.images);
    // The line mode is applied last, so glyphs and decorations are doubled together.
    if (line.renderMode != BufferLine::RenderLineMode::single) applyLineMode(out, uint8_t(line.renderMode));
}

void RowBuilder::applyLineMode(RowDrawData& out, uint8_t mode) const {
    const auto renderMode = BufferLine::RenderLineMode(mode);
    const float height = float(fonts_.metrics().cellHeight);
    // Double width only doubles horizontally; the other non-single modes also double vertically
    // and crop.
    const bool tall = renderMode != BufferLine::RenderLineMode::doubleWidth;
    // Double height shows the top half of twice-as-tall text on one line and
    // the bottom half on the other.
    const float shift = renderMode == BufferLine::RenderLineMode::doubledDown ? height : 0;
    // Doubles a rectangle and cuts it to the row; false when nothing is left.
    // `cutTop` and `cutBottom` are the shares of its height cut away.
    auto transform = [&](float& x, float& y, float& w, float& h, float& cutTop, float& cutBottom) {
        x *= 2, w *= 2;
        cutTop = cutBottom = 0;
        if (!tall) return true;
        // Example for the bottom half with cellHeight 20: y 4 and h 12 become full 24 and y -12,
        // so 12 pixels are cut at the top, leaving h 12 and cutTop 0.5.
        const float full = h * 2;
        y = y * 2 - shift;
        h = full;
        if (y < 0) cutTop = -y, h += y, y = 0;
        if (y + h > height) cutBottom = y + h - height, h = height - y;
        if (h <= 0) return false;
        cutTop /= full, cutBottom /= full;
        return true;
    };
    // Backgrounds cover the full row height, so only their columns are doubled.
    for (BackgroundRun& run : out.backgrounds)
        run.column *= 2, run.columns *= 2;
    size_t kept = 0;
    // Quads are compacted in place, and those cut away entirely are dropped.
    for (GlyphQuad q : out.glyphs) {
        float cutTop, cutBottom;
        if (!transform(q.x, q.y, q.width, q.height, cutTop, cutBottom)) continue;
        // Whole atlas rows: a row cut in half is kept on both sides.
        const int top = int(std::floor(cutTop * q.atlasHeight));
        const int bottom = int(std::floor(cutBottom * q.atlasHeight));
        if (q.atlasHeight - top - bottom <= 0) continue;
        // With atlasHeight 12 and cutTop 0.5, 6 rows are skipped from the top of the source
        // rectangle.
        q.atlasY = uint16_t(q.atlasY + top);
        q.atlasHeight = uint16_t(q.atlasHeight - top - bottom);
        // Columns double too, matching the doubled backgrounds.
        q.column *= 2;
        out.glyphs[kept++] = q;
    }
    out.glyphs.resize(kept);
    kept = 0;
    for (DecorationQuad d : out.decorations) {
        float cutTop, cutBottom;
        if (transform(d.x, d.y, d.width, d.height, cutTop, cutBottom)) out.decorations[kept++] = d;
    }
    out.decorations.resize(kept);
}

void RowBuilder::emitDecorations(const BufferLine& line, const RowContext& context, RowDrawData& out) {
    static const RenderPalette defaultPalette;
    const RenderPalette& palette = context.palette ? *context.palette : defaultPalette;
    const int cols = line.count();
    // Runs of one kind and colour, so that patterns continue across cells.
    int ulStart = -1, stStart = -1;
    int8_t ulKind = -1;
    Rgba ulColor, stColor;
    // The loop runs one step past the last column with no underline and no strike, so any run
    // still open closes at cols.
    for (int col = 0; col <= cols; ++col) {
        int8_t kind = -1;
        bool strike = false;
        Rgba uc, sc;
        if (col < cols) {
            const Colors& c = colorsOf(line[col], palette, context.terminal);
            kind = c.underline;
            uc = c.underlineColor;
            strike = c.strike;
            sc = c.fg;
        }
        // An underline run closes when the kind or the colour changes; the next statement can open
        // a new one in the same column.
        if (ulStart >= 0 && (kind != ulKind || !(uc == ulColor))) {
            appendDecoration(out.decorations, DecorationKind(ulKind), ulStart, col, ulColor);
            ulStart = -1;
        }
        if (kind >= 0 && ulStart < 0) ulStart = col, ulKind = kind, ulColor = uc;
        // Strike runs are tracked separately and close when strike stops or the text colour
        // changes.
        if (stStart >= 0 && (!strike || !(sc == stColor))) {
            appendDecoration(out.decorations, DecorationKind::strikethrough, stStart, col, stColor);
            stStart = -1;
        }
        if (strike && stStart < 0) stStart = col, stColor = sc;
    }
}

void RowBuilder::appendDecoration(std::vector<DecorationQuad>& out, DecorationKind kind, int col0, int col1,
                                  Rgba color) {
    const CellMetrics& m = fonts_.metrics();
    const float x0 = float(col0 * m.cellWidth), x1 = float(col1 * m.cellWidth);
    const float t = float(m.underlineThickness);
    // The pattern unit follows the display scale, rounded, and is never below 1 pixel.
    const float unit = float(std::max(1.0, std::round(options_.scale)));
    auto rect = [&](float x, float y, float w, float h) {
        if (w > 0 && h > 0) out.push_back(DecorationQuad{x, y, w, h, color, kind});
    };
    // A pattern of `on` pixels every `period`, anchored to the row so that
    // neighbouring runs line up.
    auto pattern = [&](float y, float on, float period) {
        // Starting at the multiple of period at or before x0 keeps the pattern aligned to the row.
        // For dots with d 1 and x0 15, the slot at 14 clips to zero width and is dropped, so the
        // first dot lands at 16.
        for (float x = std::floor(x0 / period) * period; x < x1; x += period) {
            const float a = std::max(x, x0), b = std::min(x + on, x1);
            rect(a, y, b - a, t);
        }
    };
    const float y = float(m.underlinePosition);
    switch (kind) {
    case DecorationKind::underline: rect(x0, y, x1 - x0, t); break;
    case DecorationKind::doubleUnderline: {
        // The second line one gap below; both move up when that leaves the cell.
        float top = y;
        const float bottom = top + 2 * t;
        // Example: with cellHeight 20, y 18 and t 1, the lower line would end at 21, so both lines
        // move up by 1, to 17 and 19.
        if (bottom + t > float(m.cellHeight)) top -= bottom + t - float(m.cellHeight);
        top = std::max(top, 0.0f);
        rect(x0, top, x1 - x0, t);
        rect(x0, top + 2 * t, x1 - x0, t);
        break;
    }
    case DecorationKind::dottedUnderline: {
        const float d = std::max(t, unit);
        pattern(y, d, 2 * d);
        break;
    }
    case DecorationKind::dashedUnderline: {
        // With t 1 and scale 1, dashes are 3 pixels on and 3 off.
        const float d = std::max(2 * t, 2 * unit) * 1.5f;
        pattern(y, d, 2 * d);
        break;
    }
    case DecorationKind::curlyUnderline: {
        // One wave per cell, its amplitude about a sixteenth of the cell height.
        const float amplitude = std::max(t, std::round(float(m.cellHeight) / 14));
        const float period = float(std::max(m.cellWidth, 4));
        float centre = y + t / 2;
        // The centre is clamped so the wave, with its thickness, stays inside the cell.
        centre = std::min(centre, float(m.cellHeight) - amplitude - t / 2);
        centre = std::max(centre, amplitude + t / 2);
        const float step = unit;
        // prev starts one step before x0, so the first segment joins the sample before it.
        float prev = centre + amplitude * std::sin(float(2 * M_PI) * (x0 - step) / period);
        for (float x = x0; x < x1; x += step) {
            const float yc = centre + amplitude * std::sin(float(2 * M_PI) * x / period);
            // Each step fills the vertical span between the previous and the current sample,
            // widened by half the thickness, so steep parts stay connected.
            const float top = std::min(prev, yc) - t / 2, bottom = std::max(prev, yc) + t / 2;
            rect(x, std::round(top), std::min(step, x1 - x), std::max(1.0f, std::round(bottom - top)));
            prev = yc;
        }
        break;
    }
    case DecorationKind::strikethrough: rect(x0, float(m.strikePosition), x1 - x0, t); break;
    case DecorationKind::overline: rect(x0, 0, x1 - x0, t); break;
    }
}

void RowBuilder::buildCursor(Terminal& terminal, const RenderPalette& palette, bool focused, bool blinkOn,
                             CursorDrawData& out) {
    out.visible = false;
    out.rects.clear();
    out.glyphs.clear();
    Buffer& buffer = terminal.activeBuffer();
    // The cursor's absolute line minus the first displayed line; a negative or too-large result
    // means the cursor is scrolled out of view.
    const int row = buffer.yBase() + buffer.y() - buffer.yDisp();
    // x is clamped to the last column, so x = cols draws at cols - 1.
    const int col = std::min(buffer.x(), terminal.cols - 1);
    if (terminal.cursorHidden || row < 0 || row >= terminal.rows || col < 0) return;
    const CursorStyle style = terminal.options.cursorStyle;
    const bool blinking = style == CursorStyle::blinkBlock || style == CursorStyle::blinkUnderline ||
                          style == CursorStyle::blinkBar;
    // Blinking styles are drawn only in the on phase; steady styles ignore blinkOn.
    if (blinking && !blinkOn) return;
    const BufferLine* line = buffer.lines().find(buffer.yBase() + buffer.y());
    // A missing line counts as one cell wide, and the character under the block is not drawn
    // again.
    const int width = line && (*line)[col].width == 2 ? 2 : 1;
    const CellMetrics& m = fonts_.metrics();
    // Cells of double-width and double-height lines are twice as wide.
    const int k = line && line->renderMode != BufferLine::RenderLineMode::single ? 2 : 1;
    const float x = float(col * m.cellWidth * k), w = float(width * m.cellWidth * k), h = float(m.cellHeight);
    // Bar and underline thickness: twice the scale, rounded, and at least 1.
    const float bar = float(std::max(1.0, std::round(2 * options_.scale)));
    out.visible = true;
    out.row = row;
    out.column = col;
    out.columns = width;
    const Rgba color = palette.cursor;
    auto rect = [&](float rx, float ry, float rw, float rh) {
        out.rects.push_back(DecorationQuad{rx, ry, rw, rh, color, DecorationKind::underline});
    };
    // Without focus every style becomes a hollow block: full-width top and bottom edges, with the
    // sides between them.
    if (!focused) {
        out.shape = CursorShape::hollowBlock;
        const float t = float(std::max(1.0, std::round(options_.scale)));
        rect(x, 0, w, t);
        rect(x, h - t, w, t);
        rect(x, t, t, h - 2 * t);
        rect(x + w - t, t, t, h - 2 * t);
        return;
    }
    switch (style) {
    case CursorStyle::blinkUnderline:
    case CursorStyle::steadyUnderline:
        out.shape = CursorShape::underline;
        rect(x, h - bar, w, bar);
        return;
    case CursorStyle::blinkBar:
    case CursorStyle::steadyBar:
        out.shape = CursorShape::bar;
        rect(x, 0, bar, h);
        return;
    // Block styles and any other value fall through to the filled block.
    default: break;
    }
    out.shape = CursorShape::block;
    rect(x, 0, w, h);
    if (!line) return;
    // The character under the block, again, in the background colour.
    if (!cursorLine_ || cursorLine_->count() != terminal.cols)
        cursorLine_ = std::make_unique<BufferLine>(terminal.cols);
    BufferLine& one = *cursorLine_;
    one.fill(CharData::Null);
    // Copying the render mode makes buildRow double the glyph the same way as the real row.
    one.renderMode = line->renderMode;
    one.set(col, (*line)[col]);
    if (width == 2 && col + 1 < terminal.cols) one.set(col + 1, (*line)[col + 1]);
    RowContext context{&palette, &terminal};
    // buildRow resets the colour cache and overwrites cursorRow_; only its glyphs are used.
    buildRow(one, context, cursorRow_);
    for (GlyphQuad q : cursorRow_.glyphs) {
        // Grey glyphs take the palette background so they show against the block; colour glyphs
        // keep their own pixels.
        if (q.kind == AtlasKind::grey) q.color = palette.background;
        out.glyphs.push_back(q);
    }
}

} // namespace grelmark::render
