/*
 * Tests a ring of row lines with a fixed capacity. Pushing past capacity drops the oldest row, and
 * recycle reuses the oldest line object as a blank newest row. Splice, shiftElements and rotate
 * reorder rows by logical index, whatever slot the ring starts at. setMaxLength re-lays the slots,
 * and setCount grows the ring without building rows at once. The helpers build three-cell rows
 * named by their first cell's code, and names() reads the ring back as a string. The onLinePushed
 * and onLineRecycled callbacks each report whether the line involved carried images.
 */
#include "Grelmark/Core/Screen/CircularBufferLineList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace grelmark;

namespace {

// Rows are told apart by the code of their first cell.
std::unique_ptr<BufferLine> row(char name) {
    CharData c;
    c.code = name;
    return std::make_unique<BufferLine>(3, c);
}

// Reads rows in logical order and prints an underscore for a row whose first code is 0. Indexing
// each row also builds any row that setCount left unmade.
std::string names(CircularBufferLineList& ring) {
    std::string out;
    for (int i = 0; i < ring.count(); i++)
        out += ring[i][0].code == 0 ? '_' : char(ring[i][0].code);
    return out;
}

void pushAll(CircularBufferLineList& ring, const std::string& rows) {
    for (char name : rows)
        ring.push(row(name));
}

std::vector<std::unique_ptr<BufferLine>> rows(const std::string& rowNames) {
    std::vector<std::unique_ptr<BufferLine>> out;
    for (char name : rowNames)
        out.push_back(row(name));
    return out;
}

} // namespace

// With capacity 4, pushing e and f drops a and b. pushed gets one image flag per push, and left
// gets one per dropped row.
TEST(CircularBufferLineList, PushOverwritesTheOldestAtCapacity) {
    CircularBufferLineList ring(4);
    std::vector<bool> pushed, left;
    ring.onLinePushed = [&](bool images) { pushed.push_back(images); };
    ring.onLineRecycled = [&](bool images) { left.push_back(images); };

    pushAll(ring, "abc");
    EXPECT_EQ(names(ring), "abc");
    EXPECT_FALSE(ring.isFull());
    auto withImage = row('d');
    withImage->attach(ImageCell{});
    ring.push(std::move(withImage));
    EXPECT_TRUE(ring.isFull());
    pushAll(ring, "ef");
    EXPECT_EQ(names(ring), "cdef");
    EXPECT_EQ(ring.count(), 4);
    EXPECT_EQ(pushed, (std::vector<bool>{false, false, false, true, false, false}));
    EXPECT_EQ(left, (std::vector<bool>{false, false})); // a and b dropped

    pushAll(ring, "gh"); // drops c, then d, which carried an image
    EXPECT_EQ(left, (std::vector<bool>{false, false, false, true}));
}

// With capacity 3, pushing abcd leaves bcd, so ring[0] is b. Recycle moves that same object to the
// end and refills it from the given cell. It clears images, the wrap flag and the render mode, and
// gives the line a new id. b carried an image, so the count reaches 1.
TEST(CircularBufferLineList, RecycleTurnsTheOldestIntoTheNewest) {
    CircularBufferLineList ring(3);
    int recycledWithImages = 0;
    ring.onLineRecycled = [&](bool images) { recycledWithImages += images; };
    pushAll(ring, "abcd");
    ring[0].attach(ImageCell{});
    ring[0].isWrapped = true;
    ring[0].renderMode = BufferLine::RenderLineMode::doubleWidth;
    BufferLine* oldest = &ring[0];
    const uint64_t oldId = oldest->id();

    CharData blue;
    blue.bg = AttrColor::ansi256(4);
    BufferLine& recycled = ring.recycle(blue);
    EXPECT_EQ(&recycled, oldest);
    EXPECT_NE(recycled.id(), oldId) << "the reused line passes for the one it was";
    EXPECT_EQ(&ring[2], oldest);
    // The blue fill cell has code 0, so the recycled row prints as an underscore.
    EXPECT_EQ(names(ring), "cd_");
    EXPECT_EQ(recycled[0], blue);
    EXPECT_FALSE(recycled.hasImages());
    EXPECT_FALSE(recycled.isWrapped);
    EXPECT_EQ(recycled.renderMode, BufferLine::RenderLineMode::single);
    EXPECT_EQ(recycledWithImages, 1);
}

// Stops a debug build; a release build appends a row instead.
TEST(CircularBufferLineListDeathTest, RecycleWhenNotFullStops) {
    CircularBufferLineList ring(3);
    pushAll(ring, "ab");
    EXPECT_DEBUG_DEATH(ring.recycle(CharData{}), "recycle on a ring that is not full");
}

