/*
 * Unit tests for one row of cells: construction, clamped reads and ignored out-of-range writes,
 * insert and delete bounded by a right margin, range fills of every length, overlapping copies,
 * trimmed length, conversion to text, and the generation and id counters that row caches key on.
 * Helpers build a line from ASCII text, one narrow cell per byte, and render it back as one
 * character per cell, so most cases compare short strings such as "AB...CDEFG". Table-driven cases
 * each start from a fresh "ABCDEFGHIJ" line, so one edit's result never leaks into the next.
 */
#include "Grelmark/Core/Screen/BufferLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace grelmark;

namespace {

// Every field but the code and width keeps its default, so two cells built from the same code
// compare equal.
CharData cell(char32_t code, int8_t width = 1) {
    CharData c;
    c.code = int32_t(code);
    c.width = width;
    return c;
}

// The line is exactly as long as the text; each byte becomes a code point below 256.
BufferLine lineOf(const std::string& text) {
    BufferLine line(int(text.size()));
    for (size_t i = 0; i < text.size(); i++)
        line.set(int(i), cell(char32_t(text[i])));
    return line;
}

// One character per cell: the code as ASCII, '_' for an empty cell.
std::string cellsOf(const BufferLine& line) {
    std::string out;
    for (int i = 0; i < line.count(); i++)
        out += line[i].code == 0 ? '_' : char(line[i].code);
    return out;
}

// The fill cell of most edits; cellsOf shows it as '.', which keeps it apart from the letters it
// replaces and from the '_' of an empty cell.
const CharData dot = cell('.');

} // namespace

TEST(BufferLine, ConstructionAndClampedAccess) {
    BufferLine line(4, cell('x'), true);
    EXPECT_EQ(line.count(), 4);
    EXPECT_TRUE(line.isWrapped);
    EXPECT_EQ(line.renderMode, BufferLine::RenderLineMode::single);
    EXPECT_FALSE(line.hasImages());
    EXPECT_EQ(cellsOf(line), "xxxx");

    line.set(3, cell('z'));
    // Reads are clamped rather than bounds-checked: index 10 on a 4-cell line returns the last
    // cell.
    EXPECT_EQ(line[10].code, 'z'); // reads past the end read the last cell
    // A write past the end is dropped silently: stderr is captured to show nothing is printed, and
    // the cells stay "xxxq".
    testing::internal::CaptureStderr();
    line.set(7, cell('q'));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the engine never prints";
    EXPECT_EQ(cellsOf(line), "xxxq");

    // A zero-length line still answers reads, with CharData::Null, and trims to length 0.
    BufferLine empty(0);
    EXPECT_EQ(empty[0], CharData::Null);
    EXPECT_EQ(empty.getTrimmedLength(), 0);
}

