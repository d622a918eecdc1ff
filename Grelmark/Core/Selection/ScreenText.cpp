/*
 * Turns screen cells into UTF-8 text. appendCellText writes one cell, and codes at or above
 * firstGraphemeCode expand to all the scalars of the terminal's stored cluster. rowText joins
 * cells across a column range. contentEnd scans a row from the right to find where its visible
 * content stops.
 */
#include "Grelmark/Core/Selection/ScreenText.h"

#include "Grelmark/Core/Terminal/Terminal.h"
#include "Grelmark/Core/Unicode/Utf8.h"

#include <algorithm>

namespace grelmark {

void appendCellText(std::string& out, const Terminal& terminal, const CharData& cell) {
    // Width 0 marks the right half of a wide character, whose text was already written with its
    // left half.
    if (cell.width == 0) return;
    if (cell.code == 0) {
        out += ' ';
    } else if (cell.code < 0x80) {
        out += char(cell.code);
    } else if (cell.code >= CharData::firstGraphemeCode) {
        for (char32_t c : terminal.clusterFor(cell.code))
            appendUtf8(out, c);
    } else {
        // A code below the cluster range that is not a valid scalar becomes a space, so the output
        // stays valid UTF-8.
        appendUtf8(out, isValidScalar(cell.code) ? char32_t(cell.code) : U' ');
    }
}

char32_t cellBase(const Terminal& terminal, const CharData& cell) {
    if (cell.code >= CharData::firstGraphemeCode) {
        const std::u32string cluster = terminal.clusterFor(cell.code);
        return cluster.empty() ? U' ' : cluster[0];
    }
    return char32_t(cell.code);
}

std::string rowText(const Terminal& terminal, const BufferLine& line, int from, int to, bool trimRight) {
    std::string out;
    to = std::min(to, line.count());
    for (int col = std::max(from, 0); col < to; ++col)
        appendCellText(out, terminal, line[col]);
    // For a row of only spaces, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole string is erased.
    if (trimRight) out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

int contentEnd(const BufferLine& line, int cols) {
    for (int col = std::min(line.count(), cols) - 1; col >= 0; --col) {
        const CharData& cell = line[col];
        // A wide character reaches one column past its own cell: one at column 4 ends content at
        // 6.
        if (cell.code != 0 && cell.code != ' ') return col + 1 + (cell.width == 2 ? 1 : 0);
        // A right half whose left neighbour is not empty also ends content just past itself.
        if (cell.width == 0 && col > 0 && line[col - 1].code != 0) return col + 1;
    }
    return 0;
}

} // namespace grelmark
