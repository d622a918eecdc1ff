/*
 * Tests saving and restoring the workspace. makeSnapshot captures projects, tab groups, split
 * trees, titles, folders and session ids through SnapshotSources callbacks.
 * SessionSnapshot::decode parses JSON and bounds its values. SessionSnapshotFile stores the result
 * and sets unreadable files aside. restoreSnapshot rebuilds a workspace and reports each session
 * to resume. SessionSaveScheduler runs against a fake timer. Workspace2 lets one test hold two
 * independent workspaces, one to save from and one to restore into.
 */
#include "korvid/Model/Workspace/SessionSaveScheduler.h"
#include "korvid/Model/Workspace/SessionSnapshotFile.h"
#include "korvid/Model/Workspace/SessionSnapshotWorkspace.h"

#include "tests/korvid/LogCapture.h"
#include "tests/korvid/Model/WorkspaceFixture.h"
#include "tests/korvid/TempDir.h"

#include <sys/stat.h>

using namespace korvid;
using namespace std::chrono_literals;
using korvid::test::readFile;
using korvid::test::TempDir;
using korvid::test::writeFile;

namespace {

// A workspace of its own, for restoring into; records the sessions it was
// asked to resume by pane name.
class Workspace2 : public test::WorkspaceFixture {
public:
    // An empty override lets Workspace2 be created as an ordinary object, more than once in a
    // test.
    void TestBody() override {}

    using WorkspaceFixture::addProject;
    using WorkspaceFixture::layout;
    using WorkspaceFixture::paneDirectory;
    using WorkspaceFixture::projects;
    using WorkspaceFixture::workspace;

    // Each restored pane with a session id goes to the callback. It stores the id under the pane,
    // so a later snapshot reports it again. It also logs "pN=id" in resume order, so tests compare
    // pane names instead of random Uuids.
    RestoredSidebar restore(const SessionSnapshot& snapshot) {
        return restoreSnapshot(snapshot, workspace, [this](PaneLeaf& pane, const std::string& id) {
            sessions[pane.id] = id;
            resumed.push_back(name(pane.id) + "=" + id);
        });
    }

    SessionSnapshot snapshot(SidebarMode mode = SidebarMode::full, double width = 220) {
        return makeSnapshot(projects, mode, width, sources());
    }

    SnapshotSources sources() {
        SnapshotSources s;
        // A live cwd entry, where the shell has moved, wins over the fixture's recorded folder. A
        // recorded "(none)" means no folder and becomes nullopt.
        s.paneDirectory = [this](const PaneLeaf& pane) -> std::optional<std::string> {
            auto it = cwd.find(pane.id);
            if (it != cwd.end()) return it->second;
            auto dir = paneDirectory[name(pane.id)];
            return dir == "(none)" ? std::nullopt : std::optional(dir);
        };
        s.sessionID = [this](const Uuid& id) -> std::optional<std::string> {
            auto it = sessions.find(id);
            return it == sessions.end() ? std::nullopt : std::optional(it->second);
        };
        return s;
    }

    std::shared_ptr<TabItem> selectedTab(Project& project) { return project.focusedGroup()->tabs.selected(); }

    std::map<Uuid, std::string> cwd; // what the kernel reports
    std::map<Uuid, std::string> sessions;
    std::vector<std::string> resumed;
};

// Fails the current test with the error and the input when decoding fails. It still returns an
// empty snapshot so the test can go on.
SessionSnapshot decoded(const std::string& json) {
    auto result = SessionSnapshot::decode(json);
    EXPECT_TRUE(result.snapshot) << result.error << "\n" << json;
    return result.snapshot.value_or(SessionSnapshot{});
}

// Puts one tab's JSON into a single project "p"; extra is spliced in after the tabs array to add
// project fields.
std::string projectWithTab(const std::string& tab, const std::string& extra = "") {
    return R"({"projects":[{"name":"p","tabs":[)" + tab + "]" + extra + "}]}";
}

} // namespace

