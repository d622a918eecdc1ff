// Operating System Commands: colours, directory, hyperlinks, progress,
// clipboard, notifications and inline files, with their replies byte for byte.

#include "tests/Grelmark/Core/StringCommandTestSupport.h"

#include "Grelmark/Core/Strings/OscPayloads.h"

#include <gtest/gtest.h>

#include <random>

using namespace grelmark;
using grelmark::testing::CommandTerminal;

namespace {

std::string osc(std::string_view body) {
    return "\x1b]" + std::string(body) + "\x1b\\";
}

} // namespace

// OSC 0 sets both the window and icon titles, OSC 1 only the icon title, and OSC 2 only the window
// title.
TEST(TerminalOsc, TitlesAndIconTitle) {
    CommandTerminal t;
    t.feed(osc("0;window"));
    EXPECT_EQ(t.terminal.terminalTitle, "window");
    EXPECT_EQ(t.terminal.iconTitle, "window") << "OSC 0 names the icon too";
    // feed returns the wrapper, so sequences chain. \xff is not valid UTF-8, so OSC 2 clears the
    // window title instead of keeping "window", while the icon title set by OSC 1 stays.
    t.feed(osc("1;icon")).feed(osc("2;\xff"));
    EXPECT_EQ(t.terminal.iconTitle, "icon");
    EXPECT_EQ(t.terminal.terminalTitle, "") << "a title that is not UTF-8 becomes empty";
}

// OSC 4 takes index;colour pairs. A "?" asks for a reply and a colour string sets the entry, and
// one sequence can mix both.
TEST(TerminalOsc, PaletteQueriesAndSets) {
    CommandTerminal t;
    // Entry 1 is queried first and answered from its default, then entry 2 is set. Only the set
    // reaches the delegate, so colorChanges is {2}.
    t.feed(osc("4;1;?;2;#ff0000"));
    EXPECT_EQ(t.replies(), osc("4;1;rgb:c2c2/3636/2121"));
    EXPECT_EQ(t.delegate.colorChanges, (std::vector<std::optional<int>>{2}));
    // A BEL-terminated query still gets an ST-terminated reply. It also reads back the red just
    // set, widened from ff to ffff.
    t.feed("\x1b]4;2;?\x07");
    EXPECT_EQ(t.replies(), osc("4;2;rgb:ffff/0000/0000"));

    // An index past 255 ends the list; an invalid colour is skipped.
    t.delegate.colorChanges.clear();
    // Traced: 300 is past 255, so the first list stops there and entry 3 is never set. In the
    // second list "bogus" skips entry 3 but entry 5 is set. "4;6" carries no colour and does
    // nothing, so the log ends as {5}.
    t.feed(osc("4;300;#00ff00;3;#00ff00")).feed(osc("4;3;bogus;5;rgb:00/ff/00")).feed(osc("4;6"));
    EXPECT_EQ(t.delegate.colorChanges, (std::vector<std::optional<int>>{5}));
    EXPECT_EQ(t.terminal.palette().colors()[5], Color(0, 0xffff, 0));
    // None of those sequences held a "?", so nothing is answered.
    EXPECT_EQ(t.replies(), "");

    // ESC SP G switches replies to 8-bit controls, so the answer starts with the single byte 0x9d
    // and ends with 0x9c instead of ESC-prefixed forms.
    t.feed("\x1b G").feed(osc("4;5;?"));
    EXPECT_EQ(t.replies(), "\x9d"
                           "4;5;rgb:0000/ffff/0000\x9c");
}

// OSC 104 returns listed palette entries to their defaults. With no list, it returns every entry.
TEST(TerminalOsc, PaletteReset) {
    CommandTerminal t;
    const auto defaults = t.terminal.palette().defaults();
    t.feed(osc("4;0;#010203;3;#010203;7;#010203"));
    t.delegate.colorChanges.clear();
    // A non-numeric index is read as 0, so entry 0 is reset while entries 3 and 7 stay changed.
    t.feed(osc("104;abc")); // not a number: entry 0
    EXPECT_EQ(t.terminal.palette().colors()[0], defaults[0]);
    EXPECT_NE(t.terminal.palette().colors()[3], defaults[3]);
    // 999 is out of range and is skipped without a log entry. Only entry 3 resets, and 7 still
    // differs.
    t.feed(osc("104;3;999"));
    EXPECT_EQ(t.terminal.palette().colors()[3], defaults[3]);
    EXPECT_NE(t.terminal.palette().colors()[7], defaults[7]);
    // Without a list the whole palette returns to defaults, and the delegate gets one nullopt
    // instead of an index. The log therefore reads {0, 3, nullopt}.
    t.feed(osc("104"));
    EXPECT_EQ(t.terminal.palette().colors(), defaults);
    EXPECT_EQ(t.delegate.colorChanges, (std::vector<std::optional<int>>{0, 3, std::nullopt}));
}

