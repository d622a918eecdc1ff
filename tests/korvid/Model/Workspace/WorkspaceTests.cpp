#include "korvid/Model/Workspace/Workspace.h"

#include "tests/korvid/Model/WorkspaceFixture.h"

using namespace korvid;

using WorkspaceOps = korvid::test::WorkspaceFixture;

TEST_F(WorkspaceOps, SplittingPanesAndTheWindow) {
    auto project = addProject("web", "/src/web");
    auto tab = workspace.openNewTab(*project);
    EXPECT_EQ(tab->title(), "web");
    EXPECT_EQ(paneDirectory["p1"], "/src/web");

    auto right = workspace.splitPane(*project, SplitDirection::horizontal);
    auto down = workspace.splitPane(*project, SplitDirection::vertical);
    EXPECT_EQ(shape(tab->root), "H(p1,V(p2,p3))");
    EXPECT_EQ(tab->focusedLeafID, down->id);
    EXPECT_EQ(paneDirectory["p3"], "/src/web");
    EXPECT_DOUBLE_EQ(tab->root->state()->ratio, 0.5);

    // Splitting follows the focused pane.
    tab->focusedLeafID = tab->root->firstLeaf()->id;
    workspace.splitPane(*project, SplitDirection::vertical);
    EXPECT_EQ(shape(tab->root), "H(V(p1,p4),V(p2,p3))");

    auto group = workspace.splitGroup(*project, SplitDirection::vertical);
    EXPECT_EQ(layout(*project), "V(g1,g2) g1[*H(V(p1,p4),V(p2,p3))] g2[*p5] focus=g2");
    EXPECT_EQ(group->tabs.selected()->title(), "web");
    workspace.splitGroup(*project, SplitDirection::horizontal);
    EXPECT_EQ(layout(*project), "V(g1,H(g2,g3)) g1[*H(V(p1,p4),V(p2,p3))] g2[*p5] g3[*p6] focus=g3");
    EXPECT_EQ(events, (std::vector<std::string>{"content g1", "content g1", "content g1", "workArea web",
                                                "workArea web"}));

    // A viewer tab has no panes to split.
    project->focusedGroup()->tabs.add(TabItem::viewer("/src/web/README.md"), true);
    EXPECT_EQ(workspace.splitPane(*project, SplitDirection::horizontal), nullptr);
}

TEST_F(WorkspaceOps, RemovingPanesCollapsesTreesTabsAndGroups) {
    auto project = addProject("web", "/src/web");
    auto tab = workspace.openNewTab(*project);
    workspace.splitPane(*project, SplitDirection::horizontal);
    workspace.splitPane(*project, SplitDirection::vertical); // H(p1,V(p2,p3)), p3 focused
    auto outerState = tab->root->state();
    auto p1 = tab->root->firstLeaf()->id;
    auto p3 = tab->focusedLeafID;

    workspace.removePane(*project, *tab, p3);
    EXPECT_EQ(shape(tab->root), "H(p1,p2)");
    EXPECT_EQ(tab->root->state(), outerState) << "the surviving split keeps its state";
    EXPECT_EQ(tab->focusedLeafID, p1) << "the focus falls back to the first pane";
    workspace.removePane(*project, *tab, p3); // no longer there: nothing
    EXPECT_EQ(forgotten, std::vector<std::string>{"p3"});

    workspace.removePane(*project, *tab, p1);
    auto p2 = tab->root->firstLeaf()->id;
    workspace.removePane(*project, *tab, p2);
    EXPECT_EQ(forgotten, (std::vector<std::string>{"p3", "p1", "p2"}));
    EXPECT_EQ(terminated, std::vector<std::string>{"p2"}) << "closing the tab ends its last pane";
    // The only tab of the only group of the selected project: a new one.
    EXPECT_EQ(layout(*project), "g1[*p4] focus=g1");
    EXPECT_NE(project->focusedGroup()->tabs.selected(), tab);

    // In a project that is not selected, the emptied only group stays empty.
    auto other = addProject("api", "/src/api", false);
    auto otherTab = workspace.openNewTab(*other);
    workspace.removePane(*other, *otherTab, otherTab->focusedLeafID);
    EXPECT_EQ(layout(*other), "g2[] focus=g2");
}

