// `korvid view FILE --grab PNG` against pictures checked by eye: the viewer
// window drawn on the offscreen platform with fonts pinned through a
// fontconfig file that knows only the test fonts, so that the pictures do
// not depend on what else is installed.

#include "korvid/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

using namespace korvid::test;
namespace fs = std::filesystem;

namespace {

// The korvid program from the same build; the path is fixed at compile time by the
// KORVID_BINARY_DIR macro, so the test runs the binary built next to it.
const std::string korvidProgram = KORVID_BINARY_DIR "/korvid/korvid";
// Holds one checked picture per case, named after Picture::name, e.g. "viewer-readme.png";
// KORVID_UPDATE_EXPECTED makes the test write new ones here.
const fs::path pictures = fs::path(KORVID_SOURCE_DIR) / "tests/data/pictures";

// Runs a command through the shell and returns everything it wrote to standard output. If popen
// fails the result is just empty, and the exit status from pclose is dropped, so callers can judge
// the outcome only from the text.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    // Appends 4096-byte chunks until fread returns 0, which happens at end of output or on a read
    // error.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// A fontconfig file with DejaVu for text and Noto CJK for Korean notices;
// "monospace", "sans-serif" and Qt's "Sans Serif" pinned to DejaVu.
struct PinnedFonts {
    TempDir dir;
    fs::path file = dir / "fonts.conf";
    // Cleared when any requested family is missing. The test then skips instead of drawing with
    // whatever substitute fontconfig would pick.
    bool complete = true;

    // For each family, asks fc-match for the matched family name and its file. Keeps the folders
    // of the files found, then writes a config listing only those folders, so the viewer sees just
    // these fonts.
    PinnedFonts() {
        std::set<std::string> folders;
        for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "Noto Sans CJK KR"}) {
            // The format prints the family, a newline, then the font file path; the family part is
            // checked below, the path part gives the folder.
            auto found = run(std::string("fc-match -f '%{family}\\n%{file}' '") + family + "'");
            auto newline = found.find('\n');
            // fc-match answers with some font even for a family that is not installed, so a
            // returned family not containing the name asked for counts as missing.
            if (newline == std::string::npos || found.substr(0, newline).find(family) == std::string::npos) {
                complete = false;
                continue;
            }
            // A set, so families sharing a folder give one <dir> entry; std::set also keeps the
            // entries in a fixed order.
            folders.insert(fs::path(found.substr(newline + 1)).parent_path().string());
        }
        std::string config =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
            "<fontconfig>\n";
        for (const auto& folder : folders)
            config += "  <dir>" + folder + "</dir>\n";
        // The cache goes in the temporary folder so the user's font cache is neither read nor
        // written. The two accept aliases let Korean characters fall back to Noto CJK from either
        // DejaVu family.
        config +=
            "  <cachedir>" + (dir / "cache").string() +
            "</cachedir>\n"
            "  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>\n"
            "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
            "  <alias><family>Sans Serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
            "  <alias><family>DejaVu Sans</family><accept><family>Noto Sans CJK "
            "KR</family></accept></alias>\n"
            "  <alias><family>DejaVu Sans Mono</family><accept><family>Noto Sans CJK "
            "KR</family></accept></alias>\n"
            "</fontconfig>\n";
        writeFile(file, config);
    }
};

// A function-local static, so fc-match runs once per process on first use and every picture case
// shares the file; the folder lives until the program exits.
PinnedFonts& pinnedFonts() {
    static PinnedFonts fonts;
    return fonts;
}

// Pixels whose channels differ by more than 48 count as different; at most
// one in 200 may (antialiasing moves with the FreeType release).
struct Comparison {
    bool sameSize = false;
    long differing = 0;
    long total = 0;
};

// A pixel counts once when any of red, green or blue differs by more than 48, and alpha is
// ignored. On a size mismatch only sameSize is set and both counts stay 0.
Comparison compare(const QImage& a, const QImage& b) {
    Comparison c;
    c.sameSize = a.size() == b.size();
    if (!c.sameSize) return c;
    // Widened to long before multiplying; a 640x420 grab gives 268800 pixels.
    c.total = long(a.width()) * a.height();
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 ||
                std::abs(qBlue(p) - qBlue(q)) > 48)
                ++c.differing;
        }
    return c;
}

struct Picture {
    const char* name;
    const char* file;
    std::string content;
    bool coloured; // needs the highlighter's scripts
};

// Twelve fixed leading bytes, whose embedded NULs need the explicit length of 12 or the literal
// would stop at the first one, then 4000 generated bytes.
std::string binaryContent() {
    std::string bytes("\x7f"
                      "ELF\x02\x01\x01\0\0\0\0\0",
                      12);
    // Because 37 is odd, i*37 mod 256 visits all 256 byte values; e.g. i=7 gives 259 & 0xff = 3.
    for (int i = 0; i < 4000; ++i)
        bytes += char((i * 37) & 0xff);
    return bytes;
}