TEST(BufferLine, InsertAndDeleteCellsWithinTheMargin) {
    struct Case {
        const char* name;
        std::function<void(BufferLine&)> edit;
        const char* expected;
    };
    // Each case runs on a fresh "ABCDEFGHIJ". Inserting 3 at column 2 with margin 9 shifts C to
    // column 5 and drops HIJ off the end; with margin 5 only C reaches column 5, D and E are lost
    // and GHIJ right of the margin stay. Position 12 on a 10-cell line acts as 2. Deleting 3 at 2
    // with margin 5 pulls F to column 2 and fills 3 to 5; a position right of the margin changes
    // nothing. replaceCells clamps its end to 10, and fill(dot, 1, 2) writes from column 1 for two
    // cells.
    const Case cases[] = {
        {"insert", [](BufferLine& l) { l.insertCells(2, 3, 9, dot); }, "AB...CDEFG"},
        {"insert within margin", [](BufferLine& l) { l.insertCells(2, 3, 5, dot); }, "AB...CGHIJ"},
        {"insert beyond margin", [](BufferLine& l) { l.insertCells(2, 20, 5, dot); }, "AB....GHIJ"},
        {"insert exactly the room", [](BufferLine& l) { l.insertCells(2, 4, 5, dot); }, "AB....GHIJ"},
        {"insert position wraps", [](BufferLine& l) { l.insertCells(12, 1, 9, dot); }, "AB.CDEFGHI"},
        {"insert margin past end", [](BufferLine& l) { l.insertCells(8, 1, 40, dot); }, "ABCDEFGH.I"},
        {"delete", [](BufferLine& l) { l.deleteCells(2, 3, 9, dot); }, "ABFGHIJ..."},
        {"delete within margin", [](BufferLine& l) { l.deleteCells(2, 3, 5, dot); }, "ABF...GHIJ"},
        {"delete beyond margin", [](BufferLine& l) { l.deleteCells(2, 20, 5, dot); }, "AB....GHIJ"},
        {"delete right of margin", [](BufferLine& l) { l.deleteCells(7, 2, 5, dot); }, "ABCDEFGHIJ"},
        {"replace clamps the end", [](BufferLine& l) { l.replaceCells(7, 99, dot); }, "ABCDEFG..."},
        {"fill range", [](BufferLine& l) { l.fill(dot, 1, 2); }, "A..DEFGHIJ"},
        {"fill", [](BufferLine& l) { l.fill(dot); }, ".........."},
    };
    for (const auto& c : cases) {
        BufferLine line = lineOf("ABCDEFGHIJ");
        c.edit(line);
        EXPECT_EQ(cellsOf(line), c.expected) << c.name;
    }
}

TEST(BufferLine, FillsOfEveryLengthStopAtTheirEnds) {
    // The fill loops write 16, 8, 4 and single cells: every length up to 40,
    // from an even and an odd start, must change exactly [start, start + n).
    CharData fill = cell('#');
    // A background and extras are set so the whole-cell comparison catches a fill path that copied
    // only the code.
    fill.bg = AttrColor::ansi256(4);
    fill.extras = 7;
    // The same fill given through cellfill::quad must write cells identical to the plain overload.
    const cellfill::Quad quad = cellfill::quad(fill);
    for (int start : {0, 3}) {
        for (int n = 0; n <= 40; ++n) {
            for (bool useQuad : {false, true}) {
                BufferLine line(48, dot);
                if (useQuad)
                    line.replaceCells(start, start + n, quad);
                else
                    line.replaceCells(start, start + n, fill);
                for (int i = 0; i < line.count(); ++i) {
                    // Cells outside [start, start + n) must still be dots; with n = 0 no cell may
                    // change at all.
                    const bool inside = i >= start && i < start + n;
                    ASSERT_EQ(line[i], inside ? fill : dot)
                        << "start " << start << " n " << n << " cell " << i << (useQuad ? " quad" : "");
                }
            }
        }
    }
}

TEST(BufferLine, CopyFromOverlapsInBothDirections) {
    struct Case {
        int srcCol, dstCol, len;
        const char* expected;
    };
    // Same-line copies must read as if from a snapshot: {0, 2, 5} gives "ABABCDEHIJ", where a
    // naive forward loop would repeat "AB". {5, 7, 9} has room for only 3 cells from column 7, so
    // FGH is copied.
    const Case sameLine[] = {
        {0, 2, 5, "ABABCDEHIJ"},
        {2, 0, 5, "CDEFGFGHIJ"},
        {5, 7, 9, "ABCDEFGFGH"}, // clamped at the end of the line
        {0, 0, 10, "ABCDEFGHIJ"},
    };
    for (const auto& c : sameLine) {
        BufferLine line = lineOf("ABCDEFGHIJ");
        line.copyFrom(line, c.srcCol, c.dstCol, c.len);
        EXPECT_EQ(cellsOf(line), c.expected) << c.srcCol << "->" << c.dstCol;
    }

    BufferLine target = lineOf("abcdef");
    // The source has only 2 cells from column 1, so YZ is copied to columns 4 and 5 although len
    // is 5.
    target.copyFrom(lineOf("XYZ"), 1, 4, 5);
    EXPECT_EQ(cellsOf(target), "abcdYZ");

    BufferLine wrapped = lineOf("XYZ");
    wrapped.isWrapped = true;
    // Copying a whole line replaces the cell count (6 becomes 3) and takes the source's isWrapped
    // flag.
    target.copyFrom(wrapped);
    EXPECT_EQ(cellsOf(target), "XYZ");
    EXPECT_TRUE(target.isWrapped);
}