// Builds three projects. They cover nested splits, a custom ratio and title, viewer tabs, a second
// tab group, a folderless project, and a shell that moved. The test saves, reloads and restores
// them. Panes are named p1..p5 in creation order, so p3 is web's lower split and p5 is the scratch
// terminal.
TEST(SessionSnapshot, WorkspaceComesBackExactlyThroughTheFile) {
    Workspace2 before;
    auto web = before.addProject("web", "/src/web");
    auto tab = before.workspace.openNewTab(*web);
    before.workspace.splitPane(*web, SplitDirection::horizontal);
    auto lower = before.workspace.splitPane(*web, SplitDirection::vertical);
    tab->root->state()->ratio = 0.3;
    tab->setCustomTitle("servers");
    before.cwd[lower->id] = "/src/web/api"; // the shell moved since it started
    before.sessions[lower->id] = "c35f5a1a-6b96-452f-bdbe-571b93d2c9d0";
    web->focusedGroup()->tabs.add(TabItem::viewer("/src/web/README.md"), false);
    auto second = before.workspace.splitGroup(*web, SplitDirection::vertical);
    second->tabs.selected()->setTitle("vim");
    second->tabs.add(TabItem::viewer("/src/web/notes.txt"), false);
    second->tabs.tabs().back()->setCustomTitle("notes");
    web->focusedGroupID = web->groups.firstLeaf()->id;

    auto scratch = before.addProject("scratch", std::nullopt, false);
    auto scratchTab = before.workspace.openNewTab(*scratch);
    before.sessions[scratchTab->root->firstLeaf()->id] = "abc-123";

    auto docs = before.addProject("docs", "/src/docs");
    before.workspace.openNewTab(*docs);
    before.workspace.splitPane(*docs, SplitDirection::vertical);
    before.workspace.openNewTab(*docs);
    docs->focusedGroup()->tabs.select(0);

    auto saved = before.snapshot(SidebarMode::compact, 300);
    TempDir dir;
    SessionSnapshotFile file(dir / "korvid" / "session.json");
    ASSERT_TRUE(file.save(saved));
    struct stat info {};
    ASSERT_EQ(::stat(file.path().c_str(), &info), 0);
    // Only the owner may read or write the file (mode 0600), since it holds folders and session
    // ids.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto loaded = file.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, saved);

    Workspace2 after;
    auto sidebar = after.restore(*loaded);
    EXPECT_EQ(sidebar.mode, SidebarMode::compact);
    EXPECT_EQ(sidebar.width, 300);
    EXPECT_EQ(after.resumed,
              (std::vector<std::string>{"p3=c35f5a1a-6b96-452f-bdbe-571b93d2c9d0", "p5=abc-123"}));
    // p3 restores into the folder its shell had moved to, not the project folder. The folderless
    // scratch pane gets none.
    EXPECT_EQ(after.paneDirectory["p3"], "/src/web/api");
    EXPECT_EQ(after.paneDirectory["p5"], "(none)");

    // Saving the restored workspace gives the same snapshot: shapes, ratios,
    // titles, folders, sessions and selections all survived.
    EXPECT_EQ(after.snapshot(SidebarMode::compact, 300), saved);
    ASSERT_EQ(after.projects.projects().size(), 3u);
    auto& restoredWeb = *after.projects.projects()[0];
    // Group split first, then each group's tabs with * on the selected one, then the focused
    // group. g1 keeps the horizontal-then-vertical pane tree and README; g2 holds vim and notes.
    EXPECT_EQ(after.layout(restoredWeb), "V(g1,g2) g1[*H(p1,V(p2,p3)) README.md] g2[*p4 notes.txt] focus=g1");
    EXPECT_EQ(after.selectedTab(restoredWeb)->displayTitle(), "servers");
    EXPECT_EQ(after.projects.selected()->name(), "docs");
    EXPECT_EQ(after.selectedTab(*after.projects.selected())->panes().size(), 2u);
}

