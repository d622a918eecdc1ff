/*
 * Draws terminal glyphs straight into a one-byte-per-pixel coverage buffer for a single cell,
 * rather than taking them from a font: box-drawing lines, block elements, Braille, powerline
 * separators, sextants and smooth mosaic wedges. draw checks the code point and the buffer, then
 * dispatches by range to one drawer. Every drawer paints through Canvas, where box fills
 * rectangles and cover antialiases shapes given as point tests by 4 x 4 supersampling. Both only
 * ever raise a pixel's value, so overlapping strokes merge instead of erasing each other.
 * lightThicknessFor derives a light stroke width from the cell and the font; heavyThickness and
 * Bands turn that width into the pixel edges where box-drawing arms meet.
 */
#include "Grelmark/Render/BoxDrawingRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace grelmark::render {

namespace {

// The arms table stores these numbers: 0 for no arm, 1 light, 2 heavy, 3 double.
enum Weight : uint8_t { none = 0, light = 1, heavy = 2, dbl = 3 };

// Arms of U+2500-U+257F as up, right, down, left; 0xff: not an arms character.
struct Arms {
    uint8_t up, right, down, left;
};
// Only up is tested against 0xff (in draw); the other arms of this marker are never read.
constexpr Arms noArms{0xff, 0, 0, 0};

// Every entry starts as noArms, so the code points left out here (dashes, rounded corners,
// diagonals) fall through to the switch in draw. Example: 0x250C gets light right and down arms.
constexpr std::array<Arms, 128> makeArmsTable() {
    std::array<Arms, 128> t{};
    for (auto& a : t)
        a = noArms;
    // Indexes by cp - 0x2500, so only 0x2500-0x257F fit in the 128 entries.
    auto set = [&](int cp, uint8_t u, uint8_t r, uint8_t d, uint8_t l) { t[cp - 0x2500] = {u, r, d, l}; };
    set(0x2500, 0, 1, 0, 1), set(0x2501, 0, 2, 0, 2), set(0x2502, 1, 0, 1, 0), set(0x2503, 2, 0, 2, 0);
    set(0x250C, 0, 1, 1, 0), set(0x250D, 0, 2, 1, 0), set(0x250E, 0, 1, 2, 0), set(0x250F, 0, 2, 2, 0);
    set(0x2510, 0, 0, 1, 1), set(0x2511, 0, 0, 1, 2), set(0x2512, 0, 0, 2, 1), set(0x2513, 0, 0, 2, 2);
    set(0x2514, 1, 1, 0, 0), set(0x2515, 1, 2, 0, 0), set(0x2516, 2, 1, 0, 0), set(0x2517, 2, 2, 0, 0);
    set(0x2518, 1, 0, 0, 1), set(0x2519, 1, 0, 0, 2), set(0x251A, 2, 0, 0, 1), set(0x251B, 2, 0, 0, 2);
    set(0x251C, 1, 1, 1, 0), set(0x251D, 1, 2, 1, 0), set(0x251E, 2, 1, 1, 0), set(0x251F, 1, 1, 2, 0);
    set(0x2520, 2, 1, 2, 0), set(0x2521, 2, 2, 1, 0), set(0x2522, 1, 2, 2, 0), set(0x2523, 2, 2, 2, 0);
    set(0x2524, 1, 0, 1, 1), set(0x2525, 1, 0, 1, 2), set(0x2526, 2, 0, 1, 1), set(0x2527, 1, 0, 2, 1);
    set(0x2528, 2, 0, 2, 1), set(0x2529, 2, 0, 1, 2), set(0x252A, 1, 0, 2, 2), set(0x252B, 2, 0, 2, 2);
    set(0x252C, 0, 1, 1, 1), set(0x252D, 0, 1, 1, 2), set(0x252E, 0, 2, 1, 1), set(0x252F, 0, 2, 1, 2);
    set(0x2530, 0, 1, 2, 1), set(0x2531, 0, 1, 2, 2), set(0x2532, 0, 2, 2, 1), set(0x2533, 0, 2, 2, 2);
    set(0x2534, 1, 1, 0, 1), set(0x2535, 1, 1, 0, 2), set(0x2536, 1, 2, 0, 1), set(0x2537, 1, 2, 0, 2);
    set(0x2538, 2, 1, 0, 1), set(0x2539, 2, 1, 0, 2), set(0x253A, 2, 2, 0, 1), set(0x253B, 2, 2, 0, 2);
    set(0x253C, 1, 1, 1, 1), set(0x253D, 1, 1, 1, 2), set(0x253E, 1, 2, 1, 1), set(0x253F, 1, 2, 1, 2);
    set(0x2540, 2, 1, 1, 1), set(0x2541, 1, 1, 2, 1), set(0x2542, 2, 1, 2, 1), set(0x2543, 2, 1, 1, 2);
    set(0x2544, 2, 2, 1, 1), set(0x2545, 1, 1, 2, 2), set(0x2546, 1, 2, 2, 1), set(0x2547, 2, 2, 1, 2);
    set(0x2548, 1, 2, 2, 2), set(0x2549, 2, 1, 2, 2), set(0x254A, 2, 2, 2, 1), set(0x254B, 2, 2, 2, 2);
    set(0x2550, 0, 3, 0, 3), set(0x2551, 3, 0, 3, 0), set(0x2552, 0, 3, 1, 0), set(0x2553, 0, 1, 3, 0);
    set(0x2554, 0, 3, 3, 0), set(0x2555, 0, 0, 1, 3), set(0x2556, 0, 0, 3, 1), set(0x2557, 0, 0, 3, 3);
    set(0x2558, 1, 3, 0, 0), set(0x2559, 3, 1, 0, 0), set(0x255A, 3, 3, 0, 0), set(0x255B, 1, 0, 0, 3);
    set(0x255C, 3, 0, 0, 1), set(0x255D, 3, 0, 0, 3), set(0x255E, 1, 3, 1, 0), set(0x255F, 3, 1, 3, 0);
    set(0x2560, 3, 3, 3, 0), set(0x2561, 1, 0, 1, 3), set(0x2562, 3, 0, 3, 1), set(0x2563, 3, 0, 3, 3);
    set(0x2564, 0, 3, 1, 3), set(0x2565, 0, 1, 3, 1), set(0x2566, 0, 3, 3, 3), set(0x2567, 1, 3, 0, 3);
    set(0x2568, 3, 1, 0, 1), set(0x2569, 3, 3, 0, 3), set(0x256A, 1, 3, 1, 3), set(0x256B, 3, 1, 3, 1);
    set(0x256C, 3, 3, 3, 3);
    set(0x2574, 0, 0, 0, 1), set(0x2575, 1, 0, 0, 0), set(0x2576, 0, 1, 0, 0), set(0x2577, 0, 0, 1, 0);
    set(0x2578, 0, 0, 0, 2), set(0x2579, 2, 0, 0, 0), set(0x257A, 0, 2, 0, 0), set(0x257B, 0, 0, 2, 0);
    set(0x257C, 0, 2, 0, 1), set(0x257D, 1, 0, 2, 0), set(0x257E, 0, 1, 0, 2), set(0x257F, 2, 0, 1, 0);
    return t;
}
constexpr std::array<Arms, 128> armsTable = makeArmsTable();

// Block elements U+2580-U+259F: rectangles in eighths of the cell (x0, x1,
// y0, y1 from the top) and a coverage level.
struct BlockRect {
    // x and y ranges are half-open in eighths; alpha is the coverage written, e.g. 0x2584 fills
    // rows 4-8 of 8 at full.
    uint8_t x0, x1, y0, y1, alpha;
};
struct BlockElement {
    // How many of the three rects are used; quadrant characters need up to three.
    uint8_t count;
    BlockRect rects[3];
};
// Shades cover the whole cell at about a quarter, a half and three quarters of full coverage.
constexpr uint8_t full = 255, darkShade = 191, mediumShade = 128, lightShade = 64;
constexpr BlockElement blockElements[32] = {
    {1, {{0, 8, 0, 4, full}}},                                         // 2580
    {1, {{0, 8, 7, 8, full}}},                                         // 2581
    {1, {{0, 8, 6, 8, full}}},                                         // 2582
    {1, {{0, 8, 5, 8, full}}},                                         // 2583
    {1, {{0, 8, 4, 8, full}}},                                         // 2584
    {1, {{0, 8, 3, 8, full}}},                                         // 2585
    {1, {{0, 8, 2, 8, full}}},                                         // 2586
    {1, {{0, 8, 1, 8, full}}},                                         // 2587
    {1, {{0, 8, 0, 8, full}}},                                         // 2588
    {1, {{0, 7, 0, 8, full}}},                                         // 2589
    {1, {{0, 6, 0, 8, full}}},                                         // 258A
    {1, {{0, 5, 0, 8, full}}},                                         // 258B
    {1, {{0, 4, 0, 8, full}}},                                         // 258C
    {1, {{0, 3, 0, 8, full}}},                                         // 258D
    {1, {{0, 2, 0, 8, full}}},                                         // 258E
    {1, {{0, 1, 0, 8, full}}},                                         // 258F
    {1, {{4, 8, 0, 8, full}}},                                         // 2590
    {1, {{0, 8, 0, 8, lightShade}}},                                   // 2591
    {1, {{0, 8, 0, 8, mediumShade}}},                                  // 2592
    {1, {{0, 8, 0, 8, darkShade}}},                                    // 2593
    {1, {{0, 8, 0, 1, full}}},                                         // 2594
    {1, {{7, 8, 0, 8, full}}},                                         // 2595
    {1, {{0, 4, 4, 8, full}}},                                         // 2596
    {1, {{4, 8, 4, 8, full}}},                                         // 2597
    {1, {{0, 4, 0, 4, full}}},                                         // 2598
    {3, {{0, 4, 0, 4, full}, {0, 4, 4, 8, full}, {4, 8, 4, 8, full}}}, // 2599
    {2, {{0, 4, 0, 4, full}, {4, 8, 4, 8, full}}},                     // 259A
    {3, {{0, 4, 0, 4, full}, {4, 8, 0, 4, full}, {0, 4, 4, 8, full}}}, // 259B
    {3, {{0, 4, 0, 4, full}, {4, 8, 0, 4, full}, {4, 8, 4, 8, full}}}, // 259C
    {1, {{4, 8, 0, 4, full}}},                                         // 259D
    {2, {{4, 8, 0, 4, full}, {0, 4, 4, 8, full}}},                     // 259E
    {3, {{4, 8, 0, 4, full}, {0, 4, 4, 8, full}, {4, 8, 4, 8, full}}}, // 259F
};

// One cell's pixels, origin top-left, y down.
struct Canvas {
    // Row-major: row y begins at pixels + y * stride. draw rejects any stride smaller than the
    // width.
    uint8_t* pixels;
    int W, H, stride;