TEST(BufferLine, TrimmedLengthAndContent) {
    BufferLine line(8);
    EXPECT_EQ(line.getTrimmedLength(), 0);
    EXPECT_FALSE(line.hasAnyContent());

    line.set(1, cell('a'));
    // The wide character at column 2 owns column 3, where its width-0 filler sits; the trimmed
    // length runs through the filler to 4.
    line.set(2, cell(0x4E00, 2)); // a wide character and its filler
    CharData filler;
    filler.width = 0;
    line.set(3, filler);
    EXPECT_EQ(line.getTrimmedLength(), 4);

    // An empty cell with colours is content but does not count for the length.
    CharData coloured;
    coloured.bg = AttrColor::ansi256(4);
    line.set(6, coloured);
    EXPECT_EQ(line.getTrimmedLength(), 4);
    EXPECT_TRUE(line.hasContent(6));
    EXPECT_FALSE(line.hasContent(5));
    EXPECT_TRUE(line.hasAnyContent());
}

TEST(BufferLine, TranslateToString) {
    BufferLine line(8);
    line.set(0, cell('h'));
    line.set(1, cell('i'));
    line.set(3, cell(0x65E5, 2));
    CharData filler;
    filler.width = 0;
    line.set(4, filler);
    line.set(5, cell(0x400001));

    EXPECT_EQ(line.translateToString(), "hi \xE6\x97\xA5    ");
    EXPECT_EQ(line.translateToString(true), "hi \xE6\x97\xA5  ");
    EXPECT_EQ(line.translateToString(true, 0, -1, true), "hi \xE6\x97\xA5 ");
    EXPECT_EQ(line.translateToString(false, 1, 4), "i \xE6\x97\xA5");
    // The provider supplies each cell's text: here code 0x400001 gets a multi-byte string and
    // every other cell falls back to getCharacter.
    auto provider = [](const CharData& c) {
        return c.code == 0x400001 ? std::string("e\xCC\x81") : c.getCharacter();
    };
    EXPECT_EQ(line.translateToString(true, 0, -1, true, provider), "hi \xE6\x97\xA5"
                                                                   "e\xCC\x81");
}

TEST(BufferLine, EveryChangeBumpsTheGeneration) {
    // Every mutator listed, copy assignment included, must change the generation; an edit that
    // left it unchanged would let a row cache keep stale cells.
    const std::pair<const char*, std::function<void(BufferLine&)>> edits[] = {
        {"set", [](BufferLine& l) { l.set(0, dot); }},
        {"touch", [](BufferLine& l) { l.touch(); }},
        {"resize", [](BufferLine& l) { l.resize(12, dot); }},
        {"copyFrom range", [](BufferLine& l) { l.copyFrom(l, 0, 1, 2); }},
        {"copyFrom line", [](BufferLine& l) { l.copyFrom(lineOf("xy")); }},
        {"replaceCells", [](BufferLine& l) { l.replaceCells(0, 2, dot); }},
        {"insertCells", [](BufferLine& l) { l.insertCells(0, 1, 9, dot); }},
        {"deleteCells", [](BufferLine& l) { l.deleteCells(0, 1, 9, dot); }},
        {"fill", [](BufferLine& l) { l.fill(dot); }},
        {"fill range", [](BufferLine& l) { l.fill(dot, 2, 2); }},
        {"clear", [](BufferLine& l) { l.clear(CharData{}); }},
        {"attach", [](BufferLine& l) { l.attach(ImageCell{}); }},
        {"copy assignment", [](BufferLine& l) { l = lineOf("xyz"); }},
    };
    for (const auto& [name, edit] : edits) {
        BufferLine line = lineOf("ABCDEFGHIJ");
        uint64_t before = line.generation;
        edit(line);
        EXPECT_NE(line.generation, before) << name;
    }
    // Distinct lines never start on the same number.
    EXPECT_NE(BufferLine(3).generation, BufferLine(3).generation);
}