TEST_F(WorkspaceOps, AnEmptiedGroupLeavesTheTreeAndTheFocusGoesToItsSibling) {
    auto project = addProject("web", "/src/web");
    workspace.openNewTab(*project);
    workspace.splitGroup(*project, SplitDirection::horizontal); // H(g1,g2)
    project->focusedGroupID = project->groups.firstLeaf()->id;
    workspace.splitGroup(*project, SplitDirection::vertical); // H(V(g1,g3),g2)
    auto keptState = project->groups.state();
    events.clear();

    auto g3 = project->focusedGroup();
    auto tab = g3->tabs.selected();
    workspace.removePane(*project, *tab, tab->focusedLeafID);
    EXPECT_EQ(layout(*project), "H(g1,g2) g1[*p1] g2[*p2] focus=g1");
    EXPECT_EQ(project->groups.state(), keptState);
    EXPECT_EQ(events, std::vector<std::string>{"workArea web"});

    // The sibling of g2's leaf is g1; removing g2's only tab focuses g1.
    auto g2 = project->groups.right().leafValue();
    project->focusedGroupID = g2->id;
    auto last = g2->tabs.selected();
    workspace.removePane(*project, *last, last->focusedLeafID);
    EXPECT_EQ(layout(*project), "g1[*p1] focus=g1");
}

TEST_F(WorkspaceOps, MovingPanesWithinATabOnly) {
    auto project = addProject("web", "/src/web");
    auto first = workspace.openNewTab(*project);
    workspace.splitPane(*project, SplitDirection::horizontal);
    workspace.splitPane(*project, SplitDirection::vertical); // H(p1,V(p2,p3))
    auto second = workspace.openNewTab(*project);            // p4
    auto id = [&](const char* pane) {
        for (auto& [uuid, name] : names)
            if (name == pane) return uuid;
        return Uuid();
    };
    events.clear();

    EXPECT_TRUE(workspace.movePane(*project, id("p3"), id("p1"), PaneDropZone::top));
    EXPECT_EQ(shape(first->root), "H(V(p3,p1),p2)");
    EXPECT_EQ(first->focusedLeafID, id("p3"));
    EXPECT_EQ(events, std::vector<std::string>{"content g1"});

    EXPECT_FALSE(workspace.movePane(*project, id("p1"), id("p1"), PaneDropZone::left));
    EXPECT_FALSE(workspace.movePane(*project, id("p4"), id("p2"), PaneDropZone::left));
    EXPECT_FALSE(workspace.movePane(*project, id("p2"), id("p4"), PaneDropZone::left));
    EXPECT_EQ(shape(first->root), "H(V(p3,p1),p2)");
    EXPECT_EQ(shape(second->root), "p4");
}

