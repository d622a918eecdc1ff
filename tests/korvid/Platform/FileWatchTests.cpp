// The live file tree and the viewer's file watcher on real folders, with
// real inotify notices and the real event loop.
#include "korvid/LogCapture.h"
#include "korvid/Model/Files/FileTreeStore.h"
#include "korvid/Platform/FileWatcher.h"
#include "korvid/Platform/LiveFileTree.h"
#include "korvid/Platform/QtFileTasks.h"
#include "korvid/Platform/QtTestSupport.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {
namespace {

using namespace std::chrono_literals;
using test::spinFor;
using test::spinUntil;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

std::vector<std::string> rowNames(FileTreeStore& store) {
    std::vector<std::string> out;
    for (const auto& row : store.visibleRows())
        out.push_back(row.url.lexically_relative(store.rootURL()).string() + (row.isDirectory ? "/" : ""));
    return out;
}

bool hasRow(FileTreeStore& store, const std::string& name) {
    auto rows = rowNames(store);
    return std::find(rows.begin(), rows.end(), name) != rows.end();
}

// Each step waits for the tree to catch up before making the next filesystem change, so every
// check sees the result of one kind of notice only.
TEST(LiveFileTree, FollowsCreateRenameDeleteAndMovesInAndOut) {
    TempDir dir;
    TempDir outside;
    writeFile(dir / "docs/a.md", "");
    writeFile(outside / "incoming/x.txt", "");
    LiveFileTree tree(dir.path(), QtFileTasks::shared());
    auto& store = tree.store();
    store.setExpanded(dir / "docs", true);
    // The same count is checked again after "docs/incoming" has been expanded and then moved out,
    // where it must have fallen back to this value.
    EXPECT_EQ(tree.watcher().watchCount(), 2u);

    writeFile(dir / "docs/new.md", "");
    ASSERT_TRUE(spinUntil([&] { return hasRow(store, "docs/new.md"); }, 3s)) << "create";
    fs::rename(dir / "docs/a.md", dir / "docs/b.md");
    ASSERT_TRUE(spinUntil([&] { return hasRow(store, "docs/b.md") && !hasRow(store, "docs/a.md"); }, 3s))
        << "rename";
    // A rename inside "docs" reloads its children, but must not reset the folder's own expanded
    // state.
    EXPECT_TRUE(store.root().node(dir / "docs")->isExpanded()) << "expansion survives";
    fs::remove(dir / "docs/new.md");
    ASSERT_TRUE(spinUntil([&] { return !hasRow(store, "docs/new.md"); }, 3s)) << "delete";
    // The folder arrives by rename from outside the root rather than by creation, and must show up
    // as the folder row "docs/incoming/".
    fs::rename(outside / "incoming", dir / "docs/incoming");
    ASSERT_TRUE(spinUntil([&] { return hasRow(store, "docs/incoming/"); }, 3s)) << "move in";
    store.setExpanded(dir / "docs/incoming", true);
    // There is no wait here: setExpanded is expected to list the new folder's contents straight
    // away.
    EXPECT_TRUE(hasRow(store, "docs/incoming/x.txt"));
    fs::rename(dir / "docs/incoming", outside / "back");
    ASSERT_TRUE(spinUntil([&] { return !hasRow(store, "docs/incoming/"); }, 3s)) << "move out";
    // Changes in the moved-out folder are not ours any more.
    EXPECT_EQ(tree.watcher().watchCount(), 2u);

    // A folder replaced under the same name is watched by what is there now.
    fs::rename(dir / "docs", outside / "old-docs");
    // Writing the file recreates "docs" as a new folder with the old name, which the tree has to
    // pick up at the root.
    writeFile(dir / "docs/fresh.md", "");
    ASSERT_TRUE(spinUntil([&] { return hasRow(store, "docs/"); }, 3s));
    store.setExpanded(dir / "docs", true);
    writeFile(dir / "docs/later.md", "");
    // Passes only if the watch now sits on the new "docs" rather than on the folder that was moved
    // away.
    ASSERT_TRUE(spinUntil([&] { return hasRow(store, "docs/later.md"); }, 3s)) << "watching the new folder";
}

// The symlink points back at the root, so following it would recurse without end, and opening the
// fifo to read it would block.
TEST(LiveFileTree, LinkLoopsAndFifosNeitherHangNorRecurse) {
    TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directory_symlink(dir.path(), dir / "a/loop");
    ::mkfifo((dir / "a/fifo").c_str(), 0600);
    LiveFileTree tree(dir.path(), QtFileTasks::shared());
    auto& store = tree.store();
    store.setExpanded(dir / "a", true);
    // "a/loop" has no trailing "/", so the directory symlink is listed as a plain entry and is
    // never expanded.
    EXPECT_EQ(rowNames(store), (std::vector<std::string>{"a/", "a/fifo", "a/loop"}));
    store.search("o");
    // Searching starts a background index of the tree. Indexing only ends if the walk neither
    // follows the loop nor blocks on the fifo.
    ASSERT_TRUE(spinUntil([&] { return !store.indexing(); }, 5s));
    auto results = store.results();
    std::sort(results.begin(), results.end()); // equal scores keep the walk's order
    EXPECT_EQ(results, (std::vector<std::string>{"a/fifo", "a/loop"}));
}

// Uses raw open and close to make many files quickly. ASSERT_GE in a void helper returns only from
// the helper, so the calling test keeps running.
void createEmptyFiles(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        auto name = (folder / ("f" + std::to_string(i))).string();
        int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
}

TEST(LiveFileTree, AHundredThousandFilesListAndStayLive) {
    TempDir dir;
    createEmptyFiles(dir / "big", 100000);
    LiveFileTree tree(dir.path(), QtFileTasks::shared());
    auto& store = tree.store();
    store.setExpanded(dir / "big", true);
    // 100,000 files plus the "big" folder row itself make 100,001 visible rows.
    EXPECT_EQ(store.visibleRows().size(), 100001u);
    writeFile(dir / "big/one-more", "");
    // Counts the folder's children in the store rather than visible rows, so the wait measures the
    // reload of "big" alone.
    auto listed = [&] { return store.root().node(dir / "big")->children().size(); };
    EXPECT_TRUE(spinUntil([&] { return listed() == 100001; }, 30s));
}

TEST(LiveFileTree, AnOverflowingQueueRereadsEverythingAndSaysSo) {
    TempDir dir;
    fs::create_directories(dir / "burst");
    // Log capture starts before the tree is built, so no message from the tree is missed.
    test::LogCapture log;
    LiveFileTree tree(dir.path(), QtFileTasks::shared());
    auto& store = tree.store();
    store.setExpanded(dir / "burst", true);
    // More notices than the kernel's queue holds (16,384 by default) arrive
    // before the loop reads any.
    createEmptyFiles(dir / "burst", 20000);
    auto listed = [&] { return store.root().node(dir / "burst")->children().size(); };
    // All 20,000 files must appear even though notices were lost in the overflow, which takes a
    // full reread.
    ASSERT_TRUE(spinUntil([&] { return listed() == 20000; }, 30s));
    auto lines = log.lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "files: inotify 대기열이 넘쳤습니다 — 트리를 다시 읽습니다"),
        lines.end());
    writeFile(dir / "burst/one-more", "");
    // After the reread, watching still works: one new file must raise the count to 20,001.
    EXPECT_TRUE(spinUntil([&] { return listed() == 20001; }, 10s)) << "still live after";
}

