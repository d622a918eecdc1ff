/*
 * Checks TabsController ordering, insertion, removal, closing and selection, along with
 * BulkCloseRule, tab and group titles, RenameRules::normalize, ProjectsController selection and
 * removal, and sidebar mode codes. Bar builds a controller from the letters of a string. Each
 * tab's pane carries a CountingSession whose terminate bumps a shared counter, so tests can tell
 * close, which ends panes, from remove, which does not.
 */
#include "korvid/Model/Workspace/ProjectsController.h"
#include "korvid/Model/Workspace/RenameRules.h"
#include "korvid/Model/Workspace/SidebarState.h"
#include "korvid/Model/Workspace/TabsController.h"
#include "korvid/Model/Workspace/Workspace.h"

#include <gtest/gtest.h>

using namespace korvid;

namespace {

// Pane session stub: terminate only increments the referenced counter, so that counter must
// outlive the session.
struct CountingSession : PaneSession {
    explicit CountingSession(int& ended) : ended(ended) {}
    void terminate() override { ++ended; }
    std::int32_t shellPid() const override { return 0; }
    int& ended;
};

// Builds a one-pane terminal tab focused on its only leaf. Without a counter, the leaf gets no
// session.
std::shared_ptr<TabItem> terminalTab(const std::string& title, int* ended = nullptr) {
    auto leaf = std::make_shared<PaneLeaf>(ended ? std::make_unique<CountingSession>(*ended) : nullptr);
    return std::make_shared<TabItem>(title, SplitTree<PaneLeaf>::leaf(leaf), leaf->id);
}

// A bar of tabs titled by the letters of `titles`, the tab `selected` selected.
struct Bar {
    TabsController tabs;
    int selectionChanges = 0;
    int ended = 0;

    // With the default selected of 0, no title letter matches, so no tab is selected. The
    // selection callback is installed after adding, so the initial selection is not counted.
    explicit Bar(std::string_view titles = "abcd", char selected = 0) {
        for (char c : titles)
            tabs.add(terminalTab(std::string(1, c), &ended), c == selected);
        tabs.onSelectionChanged = [this] { ++selectionChanges; };
    }
    // Finds a tab by linear search on its one-letter title and throws logic_error when none
    // matches.
    const Uuid& id(char title) const {
        for (const auto& tab : tabs.tabs())
            if (tab->title() == std::string(1, title)) return tab->id;
        throw std::logic_error("no such tab");
    }
    std::string order() const {
        std::string out;
        for (const auto& tab : tabs.tabs())
            out += tab->title();
        return out;
    }
    std::string selection() const { return tabs.selected() ? tabs.selected()->title() : "-"; }
};

std::string titles(const TabList& list) {
    std::string out;
    for (const auto& tab : list)
        out += tab->title();
    return out;
}

} // namespace

TEST(TabsController, MoveClampsAndIgnoresNoOpDestinations) {
    struct Case {
        char tab;
        std::ptrdiff_t to;
        const char* expected;
    };
    // The destination index counts positions in the list before the tab is removed. Moving b from
    // index 1 to 1 or 2 changes nothing. a to 3 lands between c and d, giving "bcad". -5 clamps to
    // the front, and 99 clamps to the end.
    const Case cases[] = {
        {'b', 4, "acdb"},  {'b', 1, "abcd"}, {'b', 2, "abcd"}, {'b', 0, "bacd"}, {'c', -5, "cabd"},
        {'a', 99, "bcda"}, {'a', 3, "bcad"}, {'d', 3, "abcd"}, {'d', 0, "dabc"},
    };
    for (const auto& c : cases) {
        Bar bar;
        int changes = 0;
        bar.tabs.onTabsChanged = [&] { ++changes; };
        bar.tabs.move(bar.id(c.tab), c.to);
        EXPECT_EQ(bar.order(), c.expected) << c.tab << " to " << c.to;
        // Exactly one onTabsChanged fires when the order really changes, and none for a no-op
        // destination.
        EXPECT_EQ(changes, std::string(c.expected) == "abcd" ? 0 : 1) << c.tab << " to " << c.to;
    }
}

TEST(TabsController, InsertClampsAndSelects) {
    Bar bar("ab");
    // Indexes are clamped: -3 puts x at the front and 10 puts y at the end. The trace is ab, xab,
    // xaby, then z at 2 gives xazby; only y asked to be selected.
    bar.tabs.insert(terminalTab("x"), -3, false);
    bar.tabs.insert(terminalTab("y"), 10, true);
    bar.tabs.insert(terminalTab("z"), 2, false);
    EXPECT_EQ(bar.order(), "xazby");
    EXPECT_EQ(bar.selection(), "y");
}