    // Fills [x1, x2) x [y1, y2), clamped.
    void box(int x1, int y1, int x2, int y2, uint8_t value = 255) const {
        // Clamping lets callers pass edges outside the cell (e.g. w - L on a narrow cell); an
        // empty range draws nothing.
        x1 = std::max(x1, 0), y1 = std::max(y1, 0), x2 = std::min(x2, W), y2 = std::min(y2, H);
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x)
                pixels[y * stride + x] = std::max(pixels[y * stride + x], value);
    }
    // The stroke's t pixels start at y (or x) and extend down (or right); the caller centres it.
    void hline(int x1, int x2, int y, int t) const { box(x1, y, x2, y + t); }
    void vline(int y1, int y2, int x, int t) const { box(x, y1, x + t, y2); }

    // Antialiased shapes: `inside(x, y)` in pixel space is sampled 4 x 4
    // times per pixel within the bounding box [bx0, bx1) x [by0, by1).
    template <typename Inside>
    void cover(double bx0, double by0, double bx1, double by1, Inside inside) const {
        // Only pixels inside both the bounding box and the cell are sampled.
        const int x0 = std::max(int(std::floor(bx0)), 0), y0 = std::max(int(std::floor(by0)), 0);
        const int x1 = std::min(int(std::ceil(bx1)), W), y1 = std::min(int(std::ceil(by1)), H);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
                if (hits) {
                    // Each hit adds 16: 8 of 16 hits give 128, and all 16 give 256, clamped to
                    // 255.
                    uint8_t v = uint8_t(std::min(255, hits * 16));
                    pixels[y * stride + x] = std::max(pixels[y * stride + x], v);
                }
            }
    }
    void cover(auto inside) const { cover(0, 0, W, H, inside); }
};

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // t is where p projects onto the segment, clamped to its ends, so points beyond an end measure
    // to that endpoint and strokes get round caps. A zero-length segment measures to a.
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = ax + t * dx - px, ey = ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// Inside the triangle a, b, c (either winding).
bool inTriangle(double px, double py, double ax, double ay, double bx, double by, double cx, double cy) {
    auto side = [](double x1, double y1, double x2, double y2, double x3, double y3) {
        // The sign tells on which side of the line through the second and third points the first
        // point lies.
        return (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3);
    };
    const double d1 = side(px, py, ax, ay, bx, by), d2 = side(px, py, bx, by, cx, cy),
                 d3 = side(px, py, cx, cy, ax, ay);
    const bool negative = d1 < 0 || d2 < 0 || d3<0, positive = d1> 0 || d2 > 0 || d3 > 0;
    // Points on an edge give a zero and count as inside.
    return !(negative && positive);
}

