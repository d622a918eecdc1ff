/*
 * Builds a Workspace over a ProjectsController whose hooks stand in for the UI, so tests can drive
 * workspace operations without real panes or widgets. makeLeaf creates FakeSession panes, and
 * wireGroup and addProject name groups, all in one shared names map. forgetPane, rebuildWorkArea
 * and rebuildContent append what they were asked into plain vectors. Tests act on the workspace,
 * then compare the shape, tabs and layout strings and the terminated, forgotten and events logs.
 * Any id that no hook named prints as "?".
 */
#pragma once
// A workspace with fake pane sessions that names every pane ("p1", "p2", ...)
// and group ("g1", ...) as it is made, records what the hooks were asked to
// do, and prints trees as "H(p1,V(p2,p3))".

#include "korvid/Model/Workspace/Workspace.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvid::test {

// Ending the session only appends its pane name to the shared log, so tests can check which panes
// were terminated and in what order. It reports pid 0 because it has no process.
struct FakeSession : PaneSession {
    explicit FakeSession(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void terminate() override { log.push_back(name); }
    std::int32_t shellPid() const override { return 0; }
    // A reference into the fixture's terminated vector, so that vector must outlive every session
    // made from it.
    std::vector<std::string>& log;
    std::string name;
};

class WorkspaceFixture : public ::testing::Test {
protected:
    // The hooks are built once here and handed to the workspace. Their lambdas capture this, so
    // they read the fixture's maps and counters at call time.
    WorkspaceFixture() : workspace(projects, hooks()) {}

    WorkspaceHooks hooks() {
        WorkspaceHooks h;
        // The counter is pre-incremented, so the first pane is "p1". A pane made with no directory
        // is recorded as "(none)".
        h.makeLeaf = [this](const std::optional<std::string>& dir) {
            std::string name = "p" + std::to_string(++paneCount);
            auto leaf = std::make_shared<PaneLeaf>(std::make_unique<FakeSession>(terminated, name));
            names[leaf->id] = name;
            paneDirectory[name] = dir.value_or("(none)");
            return leaf;
        };
        // Groups the workspace creates are named as they are wired, continuing the count after the
        // groups named by addProject.
        h.wireGroup = [this](TabGroup& group, Project&) { nameGroup(group); };
        // Records names rather than ids. A pane the fixture never named is recorded as "?".
        h.forgetPane = [this](const Uuid& id) { forgotten.push_back(name(id)); };
        h.rebuildWorkArea = [this](Project& p) { events.push_back("workArea " + p.name()); };
        h.rebuildContent = [this](TabGroup& g, Project&) { events.push_back("content " + name(g.id)); };
        return h;
    }

    // The first group of a new project is not created through wireGroup, so it is named here
    // before the project is added. select is passed straight to projects.add.
    std::shared_ptr<Project> addProject(const std::string& name, std::optional<std::string> dir,
                                        bool select = true) {
        auto project = std::make_shared<Project>(name, dir);
        nameGroup(*project->groups.firstLeaf());
        projects.add(project, select);
        return project;
    }

    void nameGroup(const TabGroup& group) { names[group.id] = "g" + std::to_string(++groupCount); }

    // Returns "?" for an unknown id instead of failing, so printed shapes stay readable.
    std::string name(const Uuid& id) const {
        auto it = names.find(id);
        return it == names.end() ? "?" : it->second;
    }

    // Recurses down both sides, printing leaves by name. For example, a vertical split of two
    // leaves prints as "V(p1,p2)".
    template <typename Leaf>
    std::string shape(const SplitTree<Leaf>& tree) const {
        if (tree.isLeaf()) return name(tree.leafValue()->id);
        return std::string(tree.direction() == SplitDirection::horizontal ? "H(" : "V(") +
               shape(tree.left()) + "," + shape(tree.right()) + ")";
    }

    // Prints "none" when the tab has no tree at all.
    std::string shape(const std::optional<SplitTree<PaneLeaf>>& tree) const {
        return tree ? shape(*tree) : "none";
    }

    // "g1[p1 *p2]": a group's tabs by their first pane (or title for a
    // viewer), the selected one starred.
    std::string tabs(const TabGroup& group) const {
        std::string out = name(group.id) + "[";
        for (const auto& tab : group.tabs.tabs()) {
            // Puts a space before every tab except the first; the first is recognised because the
            // output still ends with '['.
            if (out.back() != '[') out += ' ';
            if (group.tabs.selectedID() == tab->id) out += '*';
            // A viewer tab has no panes to name, so its title is printed instead.
            out += tab->isViewer() ? tab->title() : shape(tab->root);
        }
        return out + "]";
    }

    // For example, two groups split horizontally with the second focused print as "H(g1,g2)
    // g1[*p1] g2[*p2] focus=g2", while one group prints as "g1[*p1] focus=g1".
    std::string layout(const Project& project) const {
        // A single group is shown by its tabs alone.
        std::string out = project.groups.isLeaf() ? "" : shape(project.groups) + " ";
        for (const auto& group : project.groups.leaves())
            out += tabs(*group) + " ";
        return out + "focus=" + name(project.focusedGroup()->id);
    }

    ProjectsController projects;
    Workspace workspace;
    // Keyed by pane or group id. It is filled only by makeLeaf and nameGroup.
    std::map<Uuid, std::string> names;
    // Keyed by pane name ("p1"), not by id.
    std::map<std::string, std::string> paneDirectory;
    std::vector<std::string> terminated;
    std::vector<std::string> forgotten;
    std::vector<std::string> events;
    // Neither counter is ever decreased, so a name is never reused after its pane or group goes
    // away.
    int paneCount = 0;
    int groupCount = 0;
};

} // namespace korvid::test