// OSC 10 to 19 address the dynamic colours. Each extra ";?" piece queries the next code, so
// "10;?;?" answers for both 10 and 11.
TEST(TerminalOsc, DynamicColorQueries) {
    CommandTerminal t;
    t.feed(osc("10;?;?"));
    // With no host colours set, the foreground and background come from the terminal's own values.
    EXPECT_EQ(t.replies(), osc("10;rgb:8a3d/8a3d/8a3d") + osc("11;rgb:0000/0000/0000"));
    // The host's colours win; the cursor and pointer colours fall back to the
    // foreground; pieces past code 19 are ignored.
    t.delegate.colors = std::pair{Color(0x1111, 0x2222, 0x3333), Color(0xffff, 0xffff, 0xffff)};
    // A query run starting at 11 answers 11, 12 and 13. 11 is the host pair's second colour. 12
    // and 13 are unset and report the host foreground, the pair's first colour.
    t.feed(osc("11;?;?;?"));
    EXPECT_EQ(t.replies(),
              osc("11;rgb:ffff/ffff/ffff") + osc("12;rgb:1111/2222/3333") + osc("13;rgb:1111/2222/3333"));
    // Starting at 19, the second piece would be code 20 and is dropped. Unset 19 reports the same
    // value as the host background here.
    t.feed(osc("19;?;?"));
    EXPECT_EQ(t.replies(), osc("19;rgb:ffff/ffff/ffff"));
    // Setting 12 stores a cursor colour that later queries return, and the host hears of it
    // through cursorColors.
    t.feed(osc("12;#00ff00")).feed(osc("12;?"));
    EXPECT_EQ(t.replies(), osc("12;rgb:0000/ffff/0000"));
    EXPECT_EQ(t.delegate.cursorColors, (std::vector<std::optional<Color>>{Color(0, 0xffff, 0)}));
}

// A run starting at 10 sets 10 and then 11, the foreground and the background.
TEST(TerminalOsc, DynamicColorSetAndReset) {
    CommandTerminal t;
    const Color initial = t.terminal.foregroundColor;
    t.feed(osc("10;#102030;#405060"));
    // #102030 has two hex digits per component, so each byte is repeated to 16 bits: 10 becomes
    // 1010, 20 becomes 2020.
    const Color fg(0x1010, 0x2020, 0x3030), bg(0x4040, 0x5050, 0x6060);
    EXPECT_EQ(t.terminal.foregroundColor, fg);
    EXPECT_EQ(t.terminal.backgroundColor, bg);
    EXPECT_EQ(t.delegate.foregrounds, std::vector<Color>{fg});
    EXPECT_EQ(t.delegate.backgrounds, std::vector<Color>{bg});
    // The derived palette follows the default colours and the host hears of it.
    EXPECT_EQ(t.delegate.colorChanges, (std::vector<std::optional<int>>{std::nullopt, std::nullopt}));

    // OSC 110 restores the foreground held before any OSC 10, not the white set just before it.
    // The background set earlier is untouched.
    t.feed(osc("10;#ffffff")).feed(osc("110"));
    EXPECT_EQ(t.terminal.foregroundColor, initial)
        << "OSC 110 restores the colour before the program's changes";
    EXPECT_EQ(t.terminal.backgroundColor, bg);

    // OSC 112 clears the cursor colour. The delegate gets nullopt, and cursorColor becomes empty
    // instead of falling back to a value.
    t.feed(osc("12;#00ff00")).feed(osc("112"));
    EXPECT_EQ(t.delegate.cursorColors.back(), std::nullopt);
    EXPECT_EQ(t.terminal.cursorColor, std::nullopt) << "the cursor colour is forgotten";
}

// Colour strings as programs send them, set through OSC 4 and read
// back.  Colours are kept as they are drawn, 8 bits a component.
TEST(TerminalOsc, ColourStrings) {
    // Each case first sets entry 1 to #010203. An empty reply means the string was refused, so the
    // final query still returns 0101/0202/0303.
    struct Case {
        const char* colour;
        const char* reply; // empty: the colour stays unchanged
    };
    // Traces: in "#fff" the digit f is the high nibble, giving f0, replied as f0f0. "rgb:f" fills
    // to ff. "rgb:1234" keeps the high byte 12, giving 1212. rgbi 0.5 of 255 rounds to 80, and .25
    // rounds to 40. Refused are values above 1, two components, four digits after #, five-digit
    // components, other colour spaces and names.
    const Case cases[] = {
        {"#fff", "rgb:f0f0/f0f0/f0f0"}, // the digits are the high bits
        {"#f0f0f0", "rgb:f0f0/f0f0/f0f0"},
        {"#f00f00f00", "rgb:f0f0/f0f0/f0f0"},
        {"#f000f000f000", "rgb:f0f0/f0f0/f0f0"},
        {"#aaaabbbbcccc", "rgb:aaaa/bbbb/cccc"},
        {"rgb:f/8/0", "rgb:ffff/8888/0000"}, // rgb: scales to the full range
        {"rgb:ff/80/00", "rgb:ffff/8080/0000"},
        {"rgb:1234/5678/9abc", "rgb:1212/5656/9a9a"},
        {"rgbi:1/0/0.5", "rgb:ffff/0000/8080"},
        {"rgbi:1.0/.25/0", "rgb:ffff/4040/0000"},
        {"rgbi:1.5/0/0", ""},
        {"rgbi:1/0", ""},
        {"#ffff", ""},
        {"rgb:12345/0/0", ""},
        {"CIEXYZ:1/1/1", ""}, // device-dependent forms are not taken
        {"red", ""},
    };
    for (const Case& c : cases) {
        CommandTerminal t;
        // Three sequences per case: set a known colour, try the case's string, then query.
        t.feed(osc("4;1;#010203")).feed(osc(std::string("4;1;") + c.colour)).feed(osc("4;1;?"));
        // *c.reply tests for a non-empty string and picks the unchanged colour otherwise.
        EXPECT_EQ(t.replies(), osc(std::string("4;1;") + (*c.reply ? c.reply : "rgb:0101/0202/0303")))
            << c.colour;
    }
}