TEST(CircularBufferLineList, Splice) {
    struct Case {
        const char* name;
        int capacity;
        const char* initial;
        int start, deleteCount;
        const char* items;
        const char* expected;
    };
    // On a full ring, inserted rows first grow the list and then the oldest rows fall off. With
    // capacity 5 and abcde, inserting XY at 0 gives XYabcde, which drops X and Y themselves.
    // Deleting b and inserting XY at 1 gives aXYcde, which then drops a.
    const Case cases[] = {
        {"insert in the middle", 10, "abcde", 2, 0, "XY", "abXYcde"},
        {"delete in the middle", 10, "abcde", 1, 2, "", "ade"},
        {"replace", 10, "abcde", 1, 1, "X", "aXcde"},
        {"delete past the end", 10, "abcde", 3, 9, "", "abc"},
        {"insert at the end", 10, "abc", 3, 0, "X", "abcX"},
        {"full: the oldest fall off", 5, "abcde", 3, 0, "XY", "cXYde"},
        {"full: inserting at the top drops the new rows first", 5, "abcde", 0, 0, "XY", "abcde"},
        {"full: delete and insert", 5, "abcde", 1, 1, "XY", "XYcde"},
    };
    for (const auto& c : cases) {
        CircularBufferLineList ring(c.capacity);
        pushAll(ring, "zzzzzzz"); // start the ring away from slot 0
        ring.trimStart(7);
        pushAll(ring, c.initial);
        ring.splice(c.start, c.deleteCount, rows(c.items));
        EXPECT_EQ(names(ring), c.expected) << c.name;
    }
}

TEST(CircularBufferLineList, ShiftElements) {
    struct Case {
        const char* name;
        int capacity;
        int start, count, offset;
        const char* expected; // '_' is a vacated row, made empty on first read
    };
    // Rows start..start+count-1 move by offset and overwrite their targets. With abcdef, moving
    // bcd down by one writes over e and vacates row 1, giving a_bcdf. Moving ef down by two past
    // the end grows the ring to eight rows.
    const Case cases[] = {
        {"down by one", 10, 1, 3, 1, "a_bcdf"},
        {"up by one", 10, 2, 3, -1, "acde_f"},
        {"down past the end grows", 10, 4, 2, 2, "abcd__ef"},
        {"down past the capacity drops the oldest", 6, 4, 2, 2, "cd__ef"},
    };
    for (const auto& c : cases) {
        CircularBufferLineList ring(c.capacity);
        pushAll(ring, "abcdef");
        ring.shiftElements(c.start, c.count, c.offset);
        EXPECT_EQ(names(ring), c.expected) << c.name;
    }
    CircularBufferLineList ring(10);
    pushAll(ring, "abc");
    // Shifts from outside the ring or past its first row are refused.
    testing::internal::CaptureStderr();
    ring.shiftElements(1, 1, -2);
    ring.shiftElements(5, 1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(names(ring), "abc");
}

TEST(CircularBufferLineList, MaxLengthRelayout) {
    CircularBufferLineList ring(4);
    // Capacity 4 holds cdef here, stored wrapped round the slot array. Growing to 8 keeps their
    // order and lets g and h append without dropping anything.
    pushAll(ring, "abcdef"); // wrapped round: slot 0 no longer holds row 0
    ring.setMaxLength(8);
    pushAll(ring, "gh");
    EXPECT_EQ(names(ring), "cdefgh");
    ring.setMaxLength(3); // rows past the new length go from the end
    EXPECT_EQ(names(ring), "cde");
    EXPECT_TRUE(ring.isFull());
    ring.push(row('x'));
    EXPECT_EQ(names(ring), "dex");
}

// setCount(5) only records the new length, so makeEmpty runs only when names() first reads the two
// new rows. setCount(2) then keeps b and c, pop returns c, and set replaces row 0 in place.
TEST(CircularBufferLineList, CountTrimAndLazyRows) {
    CircularBufferLineList ring(1000000);
    int made = 0;
    ring.makeEmpty = [&] {
        made++;
        return std::make_unique<BufferLine>(5);
    };
    pushAll(ring, "abcd");
    ring.trimStart(1);
    EXPECT_EQ(names(ring), "bcd");
    ring.setCount(5);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(names(ring), "bcd__");
    EXPECT_EQ(made, 2);
    EXPECT_EQ(ring[4].count(), 5);
    ring.setCount(2);
    EXPECT_EQ(ring.pop()->operator[](0).code, 'c');
    EXPECT_EQ(names(ring), "b");
    ring.set(0, row('q'));
    EXPECT_EQ(names(ring), "q");
}

// Rows first..last rotate toward the end by shift, taken modulo the range length. For 1..4 by 1,
// bcde becomes ebcd, giving aebcdf. A shift of -3 over four rows acts like +1, and 7 over six rows
// acts like 1. With 4..9 only rows 4 and 5 exist, and just those two swap.
TEST(CircularBufferLineList, RotateMovesRowsWithoutMakingOrDroppingAny) {
    struct Case {
        int first, last, shift;
        const char* want;
    } cases[] = {
        {1, 4, 1, "aebcdf"}, {1, 4, -1, "acdebf"}, {1, 4, 2, "adebcf"}, {1, 4, -3, "aebcdf"},
        {0, 5, 7, "fabcde"}, {1, 4, 4, "abcdef"},  {2, 2, 1, "abcdef"}, {4, 9, 1, "abcdfe"},
    };
    // The same rows laid out from slot 0, and wrapped round the end of the slot array.
    for (const char* pushed : {"abcdef", "xyabcdef"}) {
        for (const Case& c : cases) {
            CircularBufferLineList ring(6);
            pushAll(ring, pushed);
            int events = 0;
            // No event may fire, because rotating only reorders the existing line objects.
            ring.onLinePushed = ring.onLineRecycled = [&](bool) { ++events; };
            ring.rotate(c.first, c.last, c.shift);
            EXPECT_EQ(names(ring), c.want) << pushed << " " << c.first << ".." << c.last << " by " << c.shift;
            EXPECT_EQ(events, 0);
        }
    }
}
