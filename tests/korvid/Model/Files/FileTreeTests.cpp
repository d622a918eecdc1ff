/*
 * Tests FileNode and FileTreeStore. FileNode reads a folder's children on loadChildren, flattens
 * expanded folders into rows tagged with depth and parent, and rereads only loaded folders on
 * reloadLoaded. FileTreeStore adds delayed reloads after changes and a search index built in the
 * background. The store runs on test::ManualFileTasks, so a test moves a fake clock forward and
 * runs background jobs one at a time. The fixture counts onChange calls in changes.
 */
#include "korvid/ManualFileTasks.h"
#include "korvid/Model/Files/FileNode.h"
#include "korvid/Model/Files/FileTreeStore.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace korvid {
namespace {

using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

// Gives rows as paths relative to root, with a trailing slash on folders.
std::vector<std::string> names(const std::vector<TreeRow>& rows, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.url.lexically_relative(root).string() + (row.isDirectory ? "/" : ""));
    return out;
}

TEST(FileTree, ListingLeavesOutHiddenAndExcludedNamesAndSortsFoldersFirst) {
    TempDir dir;
    for (auto folder : {"node_modules", ".git", "Dist", "dist", "b", "A", "__pycache__", "venv"})
        fs::create_directories(dir / folder);
    for (auto file : {".env", "a.txt", "B.txt", ".DS_Store", "_under.txt", "10.txt", "9.txt"})
        writeFile(dir / file, "x");
    fs::create_symlink(dir / "A", dir / "link-to-A");
    ::mkfifo((dir / "pipe").c_str(), 0600);

    // Folders come first: A, b, Dist. dist, node_modules, .git, __pycache__ and venv are left out,
    // and so are .env and .DS_Store. Files follow as _under.txt, 10.txt, 9.txt, a.txt and B.txt,
    // so numbers inside names are not compared by value. The link and the FIFO are listed as plain
    // names.
    FileNode root(dir.path(), true);
    root.loadChildren();
    // Links are never folders in the tree; the FIFO is only a name here.
    EXPECT_EQ(names(root.visibleRows(), dir.path()),
              (std::vector<std::string>{"A/", "b/", "Dist/", "_under.txt", "10.txt", "9.txt", "a.txt",
                                        "B.txt", "link-to-A", "pipe"}));
}

TEST(FileTree, NamesSortByTheirWholeLengthAndNonAsciiNamesTakeTheCollator) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        // Names alike beyond the characters a sort key holds.
        {{"a-very-long-common-prefix-2.txt", "A-Very-Long-Common-Prefix-10.txt",
          "a-very-long-common-prefix-1.txt", "a-very-long-common-prefix.txt"},
         {"a-very-long-common-prefix-1.txt", "A-Very-Long-Common-Prefix-10.txt",
          "a-very-long-common-prefix-2.txt", "a-very-long-common-prefix.txt"}},
        // Equal but for case: the order they were read in is kept, so only
        // their order against the others is checked here.
        {{"b", "é", "e", "f", "Ä"}, {"Ä", "b", "e", "é", "f"}},
    };
    // Each case gets its own folder, so files from one case never appear in the next.
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& file : c.files)
            writeFile(dir / file, "");
        FileNode root(dir.path(), true);
        root.loadChildren();
        EXPECT_EQ(names(root.visibleRows(), dir.path()), c.listed);
    }
}

TEST(FileTree, RowsCarryDepthAndParentOfExpandedFolders) {
    TempDir dir;
    writeFile(dir / "src/core/x.cpp", "");
    writeFile(dir / "src/main.cpp", "");
    writeFile(dir / "README.md", "");
    FileNode root(dir.path(), true);
    root.loadChildren();
    // Toggling src first lets its child src/core be found and toggled in turn.
    root.node(dir / "src")->toggle();
    root.node(dir / "src/core")->toggle();
    auto rows = root.visibleRows();
    ASSERT_EQ(names(rows, dir.path()),
              (std::vector<std::string>{"src/", "src/core/", "src/core/x.cpp", "src/main.cpp", "README.md"}));
    EXPECT_EQ(rows[0].depth, 0);
    // Top-level rows have no parent. Deeper rows carry the folder that holds them.
    EXPECT_FALSE(rows[0].parent);
    EXPECT_EQ(rows[2].depth, 2);
    EXPECT_EQ(rows[2].parent, dir / "src/core");
    EXPECT_EQ(root.node(dir / "src/core/x.cpp")->url(), dir / "src/core/x.cpp");
    // srcx shares its first characters with src but is not under it, so the lookup returns null.
    EXPECT_EQ(root.node(dir / "srcx"), nullptr);
    EXPECT_EQ(root.node(dir / "src/nothing"), nullptr);
}

TEST(FileTree, ReloadKeepsExpansionAndLeavesUnloadedFoldersUnloaded) {
    TempDir dir;
    writeFile(dir / "docs/old.md", "");
    writeFile(dir / "docs/deep/x.md", "");
    writeFile(dir / "other/y.md", "");
    FileNode root(dir.path(), true);
    root.loadChildren();
    root.node(dir / "docs")->toggle();
    root.node(dir / "docs/deep")->toggle();

    fs::rename(dir / "docs/old.md", dir / "docs/new.md");
    writeFile(dir / "docs/deep/z.md", "");
    fs::remove_all(dir / "other");
    writeFile(dir / "added.txt", "");
    // Only the loaded folders (root, docs, docs/deep) are reread. The rename, z.md, the removed
    // other and added.txt all show, and both expanded folders stay expanded.
    root.reloadLoaded();

    EXPECT_EQ(names(root.visibleRows(), dir.path()),
              (std::vector<std::string>{"docs/", "docs/deep/", "docs/deep/x.md", "docs/deep/z.md",
                                        "docs/new.md", "added.txt"}));
    std::vector<fs::path> loaded;
    // Loaded folders are listed parent first, in tree order. other was never loaded, so it is
    // absent.
    root.appendLoadedDirectories(loaded);
    EXPECT_EQ(loaded, (std::vector<fs::path>{dir.path(), dir / "docs", dir / "docs/deep"}));
}