// Pixel edges of strokes centred in the cell: [m, o) light horizontal, [h, hb) heavy horizontal,
// [w, M) light vertical, [u, ub) heavy vertical. Example W = 10, H = 20, L = 1 (T = 3): m = 9, o =
// 10, h = 8, hb = 11, w = 4, M = 5, u = 3, ub = 6.
struct Bands {
    int L, W, H;
    int m, o, h, hb, w, M, u, ub;
    Bands(int light, int width, int height) : L(light), W(width), H(height) {
        const int T = BoxDrawingRenderer::heavyThickness(L);
        // The max and min calls keep each band inside a cell that is smaller than the stroke.
        m = std::max(H - L, 0) / 2, o = std::min(m + L, H);
        h = std::max(H - T, 0) / 2, hb = std::min(h + T, H);
        w = std::max(W - L, 0) / 2, M = std::min(w + L, W);
        u = std::max(W - T, 0) / 2, ub = std::min(u + T, W);
    }
    // Double strokes: the upper and lower horizontal, the left and right vertical.
    int upperTop() const { return std::max(m - L, 0); }
    int lowerBottom() const { return std::min(o + L, H); }
    int leftLeft() const { return std::max(w - L, 0); }
    int rightRight() const { return std::min(M + L, W); }
};

// Each arm is one rectangle (two for double arms) running from its cell edge toward the centre. R,
// Q, X and Y decide how far into the centre each arm reaches, so that joins leave no notch and no
// stub sticking past the crossing line.
void drawArms(const Canvas& c, const Bands& b, Arms a) {
    const int W = b.W, H = b.H;
    const bool anyHorizontal = a.left || a.right, anyVertical = a.up || a.down;
    // Where the vertical arms stop: R the bottom of the up arm, Q the top of the down arm.
    int R, Q;
    // A heavy horizontal arm makes the vertical arms run to the far edge of the heavy band,
    // covering it.
    if (a.left == heavy || a.right == heavy) {
        R = b.hb, Q = b.h;
    } else if (a.left != a.right || a.up == a.down) {
        R = b.o, Q = b.m;
        if (a.left == dbl || a.right == dbl) R = b.lowerBottom(), Q = b.upperTop();
    } else if (!anyHorizontal) {
        R = b.o, Q = b.m;
    } else {
        // Equal, present left and right arms with differing vertical arms (e.g. 0x252C): the
        // horizontal line already fills the centre, so the vertical arm stops at its edge.
        R = b.m, Q = b.o;
    }
    // Where the horizontal arms stop: X the right end of the left arm, Y the left end of the right arm.
    int X, Y;
    if (a.up == heavy || a.down == heavy) {
        X = b.ub, Y = b.u;
    } else if (a.up == a.down && a.left != a.right) {
        if (!anyVertical)
            X = b.M, Y = b.w;
        else
            X = b.w, Y = b.M;
    } else {
        // A double vertical makes the horizontal arms extend across both vertical strokes.
        X = b.M, Y = b.w;
        if (a.up == dbl || a.down == dbl) X = b.rightRight(), Y = b.leftLeft();
    }

    switch (a.up) {
    case light: c.box(b.w, 0, b.M, R); break;
    case heavy: c.box(b.u, 0, b.ub, R); break;
    // The two up strokes are [leftLeft, w) and [M, rightRight). A stroke on the side of a double
    // horizontal arm stops at m, the upper horizontal stroke, to form the inner corner; the other
    // stroke runs to R.
    case dbl:
        c.box(b.leftLeft(), 0, b.w, a.left == dbl ? b.m : R);
        c.box(b.M, 0, b.rightRight(), a.right == dbl ? b.m : R);
        break;
    default: break;
    }
    switch (a.right) {
    case light: c.box(Y, b.m, W, b.o); break;
    case heavy: c.box(Y, b.h, W, b.hb); break;
    // For 0x255A the upper stroke starts at M, meeting the inner up stroke, while the lower stroke
    // starts at Y = leftLeft and meets the outer up stroke, which reaches lowerBottom.
    case dbl:
        c.box(a.up == dbl ? b.M : Y, b.upperTop(), W, b.m);
        c.box(a.down == dbl ? b.M : Y, b.o, W, b.lowerBottom());
        break;
    default: break;
    }
    switch (a.down) {
    case light: c.box(b.w, Q, b.M, H); break;
    case heavy: c.box(b.u, Q, b.ub, H); break;
    case dbl:
        c.box(b.leftLeft(), a.left == dbl ? b.o : Q, b.w, H);
        c.box(b.M, a.right == dbl ? b.o : Q, b.rightRight(), H);
        break;
    default: break;
    }
    switch (a.left) {
    case light: c.box(0, b.m, X, b.o); break;
    case heavy: c.box(0, b.h, X, b.hb); break;
    case dbl:
        c.box(0, b.upperTop(), a.up == dbl ? b.w : X, b.m);
        c.box(0, b.o, a.down == dbl ? b.w : X, b.lowerBottom());
        break;
    default: break;
    }
}

