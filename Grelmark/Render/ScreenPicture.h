#pragma once
// The screen drawn on the CPU from row data: what the window shows, as a
// picture, for the `grelmark` tool and for tests.  Also the PNG reading and
// writing that goes with it.

#include "Grelmark/Render/RowBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace grelmark::render {

// Straight RGBA, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Draws the terminal's visible rows, and the cursor when `withCursor`.
Picture drawScreen(Terminal& terminal, RowBuilder& builder, const RenderPalette& palette, bool withCursor);

// Draws one row's data with its top edge at `top`.
void drawRow(Picture& picture, int top, int cellWidth, int cellHeight, const RowDrawData& row,
             const GlyphCache& glyphs);

bool writePng(const Picture& picture, const std::string& path, std::string& error);
bool readPng(const std::string& path, Picture& picture, std::string& error);

} // namespace grelmark::render