// The special colours (bold, underline, blink, reverse, italic) as OSC 5 0-4
// and as OSC 4 256-260; OSC 105 resets them to the foreground.
TEST(TerminalOsc, SpecialColours) {
    CommandTerminal t;
    // With no special colour set, OSC 5 reports the foreground.
    t.feed(osc("5;0;?"));
    EXPECT_EQ(t.replies(), osc("5;0;rgb:8a3d/8a3d/8a3d")) << "unset: the foreground";
    // OSC 5 n and OSC 4 256+n reach the same storage, so colours set through 5;0 and 5;1 are read
    // back through 4;256 and 4;257.
    t.feed(osc("5;0;#ff0000;1;#00ff00")).feed(osc("4;256;?;257;?")).feed(osc("5;1;?"));
    EXPECT_EQ(t.replies(), osc("4;256;rgb:ffff/0000/0000") + osc("4;257;rgb:0000/ffff/0000") +
                               osc("5;1;rgb:0000/ffff/0000"));
    // The other direction: OSC 4 260 is read back as OSC 5 4.
    t.feed(osc("4;260;#0000ff")).feed(osc("5;4;?"));
    EXPECT_EQ(t.replies(), osc("5;4;rgb:0000/0000/ffff"));
    // OSC 105 with an index resets only that special colour. 0 falls back to the foreground while
    // 1 keeps its green.
    t.feed(osc("105;0")).feed(osc("5;0;?;1;?"));
    EXPECT_EQ(t.replies(), osc("5;0;rgb:8a3d/8a3d/8a3d") + osc("5;1;rgb:0000/ffff/0000"));
    // OSC 105 with no index resets every special colour, so 257 reports the foreground again.
    t.feed(osc("105")).feed(osc("4;257;?"));
    EXPECT_EQ(t.replies(), osc("4;257;rgb:8a3d/8a3d/8a3d"));
    // Index 5 and index 261 lie past the five special colours and are ignored without a reply.
    t.feed(osc("5;5;?")).feed(osc("4;261;?"));
    EXPECT_EQ(t.replies(), "") << "past the last special colour";
}

TEST(TerminalOsc, PointerAndSelectionColoursAreKeptAndReset) {
    CommandTerminal t;
    // Codes 17 and 19 are set. The query run from 17 then asks 17, 18 and 19, and unset 18 reports
    // the foreground.
    t.feed(osc("17;#336699")).feed(osc("19;#ffffff")).feed(osc("17;?;?;?"));
    EXPECT_EQ(t.replies(),
              osc("17;rgb:3333/6666/9999") + osc("18;rgb:8a3d/8a3d/8a3d") + osc("19;rgb:ffff/ffff/ffff"));
    // OSC 117 sends 17 back to the foreground.
    t.feed(osc("117")).feed(osc("17;?"));
    EXPECT_EQ(t.replies(), osc("17;rgb:8a3d/8a3d/8a3d"));
    t.feed(osc("19;?"));
    EXPECT_EQ(t.replies(), osc("19;rgb:ffff/ffff/ffff")) << "OSC 117 resets only 17";
}

TEST(TerminalOsc, FullResetBringsBackTheColoursProgramsChanged) {
    CommandTerminal t;
    const Color foreground = t.terminal.foregroundColor;
    const auto defaults = t.terminal.palette().defaults();
    // Four kinds of colour are changed first: the foreground, a palette entry, a special colour
    // and the cursor colour.
    t.feed(osc("10;#123456")).feed(osc("4;3;#010203")).feed(osc("5;0;#010203")).feed(osc("12;#00ff00"));
    // ESC c is split into two literals because "\x1bc" would be read as a single hex escape. The
    // full reset then restores all four colours.
    t.feed("\x1b"
           "c");
    EXPECT_EQ(t.terminal.foregroundColor, foreground);
    EXPECT_EQ(t.terminal.palette().colors(), defaults);
    EXPECT_EQ(t.terminal.palette().special(0), std::nullopt);
    EXPECT_EQ(t.terminal.cursorColor, std::nullopt);
}

TEST(TerminalOsc, WorkingDirectoryMustBeALocalFileUrl) {
    struct Case {
        const char* url;
        bool accepted;
    };
    // OSC 7 is taken only from a file URL whose host is empty, localhost, or localHostName,
    // compared without regard to case. A path must follow the host, and the "file:/" form with one
    // slash is refused.
    const Case cases[] = {
        {"file:///home/dev", true},
        {"file://localhost/tmp", true},
        {"file://korvid-box/srv", true},
        {"FILE://Korvid-Box/srv", true},
        {"file://elsewhere/etc", false},
        {"file://korvid-box", false},
        {"/home/dev", false},
        {"http://korvid-box/x", false},
        {"file:/home/dev", false},
    };
    for (const Case& c : cases) {
        CommandTerminal t;
        // localHostName is set before feeding so the host check sees it.
        t.terminal.localHostName = "korvid-box";
        t.feed(osc(std::string("7;") + c.url));
        // A refused URL leaves the directory unset and does not notify the delegate.
        EXPECT_EQ(t.terminal.hostCurrentDirectory.has_value(), c.accepted) << c.url;
        EXPECT_EQ(t.delegate.directoryUpdates, c.accepted ? 1 : 0) << c.url;
        if (c.accepted) {
            // An accepted URL is stored unchanged, even with an upper-case scheme or host.
            EXPECT_EQ(*t.terminal.hostCurrentDirectory, c.url) << "kept as given";
        }
    }
}