// n dashes with gap g along one axis, thickness t, centred on the other.
void drawDashes(const Canvas& c, bool horizontal, int n, int t, int g, int baseThickness) {
    // A is the length along the dash axis.
    const int A = horizontal ? c.W : c.H;
    // With fewer than two pixels per dash, a solid line of the base thickness is drawn instead of
    // dashes.
    if (A < 2 * n) {
        const int tt = std::max(1, baseThickness);
        if (horizontal)
            c.hline(0, c.W, std::max(c.H - tt, 0) / 2, tt);
        else
            c.vline(0, c.H, std::max(c.W - tt, 0) / 2, tt);
        return;
    }
    // The n gaps take n * g pixels and the rest is shared among the dashes. Example A = 10, n = 3,
    // g = 1: total 7, d = 2, extra 1, giving lengths 3, 2 and 2.
    const int total = A - n * g;
    const int d = total / n, extra = total % n;
    // Horizontal dashes start half a gap in, so the pattern has part of a gap at each side of the
    // cell. Vertical dashes start at the top, and the whole last gap falls at the bottom.
    int pos = horizontal ? g / 2 : 0;
    for (int i = 0; i < n; ++i) {
        // Leftover pixels go one each to the first dashes.
        const int len = d + (i < extra ? 1 : 0);
        if (horizontal)
            c.hline(pos, pos + len, std::max(c.H - t, 0) / 2, t);
        else
            c.vline(pos, pos + len, std::max(c.W - t, 0) / 2, t);
        pos += len + g;
    }
}