TEST(LiveFileTree, FoldersOverTheWatchLimitAreLoggedAndPolled) {
    TempDir dir;
    writeFile(dir / "sub/a.txt", "");
    test::LogCapture log;
    LiveFileTree tree(dir.path(), QtFileTasks::shared());
    // From here on, every new watch fails with ENOSPC, as when the system's inotify watch limit is
    // reached. Watches made while the tree was being built are not affected.
    tree.watcher().addWatchForTesting = [](int, const char*, std::uint32_t) {
        errno = ENOSPC;
        return -1;
    };
    auto& store = tree.store();
    store.setExpanded(dir / "sub", true);
    // Expanding "sub" asks for a watch, which fails, so the tree falls back to polling.
    EXPECT_TRUE(tree.polling());
    auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // The watch-limit message must be the last line logged.
    EXPECT_TRUE(lines.back().starts_with("files: inotify 감시 한도에 도달했습니다")) << lines.back();
    writeFile(dir / "sub/b.txt", "");
    // Four seconds leaves room for at least one polling pass to see b.txt.
    EXPECT_TRUE(spinUntil([&] { return hasRow(store, "sub/b.txt"); }, 4s)) << "picked up by polling";
    // Polling runs repeatedly, but the limit message must not be logged again.
    EXPECT_EQ(log.lines().size(), lines.size()) << "logged once, not at every poll";
}