TEST(TerminalOsc, DirectoryAndDocumentOnlyFromATrustedProcess) {
    CommandTerminal t;
    // With the delegate untrusted, both OSC 7 and OSC 6 are dropped.
    t.delegate.trusted = false;
    t.feed(osc("7;file:///tmp")).feed(osc("6;file:///tmp/a.txt"));
    EXPECT_FALSE(t.terminal.hostCurrentDirectory);
    EXPECT_FALSE(t.terminal.hostCurrentDocument);
    t.delegate.trusted = true;
    // Once trusted, the OSC 6 document is stored and counted once. An OSC 7 path holding an
    // invalid UTF-8 byte is still refused.
    t.feed(osc("6;file:///tmp/a.txt")).feed(osc("7;file:///tmp/\xff"));
    EXPECT_EQ(t.terminal.hostCurrentDocument, "file:///tmp/a.txt");
    EXPECT_EQ(t.delegate.documentUpdates, 1);
    EXPECT_FALSE(t.terminal.hostCurrentDirectory) << "not UTF-8";
}

// ---- Hyperlinks ----

TEST(TerminalOsc, HyperlinkMarksExactlyTheCellsWrittenWhileOpen) {
    CommandTerminal t;
    // OSC 8 params;uri opens a link and "8;;" closes it. Only the cells written in between carry
    // it.
    t.feed("ab" + osc("8;id=1;http://x/") + "link" + osc("8;;") + "z");
    // linkMask gives one character per column, with L for a linked cell.
    EXPECT_EQ(t.linkMask(0, 8), "..LLLL..");
    // linkAt returns the whole payload, params included. parseHyperlinkPayload keeps what follows
    // the first ';' and gives nullopt when there is none.
    EXPECT_EQ(t.linkAt(2, 0), "id=1;http://x/");
    EXPECT_EQ(parseHyperlinkPayload(t.linkAt(2, 0)), "http://x/");
    EXPECT_EQ(parseHyperlinkPayload("no-separator"), std::nullopt);
}

TEST(TerminalOsc, HyperlinkAcrossAWrapAndAtThePendingWrap) {
    CommandTerminal t(10, 4);
    // Traced: the cursor starts at column 8 of 10, so three characters fill columns 7 to 9 and the
    // other five wrap onto row 1.
    t.feed("\x1b[1;8H" + osc("8;;u") + "abcdefgh" + osc("8;;"));
    EXPECT_EQ(t.linkMask(0, 10), ".......LLL");
    EXPECT_EQ(t.linkMask(1, 10), "LLLLL.....");

    // Text that ends in the last column leaves the wrap pending: the last
    // cell is part of the link and the next row is not.
    t.feed("\x1b[3;8H" + osc("8;;v") + "abc" + osc("8;;"));
    // "abc" fills columns 7 to 9, so the link closes before any wrap happens and row 3 is
    // untouched.
    EXPECT_EQ(t.linkMask(2, 10), ".......LLL");
    EXPECT_EQ(t.linkMask(3, 10), "..........");

    // A link opened while a wrap is pending starts on the next row.
    t.feed("\x1b[4;1H\x1b[2J\x1b[1;8Hxyz" + osc("8;;w") + "12" + osc("8;;"));
    // After a clear, "xyz" fills the last three columns and leaves the wrap pending. The link's
    // first cell is therefore row 1, column 0.
    EXPECT_EQ(t.linkMask(0, 10), "..........");
    EXPECT_EQ(t.linkMask(1, 10), "LL........");
}

TEST(TerminalOsc, HyperlinkRowsCountTheScrollbackWhenItIsFull) {
    // 3 rows and 5 rows of scrollback: after 20 lines the ring is full and
    // every further line drops the oldest one.
    CommandTerminal t(10, 3, 5);
    // Twenty lines overfill the 8-line ring (3 screen rows plus 5 of scrollback), so later lines
    // drop the oldest.
    for (int i = 0; i < 20; ++i)
        t.feed("line\r\n");
    // The marked range runs from the opening cell to the closing cell, so the blank tails of "one"
    // and "two" are marked too. Rows are found through the full ring, and an offset off by one
    // would mark the row above.
    t.feed(osc("8;;http://a") + "one\r\ntwo\r\nthr" + osc("8;;"));
    EXPECT_EQ(t.terminal.screenRowText(0), "one");
    EXPECT_EQ(t.linkMask(0, 10), "LLLLLLLLLL");
    EXPECT_EQ(t.linkMask(1, 10), "LLLLLLLLLL");
    EXPECT_EQ(t.linkMask(2, 10), "LLL.......");
    Buffer& buffer = t.terminal.activeBuffer();
    // yBase is the buffer index of screen row 0, so the line before it is the newest scrollback
    // line.
    const BufferLine& above = buffer.lines()[buffer.yBase() - 1];
    EXPECT_FALSE(t.terminal.linkOf(above[0])) << "the row before the link is not marked";

    // The same on one row: opened at column 3 after the screen scrolled.
    t.feed("\r\n\r\n\x1b[3;4H" + osc("8;;http://b") + "abc" + osc("8;;"));
    // Two newlines scroll, then the cursor moves to row 3, column 4 (1-based). Only the three
    // written cells on screen row 2 are marked, and the row above stays clear.
    EXPECT_EQ(t.linkMask(2, 10), "...LLL....");
    EXPECT_EQ(t.linkMask(1, 10), "..........");
}