// Each case breaks one rule: a missing or wrongly typed field, a tree node with both or neither of
// leaf and split, or an unknown split direction. Decoding must return no snapshot and a non-empty
// error, never a partial result.
TEST(SessionSnapshot, MalformedFilesFailToDecode) {
    const std::string leaf = R"({"leaf":{"cwd":"/a"}})";
    struct Case {
        const char* what;
        std::string json;
    } cases[] = {
        {"empty file", ""},
        {"not JSON", "{"},
        {"no projects", "{}"},
        {"projects not an array", R"({"projects":{}})"},
        {"project without tabs", R"({"projects":[{"name":"p"}]})"},
        {"tab without title", projectWithTab(R"({"viewerPath":"/a"})")},
        {"leaf and split", projectWithTab(R"({"title":"t","root":{"leaf":{},"split":{}}})")},
        {"no key", projectWithTab(R"({"title":"t","root":{}})")},
        {"neither leaf nor split", projectWithTab(R"({"title":"t","root":{"node":{}}})")},
        {"unknown direction",
         projectWithTab(R"({"title":"t","root":{"split":{"direction":"diagonal","ratio":0.5,"left":)" + leaf +
                        ",\"right\":" + leaf + "}}}")},
        {"split without right",
         projectWithTab(R"({"title":"t","root":{"split":{"direction":"vertical","ratio":0.5,"left":)" + leaf +
                        "}}}")},
        {"ratio a string",
         projectWithTab(R"({"title":"t","root":{"split":{"direction":"vertical","ratio":"1","left":)" + leaf +
                        ",\"right\":" + leaf + "}}}")},
        {"group without tabs", projectWithTab("", R"(,"groups":{"leaf":{}})")},
        {"index not an integer", projectWithTab("", R"(,"selectedTabIndex":"0")")},
        {"sidebar width a string", R"({"projects":[],"sidebarWidth":"wide"})"},
    };
    for (const auto& c : cases) {
        auto result = SessionSnapshot::decode(c.json);
        EXPECT_FALSE(result.snapshot) << c.what;
        EXPECT_FALSE(result.error.empty()) << c.what;
    }
    // The exact text matters because it appears in the log line written when a file is set aside.
    EXPECT_EQ(SessionSnapshot::decode(projectWithTab(R"({"title":"t","root":{"node":{}}})")).error,
              "tree node is neither \"leaf\" nor \"split\"");
    EXPECT_EQ(SessionSnapshot::decode(projectWithTab(R"({"title":"t","root":{"leaf":{},"split":{}}})")).error,
              "Invalid number of keys found, expected one.");
}

TEST(SessionSnapshot, TreesAreBoundedInDepthAndSize) {
    // chain(n) nests n splits, each putting the deeper chain on the right. Depth maxTreeDepth
    // passes and one more level is refused.
    auto chain = [](std::size_t depth) {
        std::string json = R"({"leaf":{}})";
        for (std::size_t i = 0; i < depth; ++i)
            json =
                R"({"split":{"direction":"vertical","ratio":0.5,"left":{"leaf":{}},"right":)" + json + "}}";
        return json;
    };
    auto tabWith = [](const std::string& root) {
        return projectWithTab(R"({"title":"t","root":)" + root + "}");
    };
    EXPECT_TRUE(SessionSnapshot::decode(tabWith(chain(SessionSnapshot::maxTreeDepth))).snapshot);
    EXPECT_FALSE(SessionSnapshot::decode(tabWith(chain(SessionSnapshot::maxTreeDepth + 1))).snapshot);

    // A balanced tree of 128 leaves is shallow but too large.
    std::string wide = R"({"leaf":{}})";
    // Seven doublings give 2^7 = 128 leaves at depth 7. That is shallow enough, so only the leaf
    // count can refuse it.
    for (int level = 0; level < 7; ++level)
        wide =
            R"({"split":{"direction":"horizontal","ratio":0.5,"left":)" + wide + ",\"right\":" + wide + "}}";
    EXPECT_EQ(SessionSnapshot::decode(tabWith(wide)).error, "split tree has too many leaves");
}