TEST_F(WorkspaceOps, PanesMoveToOtherTabsAndGroupsWithoutEnding) {
    auto project = addProject("web", "/src/web");
    auto g1 = project->focusedGroup();
    auto first = workspace.openNewTab(*project);
    workspace.splitPane(*project, SplitDirection::horizontal); // H(p1,p2)
    auto g2 = workspace.splitGroup(*project, SplitDirection::horizontal);
    auto id = [&](const char* pane) {
        for (auto& [uuid, name] : names)
            if (name == pane) return uuid;
        return Uuid();
    };
    events.clear();

    // Beside a pane of another group's tab; the source tab keeps its rest.
    EXPECT_TRUE(workspace.movePaneToTab(*project, id("p2"), id("p3"), PaneDropZone::bottom));
    EXPECT_EQ(layout(*project), "H(g1,g2) g1[*p1] g2[*V(p3,p2)] focus=g2");
    EXPECT_EQ(g2->tabs.selected()->focusedLeafID, id("p2"));
    EXPECT_EQ(first->focusedLeafID, id("p1"));
    // The same tab, a viewer, an unknown pane: not this operation's.
    EXPECT_FALSE(workspace.movePaneToTab(*project, id("p2"), id("p3"), PaneDropZone::left));
    EXPECT_FALSE(workspace.movePaneToTab(*project, Uuid::random(), id("p3"), PaneDropZone::left));

    // A tab's only pane: the tab goes, and with it the emptied group.
    EXPECT_TRUE(workspace.movePaneToTab(*project, id("p1"), id("p2"), PaneDropZone::left));
    EXPECT_EQ(layout(*project), "g2[*V(p3,H(p1,p2))] focus=g2");

    // Onto a tab bar: a tab of its own at the index, selected, titled.
    auto tab = workspace.movePaneToNewTab(*project, id("p3"), *g2, 0, "vim");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(layout(*project), "g2[*p3 H(p1,p2)] focus=g2");
    EXPECT_EQ(tab->title(), "vim");
    // A tab's only pane moves with its tab.
    EXPECT_EQ(workspace.movePaneToNewTab(*project, id("p3"), *g2, std::nullopt, "x"), tab);
    EXPECT_EQ(layout(*project), "g2[H(p1,p2) *p3] focus=g2");

    // Onto a group's content: an edge makes a new group, the centre a tab.
    workspace.dropPane(*project, id("p1"), *g2, TabDropZone::at(PaneDropZone::right), "p1 title");
    EXPECT_EQ(layout(*project), "H(g2,g3) g2[p2 *p3] g3[*p1] focus=g3");
    workspace.dropPane(*project, id("p3"), *g2, TabDropZone::at(PaneDropZone::top), "");
    EXPECT_EQ(layout(*project), "H(V(g4,g2),g3) g4[*p3] g2[*p2] g3[*p1] focus=g4");
    auto g3 = project->group(project->groups.right().leafValue()->id);
    workspace.dropPane(*project, id("p2"), *g3, TabDropZone::center(), "");
    EXPECT_EQ(layout(*project), "H(g4,g3) g4[*p3] g3[p1 *p2] focus=g3");

    // Every pane lived through the moves: none ended, none was forgotten.
    EXPECT_TRUE(terminated.empty());
    EXPECT_TRUE(forgotten.empty());
    (void)g1;
}

TEST_F(WorkspaceOps, MovingTabsWithinAndBetweenGroups) {
    auto project = addProject("web", "/src/web");
    auto g1 = project->focusedGroup();
    for (int i = 0; i < 3; ++i)
        workspace.openNewTab(*project);                                   // p1 p2 p3
    auto g2 = workspace.splitGroup(*project, SplitDirection::horizontal); // p4
    auto tabOf = [&](const char* pane) {
        for (const auto& tab : project->allTabs())
            if (shape(tab->root) == pane) return tab->id;
        return Uuid();
    };

    workspace.moveTab(*project, tabOf("p1"), *g1, 3); // index count: to the end
    EXPECT_EQ(tabs(*g1), "g1[p2 *p3 p1]");
    EXPECT_EQ(project->focusedGroupID, g1->id);
    workspace.moveTab(*project, tabOf("p2"), *g1, 1); // own index + 1: nothing
    workspace.moveTab(*project, tabOf("p2"), *g1, 0); // own index: nothing
    EXPECT_EQ(tabs(*g1), "g1[p2 *p3 p1]");
    workspace.moveTab(*project, tabOf("p2"), *g1, std::nullopt);
    EXPECT_EQ(tabs(*g1), "g1[*p3 p1 p2]");

    workspace.moveTab(*project, tabOf("p3"), *g2, 0);
    EXPECT_EQ(layout(*project), "H(g1,g2) g1[*p1 p2] g2[*p3 p4] focus=g2");
    workspace.moveTab(*project, tabOf("p4"), *g1, std::nullopt);
    EXPECT_EQ(layout(*project), "H(g1,g2) g1[p1 p2 *p4] g2[*p3] focus=g1");
    // Taking a group's last tab removes the group.
    workspace.moveTab(*project, tabOf("p3"), *g1, 1);
    EXPECT_EQ(layout(*project), "g1[p1 *p3 p2 p4] focus=g1");
}