TEST(TerminalOsc, HyperlinkOpenedAgainClosesTheFirstAndResetDropsIt) {
    CommandTerminal t;
    // Opening a second link while one is open ends the first there. AA carry a, BB carry b, and cc
    // carry nothing.
    t.feed(osc("8;;a") + "AA" + osc("8;;b") + "BB" + osc("8;;") + "cc");
    EXPECT_EQ(t.linkAt(1, 0), ";a");
    EXPECT_EQ(t.linkAt(2, 0), ";b");
    EXPECT_EQ(t.linkMask(0, 6), "LLLL..");

    // A full reset forgets the open link; a link opened on one screen and
    // closed on the other marks nothing.
    t.feed(osc("8;;c") +
           "\x1b"
           "c"
           "xx" +
           osc("8;;"));
    // ESC c while the link is open drops it, so xx is unmarked even though a close follows.
    EXPECT_EQ(t.linkMask(0, 4), "....");
    // CSI ?1049h changes screens with the link open. Closing it on the alternate screen marks
    // nothing on the screen now shown.
    t.feed(osc("8;;d") + "\x1b[?1049hyy" + osc("8;;"));
    EXPECT_EQ(t.linkMask(0, 4), "....");
}

TEST(TerminalOsc, HyperlinkTablesArePerTerminal) {
    CommandTerminal a;
    CommandTerminal b;
    // Each terminal's first link gets the first code of its own table, so the raw codes compare
    // equal while the targets differ.
    a.feed(osc("8;;https://example.invalid/a") + "x" + osc("8;;"));
    b.feed(osc("8;;https://example.invalid/b") + "y" + osc("8;;"));
    // Both take the first atom, each for its own target.
    EXPECT_EQ(a.terminal.linkOf(*a.terminal.getCharData(0, 0)),
              b.terminal.linkOf(*b.terminal.getCharData(0, 0)));
    EXPECT_EQ(a.linkAt(0, 0), ";https://example.invalid/a");
    EXPECT_EQ(b.linkAt(0, 0), ";https://example.invalid/b");
    // A second link to the same target shares the atom.
    a.feed(osc("8;;https://example.invalid/a") + "z" + osc("8;;"));
    // extras carries the cell's atom. A link to a known target reuses the atom, and the table
    // stays at one entry.
    EXPECT_EQ(a.terminal.getCharData(1, 0)->extras, a.terminal.getCharData(0, 0)->extras);
    EXPECT_EQ(a.terminal.hyperlinks().size(), 1u);
}

TEST(TerminalOsc, ManyDistinctLinksStayCheap) {
    // A program that opens 100,000 distinct links, one cell each, all of
    // them kept in the scrollback: more than the table holds.  Each link
    // must cost O(1); links beyond what the table holds show without a
    // target, and the table keeps the ones cells carry.
    CommandTerminal t(80, 24, 2000);
    // Each link is a BEL-terminated open, one "L" cell and a close, giving 100,000 links in one
    // input string.
    std::string input;
    for (int i = 0; i < 100000; ++i)
        input += "\x1b]8;;http://x/" + std::to_string(i) + "\x07L\x1b]8;;\x07";
    t.feed(input);
    const HyperlinkAtoms& links = t.terminal.hyperlinks();
    // The table never grows past its capacity.
    EXPECT_LE(links.size(), HyperlinkAtoms::capacity);
    // The bound assumes at most one reclaim per capacity/4 new links.
    EXPECT_LE(links.reclaimCount(), 100000 / (HyperlinkAtoms::capacity / 4));
    // The newest link on the screen still carries its own target or none.
    const std::string last = t.linkAt(79, 23);
    EXPECT_TRUE(last.empty() || last == ";http://x/99999") << last;
    // Once the old links have scrolled away, new links get atoms again (at
    // the latest when a quarter of the table's worth of new links has come).
    std::string more(2100, '\n');
    // capacity/4 further links give a reclaim the chance to free the codes no cell carries any
    // more.
    for (size_t i = 0; i < HyperlinkAtoms::capacity / 4; ++i)
        more += osc("8;;http://y/" + std::to_string(i)) + "M" + osc("8;;");
    t.feed(more + osc("8;;http://x/after") + "A" + osc("8;;"));
    // getCursorLocation gives (column, row). The cell left of the cursor holds "A".
    EXPECT_EQ(t.linkAt(t.terminal.getCursorLocation().first - 1, t.terminal.getCursorLocation().second),
              ";http://x/after");
}

TEST(HyperlinkAtoms, AFullTableReusesAtomsNoCellCarries) {
    HyperlinkAtoms atoms;
    std::vector<TinyAtomCode> onScreen;
    int walks = 0;
    // setMarkInUse installs the walk that a reclaim runs to learn which codes cells still carry.
    // Here it counts walks and marks every tenth code.
    atoms.setMarkInUse([&](HyperlinkAtoms::Marks& marks) {
        ++walks;
        for (TinyAtomCode code : onScreen)
            marks.mark(code);
    });
    // Empty targets and targets longer than maxTargetBytes are refused. Code 0 never has a target.
    EXPECT_EQ(atoms.acquire(""), std::nullopt);
    EXPECT_EQ(atoms.acquire(std::string(HyperlinkAtoms::maxTargetBytes + 1, 'x')), std::nullopt);
    EXPECT_EQ(atoms.target(0), std::nullopt);
    for (size_t i = 0; i < HyperlinkAtoms::capacity; ++i) {
        const auto code = atoms.acquire("https://example.invalid/" + std::to_string(i));
        ASSERT_TRUE(code) << i;
        if (i % 10 == 0) onScreen.push_back(*code);
    }
    // Codes start at 1, so target 7 holds code 8. A known target is found even in a full table,
    // without a walk.
    EXPECT_EQ(atoms.acquire("https://example.invalid/7"), TinyAtomCode(8));
    // Full: the first new target reclaims, keeping what cells carry.
    const auto fresh = atoms.acquire("https://example.invalid/fresh");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(walks, 1);
    // Size is the marked codes plus the fresh one.
    EXPECT_EQ(atoms.size(), onScreen.size() + 1);
    EXPECT_EQ(atoms.target(onScreen[5]), "https://example.invalid/50");
    EXPECT_EQ(atoms.target(*fresh), "https://example.invalid/fresh");
    // A kept target still maps back to its own code.
    EXPECT_EQ(atoms.acquire("https://example.invalid/50"), onScreen[5]);
}