// Ratios are clamped: 0 becomes minRatio and 7 becomes maxRatio. A session id shaped like a
// command-line option and one containing ';' are dropped. "ok-1" is kept, so only p2 is resumed.
// Sidebar width clamps to between 160 and 480.
TEST(SessionSnapshot, ValuesAreBroughtIntoRangeAndHostileSessionIdsDropped) {
    auto split = [](const std::string& ratio, const std::string& left, const std::string& right) {
        return R"({"split":{"direction":"horizontal","ratio":)" + ratio + R"(,"left":)" + left +
               R"(,"right":)" + right + "}}";
    };
    auto leaf = [](const std::string& id) { return R"({"leaf":{"claudeSessionID":")" + id + R"("}})"; };
    auto snapshot = decoded(projectWithTab(
        R"({"title":"t","root":)" +
        split("0", leaf("--dangerously-skip-permissions"), split("7", leaf("ok-1"), leaf("a;reboot"))) +
        "}"));
    const auto& root = *snapshot.projects.at(0).tabs.at(0).root;
    EXPECT_DOUBLE_EQ(root.ratio, SessionSnapshot::minRatio);
    EXPECT_DOUBLE_EQ(root.children[1].ratio, SessionSnapshot::maxRatio);
    EXPECT_FALSE(root.children[0].leaf->claudeSessionID);
    EXPECT_EQ(root.children[1].children[0].leaf->claudeSessionID, "ok-1");
    EXPECT_FALSE(root.children[1].children[1].leaf->claudeSessionID);

    EXPECT_EQ(decoded(R"({"projects":[],"sidebarWidth":50})").sidebarWidth, 160);
    EXPECT_EQ(decoded(R"({"projects":[],"sidebarWidth":900})").sidebarWidth, 480);

    Workspace2 after;
    after.restore(snapshot);
    EXPECT_EQ(after.resumed, std::vector<std::string>{"p2=ok-1"});
}

TEST(SessionSnapshot, OlderFilesAndSidebarForms) {
    Workspace2 after;
    // Written before tab groups: every tab in one group, "selectedTabIndex"
    // picks the tab; a tab that is neither terminal nor viewer is dropped.
    after.restore(decoded(R"({"projects":[{"name":"old","directoryPath":"/old","selectedTabIndex":1,"tabs":[
        {"title":"a","root":{"leaf":{}}},{"title":"b","viewerPath":"/old/b.md"},{"title":"lost"}]}],
        "selectedProjectIndex":0})"));
    auto& old = *after.projects.projects().at(0);
    EXPECT_EQ(after.layout(old), "g1[p1 *b.md] focus=g1");
    EXPECT_EQ(after.paneDirectory["p1"], "/old");

    // A known mode, "full" or "compact", is used even if sidebarCollapsed is set. "hidden" becomes
    // compact. An unknown or missing mode falls back to sidebarCollapsed: compact when true, full
    // otherwise.
    struct Case {
        const char* fields;
        SidebarMode mode;
    } cases[] = {
        {"", SidebarMode::full},
        {R"(,"sidebarMode":"compact")", SidebarMode::compact},
        {R"(,"sidebarMode":"full","sidebarCollapsed":true)", SidebarMode::full},
        {R"(,"sidebarMode":"hidden")", SidebarMode::compact},
        {R"(,"sidebarMode":"other")", SidebarMode::full},
        {R"(,"sidebarMode":"other","sidebarCollapsed":true)", SidebarMode::compact},
        {R"(,"sidebarCollapsed":true)", SidebarMode::compact},
    };
    for (const auto& c : cases) {
        Workspace2 fresh;
        EXPECT_EQ(fresh.restore(decoded(std::string(R"({"projects":[])") + c.fields + "}")).mode, c.mode)
            << c.fields;
    }
}

