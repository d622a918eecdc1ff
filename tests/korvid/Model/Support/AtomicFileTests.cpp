/*
 * Tests AtomicFile's write-by-replacement and its bounded read in a temporary directory. write
 * keeps an existing file's permission bits unless a mode is given, and rewrites a symbolic link's
 * target while the link stays a link. On failure it returns an error naming the path and leaves no
 * temporary file behind. read reports missing, too large and failed as separate statuses.
 */
#include "korvid/Model/Support/AtomicFile.h"

#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvid;
using korvid::test::readFile;
using korvid::test::TempDir;
using korvid::test::writeFile;

namespace {

// Names are sorted so comparisons do not depend on directory order; the tests use this to prove no
// temporary file is left over.
std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Masks with 07777 so setuid, setgid and sticky bits would show up in the comparison.
    return info.st_mode & 07777;
}

} // namespace

TEST(AtomicFile, ReplacesContentKeepingModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    auto file = dir / "config.toml";
    writeFile(file, "old\n");
    ::chmod(file.c_str(), 0600);

    ASSERT_TRUE(AtomicFile::write(file, "new\n"));
    EXPECT_EQ(readFile(file), "new\n");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"config.toml"});

    // Empty content still creates a regular file.
    ASSERT_TRUE(AtomicFile::write(dir / "fresh.json", ""));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "fresh.json"));

    // An explicit mode wins over both the umask and the old file's mode.
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(AtomicFile::write(file, "private\n", 0600));
    EXPECT_EQ(modeOf(file), 0600u);
    ASSERT_TRUE(AtomicFile::write(dir / "private.json", "{}", 0600));
    EXPECT_EQ(modeOf(dir / "private.json"), 0600u);
}

TEST(AtomicFile, WritesThroughASymbolicLink) {
    TempDir dir;
    writeFile(dir / "dotfiles" / "korvid.toml", "old\n");
    std::filesystem::create_directories(dir / "conf");
    // The relative link target resolves against the link's own folder, conf.
    std::filesystem::create_symlink("../dotfiles/korvid.toml", dir / "conf" / "config.toml");

    ASSERT_TRUE(AtomicFile::write(dir / "conf" / "config.toml", "new\n"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "conf" / "config.toml"));
    EXPECT_EQ(readFile(dir / "dotfiles" / "korvid.toml"), "new\n");
}

TEST(AtomicFile, FailureIsReportedAndKeepsTheOldState) {
    TempDir dir;
    // Unlike KorvidConfig::save, write does not create missing parent folders.
    auto missingDir = AtomicFile::write(dir / "absent" / "file", "x");
    EXPECT_FALSE(missingDir);
    EXPECT_NE(missingDir.error.find("absent"), std::string::npos) << missingDir.error;

    // A directory cannot be replaced by a file: the rename fails.
    writeFile(dir / "target" / "inside", "kept");
    auto overDirectory = AtomicFile::write(dir / "target", "x");
    EXPECT_FALSE(overDirectory);
    EXPECT_EQ(readFile(dir / "target" / "inside"), "kept");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"target"});
}

TEST(AtomicFile, ReadTellsMissingFromTooLargeFromUnreadable) {
    TempDir dir;
    writeFile(dir / "small", "abc");
    writeFile(dir / "big", std::string(100, 'x'));
    // A limit equal to the file's size is allowed, while 100 bytes with a limit of 99 is too large
    // and returns no data.
    EXPECT_EQ(AtomicFile::read(dir / "small", 3).data, "abc");
    EXPECT_EQ(AtomicFile::read(dir / "missing").status, AtomicFile::ReadStatus::missing);
    auto big = AtomicFile::read(dir / "big", 99);
    EXPECT_EQ(big.status, AtomicFile::ReadStatus::tooLarge);
    EXPECT_TRUE(big.data.empty());
    // Reading a directory is failed, not missing.
    EXPECT_EQ(AtomicFile::read(dir.path()).status, AtomicFile::ReadStatus::failed);
}