// Rounded corners: straight parts plus a ring quadrant, antialiased.
void drawArc(const Canvas& c, char32_t cp, int L) {
    const int W = c.W, H = c.H, T = std::max(L, 1);
    const double half = T / 2.0;
    const int ly = std::max(H - T, 0) / 2, lx = std::max(W - T, 0) / 2;
    const double cy = ly + half, cx = lx + half;
    const double minSide = std::min(W, H);
    // The radius is at most 30% of the shorter side, and small enough that the ring's outer edge
    // stays within half the cell. Example W = 10, H = 20, L = 1: half = 0.5, lx = 4, ly = 9, cx =
    // 4.5, cy = 9.5, r = min(3, 4.5) = 3.
    const double r = std::min(0.3 * minSide, std::max(0.5 * minSide - half, 0.0));
    // 0x256D and 0x256E have a down arm; 0x256D and 0x2570 have a right arm.
    const bool down = cp == 0x256D || cp == 0x256E, right = cp == 0x256D || cp == 0x2570;
    // The ring's centre sits r away from the stroke centre toward both arms, so its quadrant bends
    // from one arm into the other. With the example, 0x256D gets (7.5, 12.5).
    const double ox = right ? cx + r : cx - r, oy = down ? cy + r : cy - r;
    // The straight parts run from the cell edge to where the ring begins. Rounding with floor and
    // ceil makes them overlap the ring by up to a pixel instead of leaving a gap.
    if (down)
        c.box(lx, int(std::floor(cy + r)), lx + T, H);
    else
        c.box(lx, 0, lx + T, int(std::ceil(cy - r)));
    if (right)
        c.box(int(std::floor(cx + r)), ly, W, ly + T);
    else
        c.box(0, ly, int(std::ceil(cx - r)), ly + T);
    // inner is held at 0, so a stroke thicker than the radius fills a solid quarter disc.
    const double outer = r + half, inner = std::max(r - half, 0.0);
    if (outer <= 0) return;
    // The box is padded by a pixel beyond the outer radius; cover clips it to the cell.
    c.cover(ox - outer - 1, oy - outer - 1, ox + outer + 1, oy + outer + 1, [&](double x, double y) {
        // The quadrant between the centre and the two arms.
        if (right ? x > ox : x < ox) return false;
        if (down ? y > oy : y < oy) return false;
        const double d2 = (x - ox) * (x - ox) + (y - oy) * (y - oy);
        return d2 <= outer * outer && d2 >= inner * inner;
    });
}

void drawDiagonal(const Canvas& c, bool rising, int L) {
    const int W = c.W, H = c.H;
    int T = std::max(L, 1);
    // Strokes wider than one pixel get one pixel more, so light 2 draws 3 and light 3 draws 4.
    if (T > 1) T += 1;
    // (ex, ey) is proportional to (W, H), with its longer component 1. Example W = 10, H = 20:
    // (0.5, 1).
    const double ex = std::min(double(W) / H, 1.0), ey = std::min(double(H) / W, 1.0);
    // The endpoints lie past the cell corners by half of (ex, ey), along the diagonal itself, so
    // the round caps fall outside the cell and the stroke keeps its full width up to the corners.
    const double ax = rising ? W + ex / 2 : -ex / 2, ay = -ey / 2;
    const double bx = rising ? -ex / 2 : W + ex / 2, by = H + ey / 2;
    const double halfT = T / 2.0;
    c.cover([&](double x, double y) { return segmentDistance(x, y, ax, ay, bx, by) <= halfT; });
}

void drawBlock(const Canvas& c, const BlockElement& e) {
    for (int i = 0; i < e.count; ++i) {
        const BlockRect& r = e.rects[i];
        // Starts round down and ends round up, so rectangles that share an edge overlap rather
        // than leave a gap. Example W = 9, half at 4: [0, 5) and [4, 9).
        const int x0 = int(std::floor(r.x0 * c.W / 8.0)), x1 = int(std::ceil(r.x1 * c.W / 8.0));
        const int y0 = int(std::floor(r.y0 * c.H / 8.0)), y1 = int(std::ceil(r.y1 * c.H / 8.0));
        c.box(x0, y0, x1, y1, r.alpha);
    }
}

