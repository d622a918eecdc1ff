// Rectangular-area operations: copy, fill, erase, selective erase and the
// checksum report.  Every rectangle is clamped to the screen before a cell is
// touched, so its size is bounded by the screen whatever the parameters say.

#include "Grelmark/Core/Screen/BlankCells.h"
#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <algorithm>
#include <vector>

namespace grelmark {

std::optional<Terminal::Rectangle> Terminal::getRectangleFromRequest(const CsiParams& pars, int start) const {
    const int n = pars.size();
    auto param = [&](int i) -> std::optional<int64_t> {
        if (start + i < n) return pars[start + i];
        return std::nullopt;
    };
    // Saturate first: the arithmetic below must not overflow on huge values.
    auto value = [](int64_t v) { return blank::bounded(v, 0, 1 << 20); };
    int top = std::max(value(param(0).value_or(0)), 1);
    int left = std::max(value(param(1).value_or(1)), 1);
    int bottom = param(2) ? value(*param(2)) : rows;
    int right = param(3) ? value(*param(3)) : cols;
    bottom = std::min(bottom, rows);
    right = std::min(right, cols);
    if (originMode) {
        // The origin is the region's top-left: its left edge only while
        // left/right margins are on.
        const int leftOffset = marginMode ? buffer->marginLeft() : 0;
        top += buffer->scrollTop();
        bottom += buffer->scrollTop();
        left += leftOffset;
        right += leftOffset;
    }
    if (bottom < top || right < left) return std::nullopt;
    return Rectangle{std::min(top - 1, rows - 1), std::min(left - 1, cols - 1),
                     std::min(bottom - 1, rows - 1), std::min(right - 1, cols - 1)};
}

// ---- DECCRA ----

void Terminal::csiCopyRectangularArea(const CsiParams& pars) {
    auto at = [&](int i, int64_t fallback) -> int64_t {
        return i < pars.size() && pars[i] != 0 ? pars[i] : fallback;
    };
    if (at(4, 1) != 1 || at(7, 1) != 1) return; // only page 1 exists
    CsiParams source;
    const int64_t sourceValues[] = {at(0, 1), at(1, 1), at(2, rows), at(3, cols)};
    source.set(sourceValues);
    auto rect = getRectangleFromRequest(source, 0);
    if (!rect) return;
    // In origin mode the destination counts from the origin too.
    const int dstTop = blank::bounded(at(5, 1) - 1 + (originMode ? buffer->scrollTop() : 0), 0, rows - 1);
    const int dstLeft =
        blank::bounded(at(6, 1) - 1 + (originMode && marginMode ? buffer->marginLeft() : 0), 0, cols - 1);
    const int width = std::min(rect->right - rect->left + 1, cols - dstLeft);
    const int height = rect->bottom - rect->top + 1;

    // Read every source row before writing any, so that overlapping copies work.
    std::vector<CharData> cells(size_t(width) * size_t(height));
    for (int k = 0; k < height; ++k) {
        const BufferLine& line = screenLine(rect->top + k);
        for (int c = 0; c < width; ++c)
            cells[size_t(k) * size_t(width) + size_t(c)] = line[rect->left + c];
    }
    const CharData fill = blank::backgroundBlank(curAttr);
    for (int k = 0; k < height && dstTop + k < rows; ++k) {
        BufferLine& line = screenLine(dstTop + k);
        for (int c = 0; c < width; ++c)
            line.set(dstLeft + c, cells[size_t(k) * size_t(width) + size_t(c)]);
        blank::repairSplitWide(line, dstLeft, dstLeft + width, fill);
        updateRange(dstTop + k);
    }
}

// ---- DECFRA, DECERA, DECSERA ----

void Terminal::fillRectangle(const Rectangle& rect, const CharData& cell) {
    const CharData fill = blank::backgroundBlank(curAttr);
    for (int row = rect.top; row <= rect.bottom; ++row) {
        BufferLine& line = screenLine(row);
        line.replaceCells(rect.left, rect.right + 1, cell);
        blank::repairSplitWide(line, rect.left, rect.right + 1, fill);
        updateRange(row);
    }
}

void Terminal::cmdFillRectangularArea(const CsiParams& pars) {
    auto rect = getRectangleFromRequest(pars, 1);
    if (!rect) return;
    int64_t scalar = pars[0];
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) scalar = 0x20;
    // A control character in a cell would travel on in copied text.
    if ((scalar > 0 && scalar < 0x20) || (scalar >= 0x7F && scalar < 0xA0)) scalar = 0x20;
    CharData cell;
    cell.code = int32_t(scalar);
    cell.attribute = curAttr;
    fillRectangle(*rect, cell);
}

void Terminal::cmdDECERA(const CsiParams& pars) {
    auto rect = getRectangleFromRequest(pars, 0);
    if (!rect) return;
    CharData cell;
    cell.code = 0x20;
    cell.attribute = curAttr;
    fillRectangle(*rect, cell);
}

void Terminal::cmdSelectiveEraseRectangularArea(const CsiParams& pars) {
    auto rect = getRectangleFromRequest(pars, 0);
    if (!rect) return;
    const bool keepProtected = keepsProtectedCells(true);
    for (int row = rect->top; row <= rect->bottom; ++row) {
        BufferLine& line = screenLine(row);
        const int end = std::min(rect->right + 1, line.count());
        CharData* cells = line.data();
        for (int col = rect->left; col < end; ++col) {
            if (keepProtected && cells[col].attribute.isProtected) continue;
            // The rendition stays; so does the payload.
            cells[col].code = 0x20;
            cells[col].width = 1;
        }
        line.touch();
        CharData fill = blank::backgroundBlank(curAttr);
        blank::repairSplitWide(line, rect->left, end, fill);
        updateRange(row);
    }
}

void Terminal::cmdSelectAttributeChangeExtent(const CsiParams& pars) {
    if (pars[0] >= 0 && pars[0] <= 2) attributeChangeExtent = uint8_t(pars[0]);
}

// ---- DECRQCRA ----

void Terminal::cmdDECRQCRA(const CsiParams& pars) {
    uint32_t sum = 0;
    // Reading the screen back is a disclosure: only a host that allows it
    // lets the program see anything but zero.
    if (delegate_ && pars.size() >= 3 && delegate_->screenChecksumsAllowed(*this)) {
        if (auto rect = getRectangleFromRequest(pars, 2)) {
            for (int row = rect->top; row <= rect->bottom; ++row) {
                const BufferLine& line = screenLine(row);
                for (int col = rect->left; col <= rect->right; ++col) {
                    const CharData& cell = line[col];
                    if (cell.code == 0) {
                        sum += 0x20;
                    } else if (cell.code >= CharData::firstGraphemeCode) {
                        for (char32_t c : clusterFor(cell.code))
                            sum += uint32_t(c);
                    } else {
                        sum += isValidScalar(cell.code) ? uint32_t(cell.code) : 0x20u;
                    }
                }
            }
        }
    }
    // The reply carries the low 16 bits as four hex digits.
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (int shift = 12; shift >= 0; shift -= 4)
        hex += digits[(sum >> shift) & 0xF];
    sendResponse(dcs() + std::to_string(pars[0]) + "!~" + hex + st());
}

} // namespace grelmark