TEST(HyperlinkAtoms, AFullTableOfLiveLinksRefusesWithoutWalkingEachTime) {
    HyperlinkAtoms atoms;
    int walks = 0;
    atoms.setMarkInUse([&](HyperlinkAtoms::Marks& marks) {
        ++walks;
        // Every code from 1 to capacity is marked, so a reclaim can free nothing.
        for (size_t code = 1; code <= HyperlinkAtoms::capacity; ++code)
            marks.mark(TinyAtomCode(code));
    });
    for (size_t i = 0; i < HyperlinkAtoms::capacity; ++i)
        ASSERT_TRUE(atoms.acquire("t" + std::to_string(i)));
    // After a walk that freed nothing, later refusals do not walk again: at most one walk in 1000
    // attempts.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(atoms.acquire("more " + std::to_string(i)), std::nullopt);
    EXPECT_LE(walks, 1);
    // Known targets keep their atoms.
    EXPECT_EQ(atoms.acquire("t0"), TinyAtomCode(1));
}

TEST(HyperlinkAtoms, TargetsAreHeldUnderAByteBudget) {
    HyperlinkAtoms atoms;
    // Each target is at most maxTargetBytes - 5 bytes long, so each would fit alone. Only the
    // total budget stops them.
    const std::string big(HyperlinkAtoms::maxTargetBytes - 8, 'u');
    size_t taken = 0;
    for (int i = 0; i < 1000; ++i)
        if (atoms.acquire(big + std::to_string(i))) ++taken;
    EXPECT_LE(atoms.totalBytes(), HyperlinkAtoms::maxTotalBytes);
    // The lower bound charges each target maxTargetBytes + 8 bytes, more than its length, so the
    // budget must admit at least that many.
    EXPECT_GE(taken, HyperlinkAtoms::maxTotalBytes / (HyperlinkAtoms::maxTargetBytes + 8));
    EXPECT_LT(taken, 1000u);
}

// ---- Progress, clipboard, notifications, inline files ----

TEST(TerminalOsc, ProgressReports) {
    using S = ProgressReport::State;
    struct Case {
        const char* data;
        std::optional<S> state;
        std::optional<int> progress;
    };
    // OSC 9;4;state;progress. 250 is capped at 100. A missing or empty value gives 0 for set.
    // Remove, indeterminate and pause carry none. Non-numeric values, states 5 and 12, a missing
    // state and other subcommands produce no report.
    const Case cases[] = {
        {"4;1", S::set, 0},
        {"4;3", S::indeterminate, {}},
        {"4;1;250", S::set, 100},
        {"4;0;50", S::remove, {}},
        {"4;2;40", S::error, 40},
        {"4;4", S::pause, {}},
        {"4;1;", S::set, 0},
        {"4;1;x", {}, {}},
        {"hello", {}, {}},
        {"4;5", {}, {}},
        {"4", {}, {}},
        {"4;12", {}, {}},
    };
    for (const Case& c : cases) {
        CommandTerminal t;
        t.feed(osc(std::string("9;") + c.data));
        // ASSERT stops the case before progress[0] is read when no report came.
        ASSERT_EQ(t.delegate.progress.size(), c.state ? 1u : 0u) << c.data;
        if (!c.state) continue;
        EXPECT_EQ(t.delegate.progress[0].state, *c.state) << c.data;
        EXPECT_EQ(t.delegate.progress[0].progress, c.progress) << c.data;
    }
}

TEST(TerminalOsc, UnrecognisedCommandsAreLoggedOnlyWhenAsked) {
    CommandTerminal t;
    ::testing::internal::CaptureStdout();
    // By default an unknown OSC 9 and an unknown APC X log nothing.
    t.feed(osc("9;hello")).feed("\x1b_Xabc\x1b\\");
    EXPECT_TRUE(t.delegate.logLines.empty()) << "silent by default";
    t.terminal.silentLog = false;
    // With logging on, a malformed progress report logs as code 9, and 133 and APC X are logged.
    // APC G is not logged, so it counts as known.
    t.feed(osc("9;4;1;x")).feed(osc("133;A")).feed("\x1b_Xabc\x1b\\").feed("\x1b_Ga=q;\x1b\\");
    EXPECT_EQ(t.delegate.logLines,
              (std::vector<std::string>{"Grelmark: Unknown OSC code: 9", "Grelmark: Unknown OSC code: 133",
                                        "Grelmark: Unknown APC code: X"}));
    // stdout is captured to show that log lines go only through the delegate.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "the engine never prints";
    EXPECT_TRUE(t.delegate.progress.empty());
}