// Braille: two columns of four dots; bit i of the pattern is dot i + 1.
void drawBraille(const Canvas& c, unsigned pattern) {
    // Bit i maps to a slot: dots 1-3 run down the left column, 4-6 down the right, and 7 and 8
    // form the bottom row.
    static constexpr int dotColumn[8] = {0, 0, 0, 1, 1, 1, 0, 1};
    static constexpr int dotRow[8] = {0, 1, 2, 0, 1, 2, 3, 3};
    // The cell splits into 2 x 4 slots; each dot is a square (a disc when
    // there is room for one) centred in its slot.
    const double slotW = c.W / 2.0, slotH = c.H / 4.0;
    // The dot side is 60% of the smaller slot side, at least 1 pixel. Example W = 10, H = 20: the
    // slots are 5 x 5 and d = 3.
    const int d = std::max(1, int(std::min(slotW, slotH) * 0.6));
    for (int i = 0; i < 8; ++i) {
        if (!(pattern & (1u << i))) continue;
        // Dots are centred in their slot and rounded to whole pixels. With the example, dot 1
        // lands at (1, 1).
        const int left = int(std::lround(slotW * dotColumn[i] + (slotW - d) / 2));
        const int top = int(std::lround(slotH * dotRow[i] + (slotH - d) / 2));
        // Dots under 4 pixels are solid squares; larger ones are antialiased discs within the same
        // square.
        if (d < 4) {
            c.box(left, top, left + d, top + d);
        } else {
            const double cx = left + d / 2.0, cy = top + d / 2.0, rr = d / 2.0;
            c.cover(left, top, left + d, top + d,
                    [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rr * rr; });
        }
    }
}

void drawPowerline(const Canvas& c, char32_t cp, int L) {
    // The stroke is half the light width plus a quarter pixel on each side of the centre line.
    const double W = c.W, H = c.H, half = std::max(L, 1) / 2.0 + 0.25;
    auto line = [&](double ax, double ay, double bx, double by) {
        c.cover([&](double x, double y) { return segmentDistance(x, y, ax, ay, bx, by) <= half; });
    };
    auto triangle = [&](double ax, double ay, double bx, double by, double qx, double qy) {
        c.cover([&](double x, double y) { return inTriangle(x, y, ax, ay, bx, by, qx, qy); });
    };
    // Half discs fill the cell: an ellipse of radii W and H / 2 centred on
    // the left (or right) edge.
    auto ellipse = [&](bool toRight, bool filled) {
        // Filled shapes have their centre on the left edge when bulging right and on the right
        // edge when bulging left.
        const double ox = toRight ? 0 : W, oy = H / 2, rx = W, ry = H / 2;
        c.cover([&](double x, double y) {
            const double nx = (x - ox) / rx, ny = (y - oy) / ry;
            const double d = std::sqrt(nx * nx + ny * ny);
            if (filled) return d <= 1.0;
            // A ring about `half` pixels wide, measured along the smaller radius.
            const double band = half / std::min(rx, ry);
            // In normalised units the ring is 2 * band thick, that is 2 * half pixels along the
            // smaller radius. Example L = 1: 1.5 pixels.
            return d <= 1.0 && d >= 1.0 - 2 * band;
        });
    };
    switch (cp) {
    // The solid arrows point to (W, H / 2) or (0, H / 2) and span the full cell height.
    case 0xE0B0: triangle(0, 0, W, H / 2, 0, H); break;
    // The chevron's apex is pulled in by half, so the round end of its stroke stays inside the
    // cell.
    case 0xE0B1: line(0, 0, W - half, H / 2), line(W - half, H / 2, 0, H); break;
    case 0xE0B2: triangle(W, 0, 0, H / 2, W, H); break;
    case 0xE0B3: line(W, 0, half, H / 2), line(half, H / 2, W, H); break;
    case 0xE0B4: ellipse(true, true); break;
    case 0xE0B5: ellipse(true, false); break;
    case 0xE0B6: ellipse(false, true); break;
    case 0xE0B7: ellipse(false, false); break;
    case 0xE0B8: triangle(0, 0, 0, H, W, H); break;
    case 0xE0B9: line(0, 0, W, H); break;
    case 0xE0BA: triangle(W, 0, W, H, 0, H); break;
    case 0xE0BB: line(W, 0, 0, H); break;
    case 0xE0BC: triangle(0, 0, W, 0, 0, H); break;
    case 0xE0BD: line(W, 0, 0, H); break;
    case 0xE0BE: triangle(0, 0, W, 0, W, H); break;
    case 0xE0BF: line(0, 0, W, H); break;
    default: break;
    }
}