const Picture readme{"viewer-readme", "README.md",
                     "# Korvid sample\n\nA README with the things people put in one.\n\n"
                     "| Option | Default | Meaning |\n|---|---:|---|\n| `--size` | 900x640 | window size |\n"
                     "| `--grab` | — | save a picture |\n\n## Tasks\n\n- [x] parse the Markdown\n"
                     "- [ ] colour the code\n- an item with ~~struck~~ text and https://example.com\n\n"
                     "```cpp\nint sum(const std::vector<int>& values) {\n    int total = 0; // running\n"
                     "    for (int v : values) total += v;\n    return total;\n}\n```\n\n> A quote.\n",
                     false};
const Picture python{
    "viewer-python", "tool.py",
    "#!/usr/bin/env python3\n\"\"\"A small tool.\"\"\"\nimport sys\n\n\nclass Counter:\n"
    "    def __init__(self, start: int = 0):\n        self.value = start  # so far\n\n"
    "    def add(self, n: int) -> int:\n        self.value += n\n        return self.value\n",
    true};
const Picture binary{"viewer-binary", "program.bin", binaryContent(), false};

} // namespace

// Parameterised by Picture, so readme, python and binary each run as a separate test case.
class ViewerPicture : public ::testing::TestWithParam<Picture> {};

TEST_P(ViewerPicture, MatchesTheCheckedPicture) {
    const Picture& picture = GetParam();
    auto& fonts = pinnedFonts();
    // Skipping instead of failing, because a picture drawn with other fonts cannot match the
    // checked one.
    if (!fonts.complete) GTEST_SKIP() << "the test fonts (DejaVu, Noto Sans CJK) are not installed";
    const std::string highlighter = std::string(KORVID_HIGHLIGHTJS_DIR);
    if (picture.coloured && !fs::exists(fs::path(highlighter) / "highlight.min.js"))
        GTEST_SKIP() << "highlighter scripts not installed";
    TempDir dir;
    writeFile(dir / picture.file, picture.content);
    const auto out = dir / "out.png";
    // Without colours the picture does not depend on the highlighter at all.
    const std::string scripts = picture.coloured ? highlighter : (dir / "no-scripts").string();
    // Fixes everything that could change the picture: the pinned font config, the offscreen
    // platform, scale 1 and 96 dpi. timeout 60 ends a hung viewer, and all output is discarded.
    const std::string command = "FONTCONFIG_FILE='" + fonts.file.string() +
                                "' QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 QT_FONT_DPI=96 "
                                // The script engine keeps a few blocks to the end.
                                "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
                                "KORVID_HIGHLIGHTJS_DIR='" +
                                scripts + "' timeout 60 '" + korvidProgram +
                                "' view --size 640x420 --grab '" + out.string() + "' '" +
                                (dir / picture.file).string() + "' >/dev/null 2>&1";
    // std::system returns the shell's status, so a viewer failure or the timeout firing both fail
    // here; the command is printed for rerunning by hand.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const auto expectedPath = pictures / (std::string(picture.name) + ".png");
    // With KORVID_UPDATE_EXPECTED set, the new grab overwrites the checked picture before it is
    // read. The comparison then matches the grab against itself.
    if (std::getenv("KORVID_UPDATE_EXPECTED"))
        fs::copy_file(out, expectedPath, fs::copy_options::overwrite_existing);
    QImage actual(QString::fromStdString(out.string()));
    QImage expected(QString::fromStdString(expectedPath.string()));
    ASSERT_FALSE(actual.isNull());
    ASSERT_FALSE(expected.isNull()) << expectedPath;
    // Both images go to RGB32 so pixel() gives the same channel layout, whatever format each PNG
    // was saved in.
    const auto c =
        compare(actual.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    ASSERT_TRUE(c.sameSize) << actual.width() << "x" << actual.height() << " against " << expected.width()
                            << "x" << expected.height();
    // Applies the one-in-200 limit without division. With 268800 pixels, 1344 differing pixels
    // pass (268800 is not exceeded) and 1345 fail.
    if (c.differing * 200 > c.total) {
        // The grab is copied out of the temporary folder, which is deleted when dir goes out of
        // scope, so the failing picture can still be inspected.
        const auto kept = fs::temp_directory_path() / (std::string(picture.name) + "-actual.png");
        fs::copy_file(out, kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << c.differing << " of " << c.total << " pixels differ; the picture drawn is " << kept;
    }
}

// Test names use the file name up to its first dot: README, tool and program.
INSTANTIATE_TEST_SUITE_P(
    Files, ViewerPicture, ::testing::Values(readme, python, binary), [](const auto& info) {
        return std::string(info.param.file).substr(0, std::string(info.param.file).find('.'));
    });