TEST(TabsController, RemovingTheSelectedTabPassesTheSelectionOn) {
    struct Case {
        const char* titles;
        char selected;
        char removed;
        const char* expectedOrder;
        const char* expectedSelection;
    };
    const Case cases[] = {
        {"abcd", 'b', 'b', "acd", "c"}, // the tab now at the same index
        {"abcd", 'd', 'd', "abc", "c"}, // past the end: the last tab
        {"abcd", 'b', 'c', "abd", "b"}, // another tab: unchanged
        {"a", 'a', 'a', "", "-"},
    };
    for (const auto& c : cases) {
        Bar bar(c.titles, c.selected);
        // remove hands back the removed tab, or nullptr for an unknown id as checked below.
        auto removed = bar.tabs.remove(bar.id(c.removed));
        ASSERT_TRUE(removed);
        EXPECT_EQ(bar.order(), c.expectedOrder);
        EXPECT_EQ(bar.selection(), c.expectedSelection);
        EXPECT_EQ(bar.ended, 0) << "remove does not end processes";
    }
    Bar bar;
    EXPECT_EQ(bar.tabs.remove(Uuid::random()), nullptr);
}

TEST(TabsController, CloseEndsPanesAndChoosesTheSelection) {
    Bar single("abc", 'a');
    // close returns the number of tabs left: 2 after closing one of three, and still 2 for an
    // unknown id. Closing ends the tab's pane session.
    EXPECT_EQ(single.tabs.close(single.id('a')), 2u);
    EXPECT_EQ(single.ended, 1);
    EXPECT_EQ(single.tabs.close(Uuid::random()), 2u);

    struct Case {
        const char* removed;
        char selected;
        std::optional<char> keep;
        const char* expectedOrder;
        const char* expectedSelection;
    };
    // close(ids, keep) returns the closed tabs in bar order. keep becomes the selection when it
    // survives. A selection that is not closed stays. With b selected and keep missing or closed,
    // the selection lands on a in these cases.
    const Case cases[] = {
        {"bd", 'b', 'c', "ace", "c"},          {"bd", 'b', 'd', "ace", "a"}, // keep was closed too
        {"bd", 'b', std::nullopt, "ace", "a"}, {"bd", 'e', 'c', "ace", "e"}, // selection survived
        {"abcde", 'c', 'c', "", "-"},
    };
    for (const auto& c : cases) {
        Bar bar("abcde", c.selected);
        std::unordered_set<Uuid> ids;
        for (const char* t = c.removed; *t; ++t)
            ids.insert(bar.id(*t));
        std::optional<Uuid> keep;
        if (c.keep) keep = bar.id(*c.keep);
        auto removed = bar.tabs.close(ids, keep);
        EXPECT_EQ(titles(removed), c.removed);
        EXPECT_EQ(bar.ended, int(removed.size()));
        EXPECT_EQ(bar.order(), c.expectedOrder);
        EXPECT_EQ(bar.selection(), c.expectedSelection) << c.removed;
    }
}

TEST(TabsController, SelectionStepsStopAtTheEnds) {
    // From the last tab, selectNext and the out-of-range select(3) change nothing. Three
    // selectPrevious calls move twice, then stop at a, so only two notifications fire.
    Bar bar("abc", 'c');
    bar.tabs.selectNext();
    EXPECT_EQ(bar.selection(), "c");
    bar.tabs.select(3);
    EXPECT_EQ(bar.selection(), "c");
    EXPECT_EQ(bar.selectionChanges, 0);
    bar.tabs.selectPrevious();
    bar.tabs.selectPrevious();
    bar.tabs.selectPrevious();
    EXPECT_EQ(bar.selection(), "a");
    EXPECT_EQ(bar.selectionChanges, 2);
    bar.tabs.select(1);
    EXPECT_EQ(bar.selection(), "b");
}