// Sextants: a 2 x 3 grid; the sixty characters are the patterns 1-62 except
// the left and right halves (21 and 42), which are block elements.
void drawSextant(const Canvas& c, unsigned index) {
    // Skips the two block-element patterns. Example: index 20 gives 21, then 22; index 40 gives
    // 41, then 42, then 43; index 59 gives 62.
    unsigned pattern = index + 1;
    if (pattern >= 21) pattern++;
    if (pattern >= 42) pattern++;
    const int xs[3] = {0, c.W / 2, c.W};
    // Columns split at W / 2 rounded down; rows at thirds of the height rounded to the nearest
    // pixel.
    const int ys[4] = {0, int(std::lround(c.H / 3.0)), int(std::lround(2 * c.H / 3.0)), c.H};
    for (int i = 0; i < 6; ++i)
        if (pattern & (1u << i)) c.box(xs[i % 2], ys[i / 2], xs[i % 2 + 1], ys[i / 2 + 1]);
}

// Smooth mosaic wedges U+1FB3C-U+1FB51: convex polygons on a grid of half
// cell widths (x 0-2) and thirds of the cell height (y 0-3).  U+1FB52-U+1FB67
// are their complements.
struct Wedge {
    uint8_t count;
    uint8_t points[5][2];
};
// Indexed by cp - 0x1FB3C. For example, 0x1FB3C is the lower-left triangle with corners (0, 2),
// (1, 3) and (0, 3) on this grid.
constexpr Wedge wedges[22] = {
    {3, {{0, 2}, {1, 3}, {0, 3}}},                 // 1FB3C
    {3, {{0, 2}, {2, 3}, {0, 3}}},                 // 1FB3D
    {3, {{0, 1}, {1, 3}, {0, 3}}},                 // 1FB3E
    {3, {{0, 1}, {2, 3}, {0, 3}}},                 // 1FB3F
    {3, {{0, 0}, {1, 3}, {0, 3}}},                 // 1FB40
    {5, {{0, 1}, {1, 0}, {2, 0}, {2, 3}, {0, 3}}}, // 1FB41
    {4, {{0, 1}, {2, 0}, {2, 3}, {0, 3}}},         // 1FB42
    {5, {{0, 2}, {1, 0}, {2, 0}, {2, 3}, {0, 3}}}, // 1FB43
    {4, {{0, 2}, {2, 0}, {2, 3}, {0, 3}}},         // 1FB44
    {4, {{0, 3}, {1, 0}, {2, 0}, {2, 3}}},         // 1FB45
    {4, {{0, 2}, {2, 1}, {2, 3}, {0, 3}}},         // 1FB46
    {3, {{1, 3}, {2, 2}, {2, 3}}},                 // 1FB47
    {3, {{0, 3}, {2, 2}, {2, 3}}},                 // 1FB48
    {3, {{1, 3}, {2, 1}, {2, 3}}},                 // 1FB49
    {3, {{0, 3}, {2, 1}, {2, 3}}},                 // 1FB4A
    {3, {{1, 3}, {2, 0}, {2, 3}}},                 // 1FB4B
    {5, {{0, 0}, {1, 0}, {2, 1}, {2, 3}, {0, 3}}}, // 1FB4C
    {4, {{0, 0}, {2, 1}, {2, 3}, {0, 3}}},         // 1FB4D
    {5, {{0, 0}, {1, 0}, {2, 2}, {2, 3}, {0, 3}}}, // 1FB4E
    {4, {{0, 0}, {2, 2}, {2, 3}, {0, 3}}},         // 1FB4F
    {4, {{0, 0}, {1, 0}, {2, 3}, {0, 3}}},         // 1FB50
    {4, {{0, 1}, {2, 2}, {2, 3}, {0, 3}}},         // 1FB51
};

void drawWedge(const Canvas& c, unsigned index) {
    // Indexes 22-43 (0x1FB52-0x1FB67) reuse entries 0-21 and are complemented.
    const bool complement = index >= 22;
    const Wedge& w = wedges[complement ? index - 22 : index];
    double xs[5], ys[5];
    for (int i = 0; i < w.count; ++i)
        xs[i] = w.points[i][0] * c.W / 2.0, ys[i] = w.points[i][1] * c.H / 3.0;
    // Inside a convex polygon: on the same side of every edge.
    auto inside = [&](double x, double y) {
        bool negative = false, positive = false;
        for (int i = 0; i < w.count; ++i) {
            const int j = (i + 1) % w.count;
            const double cross = (xs[j] - xs[i]) * (y - ys[i]) - (ys[j] - ys[i]) * (x - xs[i]);
            // A zero cross product counts for neither side, so points on an edge are inside with
            // either winding.
            negative |= cross<0, positive |= cross> 0;
        }
        return !(negative && positive);
    };
    // Inverting each sample inverts the antialiasing too: a wedge's hits and its complement's hits
    // at any pixel add up to 16.
    c.cover([&](double x, double y) { return inside(x, y) != complement; });
}

} // namespace