// Each test gets its own folder, and the callback only counts reports, so tests compare the
// counter after letting the event loop run.
class FileWatcherTest : public ::testing::Test {
protected:
    TempDir dir;
    int changes = 0;
    std::unique_ptr<FileWatcher> watch(const fs::path& path) {
        return std::make_unique<FileWatcher>(path, QtFileTasks::shared(), [this] { ++changes; });
    }
    // 400 ms of event-loop time gives any late or duplicate report a chance to arrive before the
    // count is checked.
    void settle() { spinFor(400ms); }
};

TEST_F(FileWatcherTest, WritesAndAnAtomicSaveEachReportOneChange) {
    auto path = dir / "a.txt";
    writeFile(path, "one");
    auto watcher = watch(path);
    writeFile(path, "two");
    ASSERT_TRUE(spinUntil([&] { return changes > 0; }, 2s));
    settle();
    EXPECT_EQ(changes, 1);

    changes = 0;
    writeFile(dir / "a.txt.tmp", "three");
    // Writing a neighbour and renaming it over the watched file must count as one change, not one
    // for the old file going and one for the new file arriving.
    fs::rename(dir / "a.txt.tmp", path);
    ASSERT_TRUE(spinUntil([&] { return changes > 0; }, 2s));
    settle();
    EXPECT_EQ(changes, 1);

    changes = 0;
    writeFile(dir / "other.txt", "x"); // a neighbour
    settle();
    // Changes to other files in the same folder are not reported.
    EXPECT_EQ(changes, 0);
}

TEST_F(FileWatcherTest, DeletedThenCreatedMuchLaterIsFollowed) {
    auto path = dir / "a.txt";
    writeFile(path, "one");
    auto watcher = watch(path);
    fs::remove(path);
    // The delete itself is the first reported change.
    ASSERT_TRUE(spinUntil([&] { return changes == 1; }, 2s));
    spinFor(1800ms); // longer than any number of quick retries
    writeFile(path, "again");
    EXPECT_TRUE(spinUntil([&] { return changes == 2; }, 2s));
}

TEST_F(FileWatcherTest, AFolderThatGoesAndComesBackIsFollowed) {
    auto path = dir / "sub/a.txt";
    writeFile(path, "one");
    auto watcher = watch(path);
    fs::remove_all(dir / "sub");
    ASSERT_TRUE(spinUntil([&] { return changes == 1; }, 2s));
    // With its folder gone, the watcher has nothing to watch, and watching() says so.
    EXPECT_FALSE(watcher->watching());
    writeFile(path, "back");
    // Recreating the folder and the file must restore the watch and report at least one more
    // change.
    ASSERT_TRUE(spinUntil([&] { return watcher->watching() && changes >= 2; }, 3s));
    int before = changes;
    writeFile(path, "edited");
    // An edit made after the watch is back is reported as well.
    EXPECT_TRUE(spinUntil([&] { return changes > before; }, 2s));
}

TEST_F(FileWatcherTest, AStreamOfWritesStillReports) {
    auto path = dir / "log.txt";
    writeFile(path, "");
    auto watcher = watch(path);
    auto start = std::chrono::steady_clock::now();
    // A write every 50 ms never leaves 0.2 s of quiet.
    while (changes == 0 && std::chrono::steady_clock::now() - start < 3s) {
        writeFile(path, "x");
        spinFor(50ms);
    }
    // Exactly one report arrives despite the unbroken writes, so reporting does not wait for quiet
    // forever.
    EXPECT_EQ(changes, 1);
    // That report must arrive within 1.5 s, well inside the loop's 3 s limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

} // namespace
} // namespace korvid