TEST(SessionSnapshot, RestoredGroupsWithoutTabsFollowTheGroupRule) {
    Workspace2 after;
    // "a" loses its empty second group; "b" (selected) gets a fresh tab in
    // its only, empty group; "c" (not selected) keeps its empty group.
    after.restore(decoded(R"({"projects":[
        {"name":"a","directoryPath":"/a","tabs":[],"focusedGroupIndex":1,"groups":{"split":{"direction":"vertical",
          "ratio":0.5,"left":{"leaf":{"tabs":[{"title":"t","root":{"leaf":{}}}]}},"right":{"leaf":{"tabs":[]}}}}},
        {"name":"b","directoryPath":"/b","tabs":[],"groups":{"leaf":{"tabs":[{"title":"x"}]}}},
        {"name":"c","directoryPath":"/c","tabs":[]}],
        "selectedProjectIndex":1})"));
    const auto& list = after.projects.projects();
    EXPECT_EQ(after.layout(*list[0]), "g1[*p1] focus=g1");
    EXPECT_EQ(after.layout(*list[1]), "g3[*p2] focus=g3");
    EXPECT_EQ(after.paneDirectory["p2"], "/b");
    EXPECT_EQ(after.layout(*list[2]), "g4[] focus=g4");
}

// A missing file loads as nothing and logs nothing. A broken file is renamed beside itself with
// .bad- and a UTC time stamp from the given clock. The rename is logged with the decode error. The
// original path is then free, so the next save starts fresh.
TEST(SessionSnapshotFile, UnreadableFileIsMovedAsideLoggedAndNeverOverwritten) {
    TempDir dir;
    SessionSnapshotFile file(dir / "session.json");
    test::LogCapture log;
    EXPECT_FALSE(file.load());
    EXPECT_TRUE(log.lines().empty()); // no file yet is not a fault

    const std::string broken = R"({"projects":[{"name":"work","tabs":[{"title":"t","root":{"node":{}}}]}]})";
    writeFile(file.path(), broken);
    auto now = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + 12h + 34min + 56s;
    EXPECT_FALSE(file.load(now));
    auto aside = dir / "session.json.bad-20240501T123456Z";
    EXPECT_EQ(readFile(aside), broken);
    EXPECT_FALSE(std::filesystem::exists(file.path()));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"session snapshot unreadable (tree node is neither \"leaf\" nor "
                                       "\"split\"), moved aside to session.json.bad-20240501T123456Z"});

    // The next save writes a fresh file; a second bad file in the same
    // second does not replace the first one set aside.
    ASSERT_TRUE(file.save(SessionSnapshot{}));
    EXPECT_EQ(readFile(aside), broken);
    writeFile(file.path(), "not json");
    // A second broken file in the same second gets a "-2" suffix instead of replacing the first
    // file set aside.
    EXPECT_FALSE(file.load(now));
    EXPECT_EQ(readFile(aside), broken);
    EXPECT_EQ(readFile(dir / "session.json.bad-20240501T123456Z-2"), "not json");
}

namespace {

// Records every requested delay and keeps only the latest callback; cancel drops it unrun.
struct FakeTimer : SaveTimer {
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        delays.push_back(delay);
        pending = std::move(fire);
    }
    void cancel() override { pending = nullptr; }
    void fire() {
        // pending is cleared before run executes. If the callback starts the timer again, the new
        // callback stays pending.
        auto run = std::move(pending);
        pending = nullptr;
        if (run) run();
    }
    std::vector<std::chrono::milliseconds> delays;
    std::function<void()> pending;
};

} // namespace

// The first change starts one 3s timer. Changes while it is pending start none, so a burst of
// changes costs one save when the timer fires. saveNow saves at once and cancels any pending run,
// and each later call saves again.
TEST(SessionSaveScheduler, SavesOnceWithinTheDelayAndAtOnceOnQuit) {
    FakeTimer timer;
    int saves = 0;
    SessionSaveScheduler scheduler(
        timer, [&] { ++saves; }, 3s);

    scheduler.modelChanged();
    scheduler.modelChanged(); // rides along, does not push the save back
    EXPECT_EQ(timer.delays, std::vector<std::chrono::milliseconds>{3s});
    EXPECT_EQ(saves, 0);
    timer.fire();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(scheduler.pending());

    scheduler.modelChanged();
    EXPECT_EQ(timer.delays.size(), 2u);
    scheduler.saveNow(); // quit: saves now and drops the pending run
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(timer.pending);
    scheduler.saveNow(); // SIGTERM after quit began: saves again, harmlessly
    EXPECT_EQ(saves, 3);
}