TEST(FileTree, UnreadableFolderListsAsEmpty) {
    FileNode missing("/nonexistent-korvid-folder", true);
    // A folder that cannot be read still counts as loaded, with no children.
    missing.loadChildren();
    EXPECT_TRUE(missing.isLoaded());
    EXPECT_TRUE(missing.children().empty());
}

class FileTreeStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    test::ManualFileTasks tasks;
    int changes = 0;

    // Builds a store over dir on the manual task runner and counts each onChange call.
    std::unique_ptr<FileTreeStore> makeStore() {
        auto store = std::make_unique<FileTreeStore>(dir.path(), tasks);
        store->onChange = [this] { ++changes; };
        return store;
    }
};

TEST_F(FileTreeStoreTest, ChangeReloadsAfterTheDelayAndAStreamOfChangesWithinTheMaximumWait) {
    writeFile(dir / "docs/a.md", "");
    auto store = makeStore();
    store->setExpanded(dir / "docs", true);
    fs::rename(dir / "docs/a.md", dir / "docs/b.md");

    store->noteDirectoryChange();
    // 299 ms after the change the old name still shows; at 300 ms the reload runs and shows b.md.
    tasks.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(names(store->visibleRows(), dir.path()), (std::vector<std::string>{"docs/", "docs/a.md"}));
    tasks.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(names(store->visibleRows(), dir.path()), (std::vector<std::string>{"docs/", "docs/b.md"}));

    // Writes every 100 ms never leave 0.3 s of quiet; the reload still comes.
    writeFile(dir / "docs/c.md", "");
    // A change every 100 ms never leaves 300 ms of quiet. Within 15 rounds (1.5 s) a reload must
    // still come and show c.md as the third row.
    bool seen = false;
    for (int i = 0; i < 15 && !seen; ++i) {
        store->noteDirectoryChange();
        tasks.advance(std::chrono::milliseconds(100));
        seen = store->visibleRows().size() == 3;
    }
    EXPECT_TRUE(seen);
}

TEST_F(FileTreeStoreTest, SearchIndexesOnceThenMatchesAndShowsTheSearchTree) {
    writeFile(dir / "README.md", "");
    writeFile(dir / "docs/thread.md", "");
    writeFile(dir / "read/notes.txt", "");
    writeFile(dir / "other.txt", "");
    auto store = makeStore();

    // The first search starts one background build. The query is trimmed, as the results for read
    // show.
    store->search("  read ");
    EXPECT_TRUE(store->indexing());
    EXPECT_TRUE(store->searchMode());
    store->search(" read"); // typed while indexing: no second build
    EXPECT_EQ(tasks.pendingBackground(), 1u);
    tasks.drain();
    EXPECT_FALSE(store->indexing());
    // The matches are ranked as FileSearch ranks them, and the search tree shows them under their
    // expanded folders.
    EXPECT_EQ(store->results(), (std::vector<std::string>{"README.md", "docs/thread.md", "read/notes.txt"}));
    EXPECT_EQ(names(store->visibleRows(), dir.path()),
              (std::vector<std::string>{"docs/", "docs/thread.md", "read/", "read/notes.txt", "README.md"}));

    // Collapsing docs in search mode hides thread.md, leaving 4 rows.
    store->setExpanded(dir / "docs", false);
    EXPECT_EQ(store->visibleRows().size(), 4u);

    // A blank query keeps search mode with no results. Only the empty string leaves search mode
    // and brings back the plain listing with its folders collapsed.
    store->search("   ");
    EXPECT_TRUE(store->results().empty());
    EXPECT_TRUE(store->searchMode());
    store->search("");
    EXPECT_FALSE(store->searchMode());
    EXPECT_EQ(names(store->visibleRows(), dir.path()),
              (std::vector<std::string>{"docs/", "read/", "other.txt", "README.md"}));
}

TEST_F(FileTreeStoreTest, AnIndexBuiltBeforeAReloadIsNotKept) {
    writeFile(dir / "one.txt", "");
    auto store = makeStore();
    store->search("txt");
    tasks.runOneBackground(); // the walk sees only one.txt
    writeFile(dir / "two.txt", "");
    // refresh after the first build makes its index stale. drain delivers that index, which is not
    // kept, and then runs a new build that also sees two.txt.
    store->refresh();
    tasks.drain(); // the stale result comes back, then a new build
    EXPECT_FALSE(store->indexing());
    auto results = store->results();
    std::sort(results.begin(), results.end()); // equal scores keep the walk's order
    EXPECT_EQ(results, (std::vector<std::string>{"one.txt", "two.txt"}));
}

TEST_F(FileTreeStoreTest, IndexResultAfterTheStoreIsGoneIsDropped) {
    writeFile(dir / "one.txt", "");
    auto store = makeStore();
    store->search("one");
    tasks.runOneBackground();
    // The store is destroyed while its build result is still queued, so the drain must find the
    // store gone and do nothing.
    store.reset();
    tasks.drain(); // must not touch the store
    SUCCEED();
}

} // namespace
} // namespace korvid