// Caches key rows on (id, generation): a line that starts over as another
// must not keep its id, and no two lines alive share one.
TEST(BufferLine, IdsAreNewForEveryLineThatStartsOver) {
    BufferLine line = lineOf("abc");
    const uint64_t first = line.id();
    // Zero is never a valid id, and two fresh lines of the same size get different ids.
    EXPECT_NE(first, 0u);
    EXPECT_NE(BufferLine(3).id(), BufferLine(3).id());
    line.set(0, dot);
    line.resize(5, dot);
    EXPECT_EQ(line.id(), first) << "an edit keeps the line (its generation tells the change)";

    // A copy is a separate line with its own id, so caches never mix the two.
    const BufferLine copy(line);
    EXPECT_NE(copy.id(), line.id());
    line.clear(CharData{});
    EXPECT_NE(line.id(), first) << "a cleared line is a new line";

    // A move carries the cells and their id along; what is left behind is another line.
    BufferLine source = lineOf("xyz");
    const uint64_t sourceId = source.id();
    // Move construction hands the id to the new object; the moved-from line is given a fresh id
    // because it is still usable.
    BufferLine moved(std::move(source));
    EXPECT_EQ(moved.id(), sourceId);
    EXPECT_NE(source.id(), sourceId); // NOLINT(bugprone-use-after-move): the moved-from line lives on
    const uint64_t before = line.id();
    // Move assignment gives the target an id differing from its old one and from the emptied
    // source's.
    line = std::move(moved);
    EXPECT_NE(line.id(), before);
    EXPECT_NE(line.id(), moved.id()); // NOLINT(bugprone-use-after-move)
}

TEST(BufferLine, ResizeClearAndCopies) {
    BufferLine line = lineOf("abc");
    // Growing fills new cells with the given cell; shrinking drops cells for good, so growing
    // again uses the new fill ("ab--", not "abc-").
    line.resize(5, dot);
    EXPECT_EQ(cellsOf(line), "abc..");
    line.resize(2, dot);
    EXPECT_EQ(cellsOf(line), "ab");
    line.resize(4, cell('-'));
    EXPECT_EQ(cellsOf(line), "ab--"); // cells dropped by a shrink do not come back
    // A large grow then a shrink back to 3 keeps the first three cells unchanged.
    line.resize(200, dot);
    line.resize(3, dot);
    EXPECT_EQ(cellsOf(line), "ab-");

    line.isWrapped = true;
    line.renderMode = BufferLine::RenderLineMode::doubleWidth;
    // Images are copied with the line: changing the copy's image width leaves the original's at 2,
    // and editing the copy's cells leaves the original's text alone.
    line.attach(ImageCell{std::make_shared<int>(7), 2, 1});
    BufferLine copy(line);
    copy.set(0, cell('Z'));
    copy.images->front().width = 9;
    EXPECT_EQ(cellsOf(line), "ab-");
    EXPECT_EQ(line.images->front().width, 2);
    EXPECT_TRUE(copy.isWrapped);
    EXPECT_EQ(copy.renderMode, BufferLine::RenderLineMode::doubleWidth);
    EXPECT_EQ(copy.getData().size(), 3u);

    CharData red;
    red.fg = AttrColor::ansi256(1);
    // Clearing drops every image and makes each cell an empty, width-1 cell equal to the given
    // one, so red's colour survives.
    line.clear(red);
    EXPECT_FALSE(line.hasImages());
    for (const CharData& c : line.getData()) {
        EXPECT_EQ(c.code, 0);
        EXPECT_EQ(c.width, 1);
        EXPECT_EQ(c, red);
    }
}
