/*
 * Tests the file viewer's path from disk to screen. FileRead::read takes at most a byte cap from a
 * path and reports a status and the file's full size. FileViewerLoader::render turns that read
 * into display text or a one-line notice. FileViewerRouting::kind picks markdown, coloured code or
 * plain text from the name and size, and FileViewerDocument re-reads a path and reports when its
 * text changes. The readOf helper builds a successful read in memory, so the render edge cases can
 * be set to the exact byte without touching the disk.
 */
#include "korvid/Model/Files/FileViewerLoader.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvid {
namespace {

using test::TempDir;
using test::writeFile;
using Case = ViewerKind::Case;

// Builds an ok read from in-memory bytes. A total of zero means the file was exactly as long as
// the bytes, and a larger total means the reader stopped short of the file. For example
// readOf("abc") gives totalSize 3, and readOf(a 2 MiB string, 2 MiB + 1) looks like a file one
// byte past the cap.
FileRead readOf(std::string bytes, std::uint64_t total = 0) {
    FileRead read;
    read.status = FileRead::Status::ok;
    read.totalSize = total ? total : bytes.size();
    read.bytes = std::move(bytes);
    return read;
}

// One mebibyte, 1,048,576 bytes; the render cap checked here is 2 * MiB.
constexpr std::size_t MiB = 1024 * 1024;

TEST(FileViewerLoader, SizeAndBinaryEdges) {
    const std::string big2 = "\n\n[… 파일이 큽니다 (2 MB) — 앞 2MB만 표시]";
    // Exactly 2 MiB with a matching total is not over the cap, so the text comes back unchanged
    // with no notice appended.
    auto exact = FileViewerLoader::render(readOf(std::string(2 * MiB, 'a')), "f");
    EXPECT_EQ(exact.size(), 2 * MiB);

    // The reader stops at the cap; the size comes from the file.
    auto over = FileViewerLoader::render(readOf(std::string(2 * MiB, 'a'), 2 * MiB + 1), "f");
    EXPECT_EQ(over, std::string(2 * MiB, 'a') + big2);
    // The size in the notice drops its fraction: 3,900,000 bytes shows as 3 MB, and 2 MiB + 1
    // shows as 2 MB.
    auto huge = FileViewerLoader::render(readOf(std::string(2 * MiB, 'a'), 3900000), "f");
    EXPECT_TRUE(huge.ends_with("(3 MB) — 앞 2MB만 표시]"));

    // A zero byte at index 8192 lies past the first 8192 bytes (indexes 0 to 8191), so it does not
    // make the content binary. The same byte at 8191 does.
    std::string zeroAt8192(9000, 'a');
    zeroAt8192[8192] = '\0';
    EXPECT_FALSE(FileViewerLoader::render(readOf(zeroAt8192), "f").starts_with("[바이너리"));
    std::string zeroAt8191(9000, 'a');
    zeroAt8191[8191] = '\0';
    // The binary notice carries the display name and the file's total size from the read, 123456,
    // not the 9000 bytes actually in hand.
    EXPECT_EQ(FileViewerLoader::render(readOf(zeroAt8191, 123456), "a.bin"),
              "[바이너리 파일 — a.bin, 123456 bytes]");
    // Empty content renders as empty text, not as a binary or undecodable notice.
    EXPECT_EQ(FileViewerLoader::render(readOf(""), "f"), "");
}

TEST(FileViewerLoader, DecodesUtf8LenientlyAndCutsAtACharacterBoundary) {
    // "한" is three bytes; the cap falls after its first byte.
    std::string bytes(2 * MiB - 1, 'a');
    // 0xED opens a three-byte sequence, so the last byte read is an incomplete character. Because
    // the total is above what was read, the loader drops that byte instead of showing a
    // replacement character, and the notice starts right after the run of 'a's.
    bytes += "\xed";
    auto text = FileViewerLoader::render(readOf(bytes, 2 * MiB + 2), "f");
    EXPECT_EQ(text.substr(0, 2 * MiB - 1), std::string(2 * MiB - 1, 'a'));
    EXPECT_TRUE(text.substr(2 * MiB - 1).starts_with("\n\n[… 파일이 큽니다")) << "no stray byte at the cut";

    // One Latin-1 byte in UTF-8 text is one replacement character, not mojibake.
    EXPECT_EQ(FileViewerLoader::render(readOf("caf\xe9 한글"), "f"), "caf\xef\xbf\xbd 한글");
    // Mostly not UTF-8 (and no zero byte): not text.
    std::string noise;
    // Each byte is 0x80 plus (i * 37) mod 127, so all 4000 bytes lie between 0x80 and 0xFE and
    // none is zero. That passes the binary check, but almost nothing forms valid UTF-8, which
    // yields the undecodable notice with the display name.
    for (int i = 0; i < 4000; ++i)
        noise += char(0x80 + (i * 37) % 0x7f);
    EXPECT_EQ(FileViewerLoader::render(readOf(noise), "x.dat"), "[텍스트로 해석할 수 없는 파일 — x.dat]");
}

TEST(FileViewerLoader, BreaksOnlyOverlongLinesAtCharacterBoundaries) {
    // A false result means no line is longer than the width, so nothing is rewritten.
    EXPECT_FALSE(FileViewerLoader::breakLongLines("short\nlines\n", 8));
    // Only the 10-character line is split, into pieces of at most 4 (abcd, efgh, ij). The trailing
    // "abc" is within the width and keeps its place.
    EXPECT_EQ(FileViewerLoader::breakLongLines("abcdefghij\nabc", 4), "abcd\nefgh\nij\nabc");
    // Never inside a character: "한" is three bytes.
    EXPECT_EQ(FileViewerLoader::breakLongLines("ab한글", 3), "ab한\n글");
}

// Each case checks the status read reports with a 100-byte cap. A FIFO, a character device and a
// directory are notRegular. A missing name, and a path that goes through a regular file as if it
// were a folder, are both missing.
TEST(FileRead, ReadsRegularFilesOnlyAndNeverBlocks) {
    TempDir dir;
    writeFile(dir / "text.txt", "hello");
    ::mkfifo((dir / "fifo").c_str(), 0600); // no writer: a blocking open would hang
    struct Case {
        std::filesystem::path path;
        FileRead::Status status;
    };
    for (const auto& c : std::vector<Case>{{dir / "text.txt", FileRead::Status::ok},
                                           {dir / "fifo", FileRead::Status::notRegular},
                                           {"/dev/zero", FileRead::Status::notRegular},
                                           {dir.path(), FileRead::Status::notRegular},
                                           {dir / "missing", FileRead::Status::missing},
                                           {dir / "text.txt/below", FileRead::Status::missing}})
        EXPECT_EQ(FileRead::read(c.path, 100).status, c.status) << c.path;

    writeFile(dir / "long.txt", std::string(1000, 'x'));
    // With a 10-byte cap on a 1000-byte file, the bytes stop at 10 while totalSize still reports
    // the file's 1000, and truncated() reports the cut.
    auto capped = FileRead::read(dir / "long.txt", 10);
    EXPECT_EQ(capped.bytes, std::string(10, 'x'));
    EXPECT_EQ(capped.totalSize, 1000u);
    EXPECT_TRUE(capped.truncated());
    // A non-regular read renders as its own notice naming the file, so the viewer shows why there
    // is no content.
    EXPECT_EQ(FileViewerLoader::render(FileRead::read(dir / "fifo", 10), "fifo"),
              "[일반 파일이 아닙니다 — fifo]");
}

TEST(FileViewerRouting, KindFromNameAndSize) {
    struct Row {
        const char* name;
        std::uint64_t size;
        ViewerKind kind;
    };
    // Names are matched regardless of case, so README.MD and main.CPP still match. Markdown
    // ignores size, so 50 MiB is still markdown. Code colouring stops above 307,200 bytes (300
    // KiB), so main.cpp at 307,201 is plain. Makefile, CMakeLists.txt and Dockerfile are matched
    // as whole names, which is why Dockerfile.dev is plain.
    std::vector<Row> rows = {
        {"README.MD", 50 * MiB, {Case::markdown, ""}},
        {"notes.markdown", 1, {Case::markdown, ""}},
        {"Makefile", 10, {Case::code, "makefile"}},
        {"CMakeLists.txt", 10, {Case::code, "cmake"}},
        {"Dockerfile", 10, {Case::code, "dockerfile"}},
        {"Dockerfile.dev", 10, {Case::plain, ""}},
        {"main.CPP", 307200, {Case::code, "cpp"}},
        {"main.cpp", 307201, {Case::plain, ""}},
        {"a.py", 0, {Case::code, "python"}},
        {"x.tsx", 5, {Case::code, "typescript"}},
        {"conf.toml", 5, {Case::code, "ini"}},
        {"notes.txt", 5, {Case::plain, ""}},
        {"noextension", 5, {Case::plain, ""}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FileViewerRouting::kind(row.name, row.size), row.kind) << row.name;
}

// update returns true only when the shown text changes, so a second read of unchanged content
// gives false.
TEST(FileViewerDocument, FollowsTheFileAndKeepsItsKind) {
    TempDir dir;
    auto path = dir / "a.py";
    writeFile(path, "x = 1\n");
    FileViewerDocument document(path);
    EXPECT_TRUE(document.update(FileRead::read(path, FileViewerLimits::displayCap)));
    EXPECT_EQ(document.openedKind(), (ViewerKind{Case::code, "python"}));
    EXPECT_FALSE(document.update(FileRead::read(path, FileViewerLimits::displayCap))) << "same content";

    // After removal the text becomes a deletion notice naming the file, and the document keeps
    // following the same path, so the later write is picked up again.
    std::filesystem::remove(path);
    EXPECT_TRUE(document.update(FileRead::read(path, FileViewerLimits::displayCap)));
    EXPECT_EQ(document.text(), "[파일이 삭제되었습니다: a.py — 다시 생성되면 자동으로 표시됩니다]");

    // 400 KiB is 409,600 bytes, above the 307,200-byte colouring limit. The current kind therefore
    // falls back to plain, while openedKind keeps the kind chosen when the document was first
    // filled.
    writeFile(path, std::string(400 * 1024, '#'));
    EXPECT_TRUE(document.update(FileRead::read(path, FileViewerLimits::displayCap)));
    EXPECT_EQ(document.currentKind().kind, Case::plain) << "too large to colour now";
    EXPECT_EQ(document.openedKind().kind, Case::code) << "but still a text view";
}

} // namespace
} // namespace korvid
