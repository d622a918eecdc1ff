/*
 * Tests FileSearch in three parts: match ranks the paths of a FileIndex, index walks a real folder
 * with a cap and a cancel flag, and tree arranges the results into rows. indexOf adds the paths in
 * the given order, which matters because equal scores keep index order.
 */
#include "korvid/Model/Files/FileSearch.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace korvid {
namespace {

using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

FileIndex indexOf(std::vector<std::string> paths) {
    FileIndex index;
    for (auto& path : paths)
        index.add(std::move(path));
    return index;
}

// For read, names that start with it come first and shorter paths first: README.md (9 characters)
// before src/Reader.cpp (14) before a/long/README.md (16). Names that only contain it come next:
// x/spread.txt (12) before docs/thread.md (14). read/notes.txt matches only through its folder and
// comes last.
TEST(FileSearch, ScoresNamePrefixThenNameThenPathAndShorterFirst) {
    auto index = indexOf({"read/notes.txt", "docs/thread.md", "a/long/README.md", "README.md", "x/spread.txt",
                          "unrelated.c", "src/Reader.cpp"});
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases = {
        {"read",
         {"README.md", "src/Reader.cpp", "a/long/README.md", "x/spread.txt", "docs/thread.md",
          "read/notes.txt"}},
        {"  READ\t",
         {"README.md", "src/Reader.cpp", "a/long/README.md", "x/spread.txt", "docs/thread.md",
          "read/notes.txt"}},
        {"   ", {}},
        {"nothing", {}},
        {".C", {"unrelated.c", "src/Reader.cpp"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSearch::match(c.query, index), c.expected) << "query " << c.query;
}

TEST(FileSearch, NonAsciiNamesMatchCaseInsensitivelyAndCountCharacters) {
    auto index = indexOf({"문서/Ärger.md", "ärger-long-name.md", "Ärger.md"});
    // ÄR matches both Ä and ä. All three names start with it, so they rank by length.
    EXPECT_EQ(FileSearch::match("ÄR", index),
              (std::vector<std::string>{"Ärger.md", "문서/Ärger.md", "ärger-long-name.md"}));
    // 문서 matches only through the folder name.
    EXPECT_EQ(FileSearch::match("문서", index), (std::vector<std::string>{"문서/Ärger.md"}));
}

TEST(FileSearch, KeepsAtMostTwoHundredResults) {
    FileIndex index;
    for (int i = 0; i < 500; ++i)
        index.add("f" + std::to_string(i) + ".txt");
    auto results = FileSearch::match("f", index);
    // 500 matches are cut down to 200.
    ASSERT_EQ(results.size(), 200u);
    EXPECT_EQ(results.front(), "f0.txt"); // shortest first, then index order
}

// node_modules, .git and src/.hidden are left out and Dist stays. The links and the FIFO are
// listed as entries but never walked into, so the cycle through loop/back ends.
TEST(FileSearch, IndexLeavesOutExcludedFoldersAndNeverFollowsLinks) {
    TempDir dir;
    writeFile(dir / "src/main.cpp", "");
    writeFile(dir / "node_modules/lib/index.js", "");
    writeFile(dir / ".git/HEAD", "");
    writeFile(dir / "src/.hidden/x", "");
    writeFile(dir / "Dist/out.js", "");
    fs::create_directories(dir / "loop");
    fs::create_directory_symlink(dir.path(), dir / "loop/back"); // a cycle through a link
    fs::create_directory_symlink("..", dir / "loop/up");
    ::mkfifo((dir / "src/fifo").c_str(), 0600);

    auto index = FileSearch::index(dir.path());
    auto paths = index.paths;
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths,
              (std::vector<std::string>{"Dist/out.js", "loop/back", "loop/up", "src/fifo", "src/main.cpp"}));
    EXPECT_FALSE(index.truncated);
}

TEST(FileSearch, FoldersCountTowardTheCap) {
    TempDir dir;
    // Deep empty folders: a walk that counted only files would never stop early.
    fs::path deep = dir.path();
    for (int i = 0; i < 50; ++i)
        deep /= "d";
    fs::create_directories(deep);
    writeFile(deep / "bottom.txt", "");
    // With a cap of 20, the 50 nested folders use up the count before bottom.txt is reached, so
    // the index is truncated and empty. A cap of 100 reaches the one file. A missing root gives an
    // empty index.
    auto capped = FileSearch::index(dir.path(), 20);
    EXPECT_TRUE(capped.truncated);
    EXPECT_TRUE(capped.paths.empty());
    EXPECT_EQ(FileSearch::index(dir.path(), 100).paths.size(), 1u);
    EXPECT_TRUE(FileSearch::index(dir / "missing").paths.empty());
}

TEST(FileSearch, IndexStopsWhenCancelled) {
    TempDir dir;
    for (int i = 0; i < 10; ++i)
        writeFile(dir / ("f" + std::to_string(i)), "");
    // A flag already set when the walk starts gives no paths at all.
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(FileSearch::index(dir.path(), 100, &cancel).paths.empty());
}

TEST(FileSearch, ResultTreeSharesFoldersAndSortsEveryLevel) {
    // The empty segment in src//core is folded away, so core sits under the single src. At each
    // level folders come first, then names compared without case: A.cpp before b.cpp, docs before
    // README.md.
    auto top = FileSearch::tree({"src/b.cpp", "src/A.cpp", "README.md", "src//core/x.h", "docs"});
    auto rows = SearchNode::visibleRows(top, "/p");
    std::vector<std::string> got;
    for (const auto& row : rows)
        got.push_back(std::string(row.depth * 2, ' ') + row.url.string() + (row.isDirectory ? "/" : ""));
    EXPECT_EQ(got, (std::vector<std::string>{"/p/src/", "  /p/src/core/", "    /p/src/core/x.h",
                                             "  /p/src/A.cpp", "  /p/src/b.cpp", "/p/docs", "/p/README.md"}));
    EXPECT_EQ(rows[1].parent, fs::path("/p/src"));
    // Looking up a URL gives the node, whose relativePath is relative to /p.
    ASSERT_NE(SearchNode::node("/p/src/core", top, "/p"), nullptr);
    EXPECT_EQ(SearchNode::node("/p/src/core", top, "/p")->relativePath, "src/core");
}

} // namespace
} // namespace korvid
