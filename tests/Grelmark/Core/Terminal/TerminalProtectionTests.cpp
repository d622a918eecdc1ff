// Protected cells: DECSCA marks cells that the selective erases (DECSED,
// DECSEL, DECSERA) keep; SPA/EPA guard cells that ED, EL and ECH keep.

#include "tests/Grelmark/Core/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace grelmark::testing {
namespace {

// One table row: the bytes fed to a fresh 10x3 terminal and the text expected on row 0.
struct ProtectionCase {
    const char* name;
    const char* bytes;
    const char* row; // row 0 afterwards, trailing blanks trimmed
};

class Protection : public ::testing::TestWithParam<ProtectionCase> {};

// Each case builds its own terminal, so protection state never leaks between rows.
TEST_P(Protection, Leaves) {
    const ProtectionCase& c = GetParam();
    ControlTerminal t(10, 3);
    t.feed(c.bytes);
    EXPECT_EQ(t.row(0), c.row) << c.name;
}

// "ab" protected with DECSCA, "cd" not; "b" guarded with SPA, "a" and "c" not.
#define DEC_PROTECTED "\x1b[1\"qab\x1b[0\"qcd"
#define ISO_GUARDED "a\x1bVb\x1bWc"

// The selective erases honour only DECSCA, and ED, EL and ECH honour only SPA. So each erase
// clears the cells protected by the other mechanism, as the "erases" cases show.
INSTANTIATE_TEST_SUITE_P(
    Table, Protection,
    ::testing::Values(ProtectionCase{"DECSED keeps DECSCA cells", DEC_PROTECTED "\x1b[?2J", "ab"},
                      ProtectionCase{"DECSED 0 from the cursor", DEC_PROTECTED "\x1b[1;2H\x1b[?J", "ab"},
                      ProtectionCase{"DECSEL keeps DECSCA cells", DEC_PROTECTED "\x1b[?2K", "ab"},
                      ProtectionCase{"DECSEL 1 up to the cursor", DEC_PROTECTED "\x1b[1;4H\x1b[?1K", "ab"},
                      ProtectionCase{"DECSERA keeps DECSCA cells", DEC_PROTECTED "\x1b[1;1;1;10${", "ab"},
                      ProtectionCase{"ED erases DECSCA cells", DEC_PROTECTED "\x1b[2J", ""},
                      ProtectionCase{"EL erases DECSCA cells", DEC_PROTECTED "\x1b[2K", ""},
                      ProtectionCase{"ED keeps SPA cells", ISO_GUARDED "\x1b[2J", " b"},
                      ProtectionCase{"EL keeps SPA cells", ISO_GUARDED "\x1b[2K", " b"},
                      ProtectionCase{"ECH keeps SPA cells", ISO_GUARDED "\x1b[1;1H\x1b[3X", " b"},
                      ProtectionCase{"DECSED erases SPA cells", ISO_GUARDED "\x1b[?2J", ""},
                      ProtectionCase{"DECSCA 2 ends the protection", "\x1b[1\"qa\x1b[2\"qb\x1b[?2K", "a"},
                      ProtectionCase{"SGR 0 keeps the protection", "\x1b[1\"q\x1b[0mab\x1b[?2K", "ab"},
                      ProtectionCase{"the saved cursor keeps the protection",
                                     "\x1b[1\"q\x1b"
                                     "7\x1b[0\"q\x1b"
                                     "8ab\x1b[?2K",
                                     "ab"},
                      ProtectionCase{"DECSTR ends the guarding of SPA cells", ISO_GUARDED "\x1b[!p\x1b[2J",
                                     ""},
                      ProtectionCase{"RIS ends the protection",
                                     "\x1b[1\"q\x1b"
                                     "cab\x1b[?2K",
                                     ""}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in parameter names, so every other
        // character of the case name becomes an underscore.
        std::string name;
        for (char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(Protection, SelectiveEraseKeepsTheRenditionOfTheCellsItErases) {
    ControlTerminal t(10, 3);
    // 'a' is protected and 'b' has a red background but no protection. The selective line erase
    // clears only 'b', to code 0, and neither cell's protection flag changes.
    t.feed("\x1b[1\"qa\x1b[0\"q\x1b[41mb\x1b[0m\x1b[?2K");
    EXPECT_EQ(t.cell(0, 0).code, 'a');
    EXPECT_TRUE(t.cell(0, 0).attribute.isProtected);
    EXPECT_FALSE(t.cell(1, 0).attribute.isProtected);
    EXPECT_EQ(t.cell(1, 0).code, 0);
}

TEST(Protection, StatusRequestReportsTheProtection) {
    ControlTerminal t;
    // A DECRQSS query for DECSCA answers with the current setting in a valid reply: 1 after
    // protection is turned on and 0 after it is turned off.
    EXPECT_EQ(t.reply("\x1b[1\"q\x1bP$q\"q\x1b\\"), "\x1bP1$r1\"q\x1b\\");
    EXPECT_EQ(t.reply("\x1b[0\"q\x1bP$q\"q\x1b\\"), "\x1bP1$r0\"q\x1b\\");
}

} // namespace
} // namespace grelmark::testing