// The ranges are box drawing and block elements, Braille, powerline, and sextants plus wedges.
bool BoxDrawingRenderer::handles(char32_t cp) {
    return (cp >= 0x2500 && cp <= 0x259F) || (cp >= 0x2800 && cp <= 0x28FF) ||
           (cp >= 0xE0B0 && cp <= 0xE0BF) || (cp >= 0x1FB00 && cp <= 0x1FB67);
}

int BoxDrawingRenderer::lightThicknessFor(int cellWidth, int cellHeight, double underlineThickness) {
    // The font's underline gives the weight of its strokes; a tenth of the
    // cell's width keeps lines from thinning out on larger cells (fonts
    // with hairline underlines, a scale of 2 or more).
    const int fromFont = int(std::lround(underlineThickness * 1.35));
    const int fromCell = int(std::lround(cellWidth / 10.0));
    // The result is at least 1 and at most a quarter of the smaller cell side; a 10 x 20 cell caps
    // at 2.
    return std::clamp(std::max(fromFont, fromCell), 1, std::max(1, std::min(cellWidth, cellHeight) / 4));
}

int BoxDrawingRenderer::heavyThickness(int light) {
    light = std::max(light, 1);
    // Twice the light width, one more when that would not centre a light
    // line on a heavy one: a 1-pixel light line gets a 3-pixel heavy one
    // around it, not a 2-pixel one beside it that reads as the same weight.
    return 2 * light + (light % 2);
}

bool BoxDrawingRenderer::draw(char32_t cp, int width, int height, int lightThickness, uint8_t* pixels,
                              int stride) {
    // Bad input returns false without touching the buffer.
    if (width <= 0 || height <= 0 || !pixels || stride < width || !handles(cp)) return false;
    const Canvas c{pixels, width, height, stride};
    const int L = std::max(lightThickness, 1);
    if (cp >= 0x2580 && cp <= 0x259F) {
        drawBlock(c, blockElements[cp - 0x2580]);
        return true;
    }
    if (cp >= 0x2800 && cp <= 0x28FF) {
        drawBraille(c, unsigned(cp - 0x2800));
        return true;
    }
    if (cp >= 0xE0B0 && cp <= 0xE0BF) {
        drawPowerline(c, cp, L);
        return true;
    }
    // Wedges must be tested before sextants since both lie in the 0x1FBxx range: 0x1FB3C-0x1FB67
    // give wedge indexes 0-43, and 0x1FB00-0x1FB3B give sextant indexes 0-59.
    if (cp >= 0x1FB3C) {
        drawWedge(c, unsigned(cp - 0x1FB3C));
        return true;
    }
    if (cp >= 0x1FB00) {
        drawSextant(c, unsigned(cp - 0x1FB00));
        return true;
    }
    // By this point cp lies in 0x2500-0x257F, so the index is below 128.
    const Arms arms = armsTable[cp - 0x2500];
    if (arms.up != 0xff) {
        drawArms(c, Bands(L, width, height), arms);
        return true;
    }
    const int W = width, H = height, T = heavyThickness(L);
    switch (cp) {
    // The gap is a sixth of the cell width, at most max(L, 4). Example W = 10, L = 1: gap 1. Heavy
    // variants use T as the dash thickness but keep L as the solid-line fallback.
    case 0x2504: drawDashes(c, true, 3, L, std::min(W / 6, std::max(L, 4)), L); break;
    case 0x2505: drawDashes(c, true, 3, T, std::min(W / 6, std::max(L, 4)), L); break;
    case 0x2508: drawDashes(c, true, 4, L, std::min(W / 8, std::max(L, 4)), L); break;
    case 0x2509: drawDashes(c, true, 4, T, std::min(W / 8, std::max(L, 4)), L); break;
    case 0x254C: drawDashes(c, true, 2, L, std::min(W / 4, L), L); break;
    case 0x254D: drawDashes(c, true, 2, T, std::min(W / 4, 2 * L), L); break;
    case 0x2506: drawDashes(c, false, 3, L, std::min(H / 6, std::max(L, 4)), L); break;
    case 0x2507: drawDashes(c, false, 3, T, std::min(H / 6, std::max(L, 4)), L); break;
    case 0x250A: drawDashes(c, false, 4, L, std::min(H / 8, std::max(L, 4)), L); break;
    case 0x250B: drawDashes(c, false, 4, T, std::min(H / 8, std::max(L, 4)), L); break;
    case 0x254E: drawDashes(c, false, 2, L, std::min(H / 4, 2 * L), L); break;
    case 0x254F: drawDashes(c, false, 2, T, std::min(H / 4, 2 * L), L); break;
    case 0x256D:
    case 0x256E:
    case 0x256F:
    case 0x2570: drawArc(c, cp, L); break;
    case 0x2571: drawDiagonal(c, true, L); break;
    case 0x2572: drawDiagonal(c, false, L); break;
    case 0x2573: drawDiagonal(c, true, L), drawDiagonal(c, false, L); break;
    default: return false;
    }
    return true;
}

} // namespace grelmark::render