TEST(TerminalOsc, ClipboardWritesAreStrictBase64) {
    CommandTerminal t;
    // OSC 52 selection;base64. An empty, "p" or "c" selection all copy, and an empty data field
    // copies an empty string.
    t.feed(osc("52;;aGk=")).feed(osc("52;p;w6k=")).feed(osc("52;c;"));
    EXPECT_EQ(t.delegate.copies, (std::vector<std::string>{"hi", "\xc3\xa9", ""}));
    t.delegate.copies.clear();
    // Refused: missing padding, an inner space, padding mid-string, and no data field.
    t.feed(osc("52;c;aGk")).feed(osc("52;c;aG k=")).feed(osc("52;c;a=Gk")).feed(osc("52;c"));
    EXPECT_TRUE(t.delegate.copies.empty());
}

TEST(TerminalOsc, ClipboardWritesAreSizeCapped) {
    CommandTerminal t;
    const size_t limit = Terminal::maxClipboardWriteBytes;
    // limit/3*4 base64 characters decode to limit/3*3 bytes, at most the limit, so the write is
    // accepted.
    t.feed(osc("52;c;" + std::string(limit / 3 * 4, 'A')));
    ASSERT_EQ(t.delegate.copies.size(), 1u);
    EXPECT_EQ(t.delegate.copies[0].size(), limit / 3 * 3);
    // (limit/3+2)*4 characters decode to limit/3*3 + 6 bytes, which is always above the limit, so
    // the write is dropped.
    t.feed(osc("52;c;" + std::string((limit / 3 + 2) * 4, 'A')));
    EXPECT_EQ(t.delegate.copies.size(), 1u) << "the larger write is dropped";
}

TEST(TerminalOsc, ClipboardReadIsAnsweredOnlyWithTheHostsData) {
    CommandTerminal t;
    // With no host clipboard data, the read gets no reply at all.
    t.feed(osc("52;c;?"));
    EXPECT_EQ(t.replies(), "") << "no data from the host, no reply";
    t.delegate.clipboard = std::vector<uint8_t>{'h', 'i', '!'};
    // The host bytes "hi!" come back as aGkh. An empty selection is answered as "c".
    t.feed(osc("52;c;?")).feed(osc("52;;?"));
    EXPECT_EQ(t.replies(), osc("52;c;aGkh") + osc("52;c;aGkh"));
}

TEST(TerminalOsc, Notifications) {
    CommandTerminal t;
    // 777;notify;title;body keeps the rest after the title as the body, semicolons included. A
    // missing body field or another subcommand is dropped, while an empty body is kept.
    t.feed(osc("777;notify;T;a;b")).feed(osc("777;notify;T")).feed(osc("777;other;T;b"));
    t.feed(osc("777;notify;Title;"));
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(t.delegate.notifications, (std::vector<Pair>{{"T", "a;b"}, {"Title", ""}}));
}

TEST(TerminalOsc, NotificationSequencesReachTheHostAndProgressReportsDoNot) {
    CommandTerminal t;
    // Plain OSC 9 text and OSC 99 reach notificationSequences with their codes. 9;4;… goes to
    // progress instead.
    t.feed(osc("9;Build finished")).feed(osc("9;4;1;50")).feed(osc("99;i=1:p=title;Done"));
    // An empty payload, non-UTF-8 bytes and a 17 KiB OSC 99 payload are all withheld.
    t.feed(osc("9;")).feed(osc("9;bad \xff")).feed(osc("99;" + std::string(17 * 1024, 'x')));
    using Pair = std::pair<int, std::string>;
    EXPECT_EQ(t.delegate.notificationSequences,
              (std::vector<Pair>{{9, "Build finished"}, {99, "i=1:p=title;Done"}}));
    ASSERT_EQ(t.delegate.progress.size(), 1u);
}

TEST(TerminalOsc, InlineFilesAndOtherContent) {
    using R = ImageSizeRequest;
    struct Case {
        const char* args;
        R width, height;
        bool preserve;
    };
    // Traces: 50% is a percentage. Width 0 is automatic. 300 cells, 5000px and 101% fall back to
    // automatic. A later inline=1 overrides inline=0, and preserveAspectRatio=0 clears the flag.
    const Case cases[] = {
        {"inline=1;width=50%", R::percent(50), R::automatic(), true},
        {"inline=1;width=0;height=10", R::automatic(), R::cells(10), true},
        {"inline=1;width=300;height=300px", R::automatic(), R::pixels(300), true},
        {"inline=1;width=auto;height=5000px;preserveAspectRatio=0", R::automatic(), R::automatic(), false},
        {"width=1;inline=0;inline=1;height=101%", R::cells(1), R::automatic(), true},
    };
    for (const Case& c : cases) {
        CommandTerminal t;
        // The form is File=args:base64, so "aGk=" must arrive as "hi".
        t.feed(osc(std::string("1337;File=") + c.args + ":aGk="));
        ASSERT_EQ(t.delegate.images.size(), 1u) << c.args;
        EXPECT_EQ(t.delegate.images[0].data, "hi");
        EXPECT_EQ(t.delegate.images[0].width, c.width) << c.args;
        EXPECT_EQ(t.delegate.images[0].height, c.height) << c.args;
        EXPECT_EQ(t.delegate.images[0].preserveAspectRatio, c.preserve) << c.args;
    }

    CommandTerminal t;
    // A file without inline=1 and CurrentDir pass through as raw content, while SetMark does not.
    // Bad base64 and a missing ':' data part are dropped entirely.
    t.feed(osc("1337;File=name=eA==:aGk=")).feed(osc("1337;CurrentDir=/tmp")).feed(osc("1337;SetMark"));
    t.feed(osc("1337;File=inline=1:!!")).feed(osc("1337;File=inline=1"));
    EXPECT_EQ(t.delegate.iTermContents, (std::vector<std::string>{"File=name=eA==:aGk=", "CurrentDir=/tmp"}));
    EXPECT_TRUE(t.delegate.images.empty());
}