TEST(BulkCloseRule, TargetsAndConfirmation) {
    Bar bar("abcd");
    struct Case {
        TabCloseScope scope;
        char anchor;
        const char* expected;
    };
    using enum TabCloseScope;
    // this_ is the anchor alone, others is every other tab, and right and left are the tabs after
    // and before the anchor; an edge anchor gives nothing on its open side.
    const Case cases[] = {
        {this_, 'b', "b"}, {others, 'b', "acd"}, {right, 'b', "cd"},
        {left, 'b', "a"},  {right, 'd', ""},     {left, 'a', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(BulkCloseRule::targets(c.scope, bar.id(c.anchor), bar.tabs.tabs())), c.expected);
    EXPECT_TRUE(BulkCloseRule::targets(others, Uuid::random(), bar.tabs.tabs()).empty());

    // Viewer-only lists need no confirmation; adding one terminal tab makes confirmation
    // necessary.
    TabList viewers = {TabItem::viewer("/src/README.md"), TabItem::viewer("/src/main.cpp")};
    EXPECT_FALSE(BulkCloseRule::needsConfirmation(viewers));
    viewers.push_back(terminalTab("t"));
    EXPECT_TRUE(BulkCloseRule::needsConfirmation(viewers));
}

TEST(TabTitles, DisplayGroupAndViewerTitles) {
    auto tab = terminalTab("");
    // An empty title displays a fixed default label. A shell title replaces that label, and a
    // custom title overrides both.
    EXPECT_EQ(tab->displayTitle(), "터미널");
    tab->setTitle("vim");
    EXPECT_EQ(tab->displayTitle(), "vim");
    tab->setCustomTitle("빌드");
    EXPECT_EQ(tab->displayTitle(), "빌드");

    // A viewer tab is titled by the last path component, ignoring a trailing slash, and has no
    // pane root.
    EXPECT_EQ(TabItem::viewer("/home/dev/src/notes.md")->title(), "notes.md");
    EXPECT_EQ(TabItem::viewer("/home/dev/src/")->title(), "src");
    EXPECT_FALSE(TabItem::viewer("/a/b")->root);

    struct Case {
        std::vector<const char*> tabs;
        std::size_t index;
        const char* expected;
    };
    // The group title is the prefix with index + 1, then up to two display titles, with " …" when
    // more tabs follow. For example, four tabs at index 2 give "창 3 — a, b …".
    const Case cases[] = {
        {{}, 0, "창 1"},
        {{"a"}, 1, "창 2 — a"},
        {{"a", ""}, 0, "창 1 — a, 터미널"},
        {{"a", "", "c"}, 0, "창 1 — a, 터미널 …"},
        {{"a", "b", "c", "d"}, 2, "창 3 — a, b …"},
    };
    for (const auto& c : cases) {
        TabGroup group;
        for (auto title : c.tabs)
            group.tabs.add(terminalTab(title), false);
        EXPECT_EQ(Workspace::groupTitle(group, c.index), c.expected);
    }
}

TEST(RenameRules, Normalize) {
    struct Case {
        const char* entered;
        std::optional<std::string> expected;
    };
    // Leading and trailing ASCII and Unicode spaces are trimmed while inner spaces stay; input
    // that is only whitespace, or empty, yields no name.
    const Case cases[] = {
        {"  build \n", "build"},    {"\t서버 로그\u3000", "서버 로그"}, // ideographic space
        {"\u00a0a b\u2003", "a b"}, {" \n\t\u3000", std::nullopt},      {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenameRules::normalize(c.entered), c.expected) << c.entered;
}

// With one project, selectNext selects nothing. With several and none selected, it starts at the
// first, and stepping wraps: from api next goes to general, and from general previous goes back to
// api.
TEST(ProjectsController, SelectionWrapsAndFolderlessProjectsStay) {
    ProjectsController projects;
    int ended = 0;
    auto general = std::make_shared<Project>("일반", std::nullopt);
    auto web = std::make_shared<Project>("web", "/src/web");
    auto api = std::make_shared<Project>("api", "/src/api");
    web->focusedGroup()->tabs.add(terminalTab("t", &ended), true);
    projects.add(general, false);
    projects.selectNext();
    EXPECT_EQ(projects.selected(), nullptr) << "one project: nothing moves";
    projects.add(web, false);
    projects.selectNext();
    EXPECT_EQ(projects.selected(), general) << "no selection: starts at the first";
    projects.selectNext();
    EXPECT_EQ(projects.selected(), web);
    projects.add(api, true);
    projects.selectNext();
    EXPECT_EQ(projects.selected(), general);
    projects.selectPrevious();
    EXPECT_EQ(projects.selected(), api);

    // The project made without a folder is refused and stays in the list.
    EXPECT_FALSE(projects.remove(general->id));
    EXPECT_EQ(projects.projects().size(), 3u);

    projects.setSelectedID(web->id);
    // Removing the selected project ends its tabs' sessions and moves the selection to general;
    // removing an already removed project returns false.
    EXPECT_TRUE(projects.remove(web->id));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(projects.selected(), general);
    EXPECT_TRUE(projects.remove(api->id));
    EXPECT_FALSE(projects.remove(api->id));
    EXPECT_EQ(projects.selected(), general);
}

TEST(SidebarState, ToggleAndCodes) {
    // Toggling from the default gives compact, and setting the mode already in place fires no
    // change. Every mode's code maps back to that mode, and an unknown code maps to none.
    SidebarState sidebar;
    int changes = 0;
    sidebar.onChange = [&] { ++changes; };
    sidebar.toggle();
    EXPECT_EQ(sidebar.mode(), SidebarMode::compact);
    sidebar.setMode(SidebarMode::compact);
    EXPECT_EQ(changes, 1);
    for (auto mode : allSidebarModes)
        EXPECT_EQ(sidebarModeFromCode(code(mode)), mode);
    EXPECT_EQ(sidebarModeFromCode("hidden"), std::nullopt);
}