TEST_F(WorkspaceOps, DroppingTabsOnGroupContent) {
    auto project = addProject("web", "/src/web");
    auto g1 = project->focusedGroup();
    workspace.openNewTab(*project); // p1
    workspace.openNewTab(*project); // p2
    auto tabOf = [&](const char* pane) {
        for (const auto& tab : project->allTabs())
            if (shape(tab->root) == pane) return tab->id;
        return Uuid();
    };

    // The right edge of its own group: a new group beside it takes the tab.
    workspace.dropTab(*project, tabOf("p2"), *g1, TabDropZone::at(PaneDropZone::right));
    EXPECT_EQ(layout(*project), "H(g1,g2) g1[*p1] g2[*p2] focus=g2");

    // The only tab of the target group, on an edge: nothing.
    auto g2 = project->focusedGroup();
    workspace.dropTab(*project, tabOf("p2"), *g2, TabDropZone::at(PaneDropZone::top));
    EXPECT_EQ(layout(*project), "H(g1,g2) g1[*p1] g2[*p2] focus=g2");

    // The top edge of another group, emptying the source: the source goes.
    workspace.dropTab(*project, tabOf("p1"), *g2, TabDropZone::at(PaneDropZone::top));
    EXPECT_EQ(layout(*project), "V(g3,g2) g3[*p1] g2[*p2] focus=g3");

    // The centre joins the group at the end.
    auto g3 = project->focusedGroup();
    workspace.dropTab(*project, tabOf("p2"), *g3, TabDropZone::center());
    EXPECT_EQ(layout(*project), "g3[p1 *p2] focus=g3");

    // Left and bottom edges put the new group first and second.
    workspace.dropTab(*project, tabOf("p1"), *g3, TabDropZone::at(PaneDropZone::left));
    EXPECT_EQ(layout(*project), "H(g4,g3) g4[*p1] g3[*p2] focus=g4");
    workspace.openNewTab(*project); // p3 into g4
    workspace.dropTab(*project, tabOf("p3"), *g3, TabDropZone::at(PaneDropZone::bottom));
    EXPECT_EQ(layout(*project), "H(g4,V(g3,g5)) g4[*p1] g3[*p2] g5[*p3] focus=g5");
}

TEST_F(WorkspaceOps, FocusFollowsTheFirstResponderAndNeighbours) {
    auto project = addProject("web", "/src/web");
    auto left = workspace.openNewTab(*project);
    workspace.splitPane(*project, SplitDirection::vertical); // V(p1,p2), p2 focused
    auto right = workspace.splitGroup(*project, SplitDirection::horizontal)->tabs.selected(); // g2: p3
    auto p1 = left->root->firstLeaf();

    EXPECT_EQ(Workspace::focusedPane(*left, p1->id), p1);
    EXPECT_EQ(left->focusedLeafID, p1->id);
    left->focusedLeafID = Uuid::random(); // a pane that is gone
    EXPECT_EQ(Workspace::focusedPane(*left), p1);

    // Frames in the window: g1's panes stacked on the left, g2's on the right.
    std::map<std::string, Rect> frames = {
        {"p1", {0, 0, 400, 300}}, {"p2", {0, 301, 400, 299}}, {"p3", {401, 0, 400, 600}}};
    auto frameOf = [&](const Uuid& id) -> std::optional<Rect> { return frames.at(name(id)); };

    EXPECT_EQ(name(project->focusedGroup()->id), "g2");
    auto found = workspace.focusNeighbor(*project, FocusDirection::left, frameOf);
    ASSERT_TRUE(found);
    EXPECT_EQ(name(found->id), "p1") << "equal distance: the earlier pane";
    EXPECT_EQ(name(project->focusedGroupID), "g1");
    found = workspace.focusNeighbor(*project, FocusDirection::down, frameOf);
    EXPECT_EQ(name(found->id), "p2");
    EXPECT_EQ(name(left->focusedLeafID), "p2");
    EXPECT_EQ(workspace.focusNeighbor(*project, FocusDirection::down, frameOf), nullptr);

    workspace.focusPane(*project, *right, right->focusedLeafID);
    EXPECT_EQ(name(project->focusedGroupID), "g2");

    auto choices = Workspace::otherGroups(*project, project->focusedGroupID);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].title, "창 1 — web");
}