TEST(TerminalOsc, HostHandlerReplacesTheBuiltInOne) {
    CommandTerminal t;
    std::vector<std::string> seen;
    // A registered handler gets the payload after "4;", and the built-in reply no longer happens.
    t.terminal.registerOscHandler(4, [&](ByteSpan data) { seen.emplace_back(data.begin(), data.end()); });
    t.feed(osc("4;1;?"));
    EXPECT_EQ(seen, std::vector<std::string>{"1;?"});
    EXPECT_EQ(t.replies(), "");
}

TEST(TerminalOsc, RepliesDoNotDependOnHowTheInputIsSplit) {
    // The script mixes ST and BEL OSC queries, a DCS $q request, a clipboard read and CSI ?u.
    const std::string script = osc("4;1;?") + "\x1b]10;?\x07" + osc("11;?") + "\x1bP$qm\x1b\\" +
                               osc("52;c;?") + "\x1b[?u" + osc("4;2;?");
    CommandTerminal whole;
    whole.delegate.clipboard = std::vector<uint8_t>{'o', 'k'};
    whole.feed(script);
    const std::string expected = whole.replies();
    // Traced: five OSC replies and one DCS reply use two ESC bytes each, and the CSI ?u reply uses
    // one: 10 + 2 + 1 = 13.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\x1b'), 13);
    // Chunks of 1, 2, 3 and 7 bytes cut sequences at many different positions.
    for (size_t chunk : {1, 2, 3, 7}) {
        CommandTerminal split;
        split.delegate.clipboard = std::vector<uint8_t>{'o', 'k'};
        for (size_t at = 0; at < script.size(); at += chunk)
            split.feed(script.substr(at, chunk));
        EXPECT_EQ(split.replies(), expected) << "chunks of " << chunk;
    }
}

TEST(TerminalOsc, EditorStartUpQueriesAreAnswered) {
    // What a full-screen editor asks at start-up: the background colour (BEL
    // terminated), the keyboard protocol's flags, the device attributes, and
    // the rendition through a status string.
    CommandTerminal t;
    // Only OSC 11, CSI ?u, CSI c and DCS $q m answer; the rest change state silently. The colon
    // SGR 48:2:1:2:3 is reported back in semicolon form.
    t.feed("\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=\x1b[H\x1b[2J\x1b]11;?\x07\x1b[?2004h\x1b[?u\x1b[c"
           "\x1b[48:2:1:2:3m\x1bP$qm\x1b\\\x1b[m");
    EXPECT_EQ(t.replies(), "\x1b]11;rgb:0000/0000/0000\x1b\\"
                           "\x1b[?0u"
                           "\x1b[?65;4;1;2;6;21;22;17;28c"
                           "\x1bP1$r0;48;2;1;2;3m\x1b\\");
}

// Links opened and closed among scrolling, resizes, scrollback clears and
// screen switches: marking stays inside the buffer, and every atom a cell
// carries stays alive however many links come and go.
TEST(TerminalOsc, HyperlinksStaySoundUnderRandomEditing) {
    CommandTerminal t(20, 6, 30);
    // Walks every cell of both buffers. It fails when a linked cell's code has no target or one
    // not made by this test, that is, when a live atom was given away.
    auto checkAtoms = [&] {
        for (Buffer* buffer : {&t.terminal.getNormalBuffer(), &t.terminal.getAltBuffer()}) {
            for (int row = 0; row < buffer->lines().count(); ++row) {
                const BufferLine& line = buffer->lines()[row];
                for (int col = 0; col < line.count(); ++col) {
                    const TinyAtomCode link = t.terminal.linkOf(line[col]);
                    if (!link) continue;
                    const auto target = t.terminal.hyperlinkTarget(link);
                    if (!target || !target->starts_with(";https://example.invalid/stress/")) return false;
                }
            }
        }
        return true;
    };
    // The fixed seed makes every run take the same steps.
    std::mt19937 random(7);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Line feeds, scrollback clear, both screen switches, scroll regions, margins, reverse index,
    // home, clear and a three-byte UTF-8 character.
    const char* edits[] = {
        "\r\n",      "\x1b[3J", "\x1b[?1049h", "\x1b[?1049l", "\x1b[2;5r",   "\x1b[r", "\x1b[?69h\x1b[3;12s",
        "\x1b[?69l", "\x1bM",   "\x1b[H",      "\x1b[2J",     "\xe4\xb8\x80"};
    for (int step = 0; step < 40000; ++step) {
        switch (pick(6)) {
        case 0: t.feed(osc("8;;https://example.invalid/stress/" + std::to_string(step))); break;
        case 1:
            // Atoms are given back only while a link closes: look right after.
            t.feed(osc("8;;"));
            ASSERT_TRUE(checkAtoms()) << "step " << step;
            break;
        case 2: t.feed(std::string(size_t(pick(30)), char('a' + pick(26)))); break;
        case 3: t.feed(edits[pick(std::size(edits))]); break;
        case 4:
            // Only one time in twenty, to sizes from 2 to 31 columns and 1 to 10 rows.
            if (pick(20) == 0) t.terminal.resize(2 + pick(30), 1 + pick(10));
            break;
        default:
            // Random positions up to row 8 and column 25 can lie past the 20x6 screen.
            t.feed("\x1b[" + std::to_string(1 + pick(8)) + ";" + std::to_string(1 + pick(25)) + "H");
            break;
        }
    }
}
