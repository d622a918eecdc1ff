/*
 * Converts a SessionSnapshot to and from JSON with nlohmann::json. Encoding writes each optional
 * field only when it has a value. Decoding walks the same shape through small checking helpers
 * that throw DecodeError on the first problem, and decode turns that, or any json::exception, into
 * an error message. Both kinds of split tree, tab groups and panes, share one template pair, with
 * a depth and leaf budget enforced while decoding.
 */
#include "korvid/Model/Workspace/SessionSnapshot.h"

#include "korvid/Model/Agent/ClaudeSessionLedger.h"
#include "korvid/Model/Support/JsonFile.h"

#include <algorithm>
#include <cmath>

namespace korvid {
namespace {

using nlohmann::json;

// Thrown inside decode() only; never leaves this file.
struct DecodeError {
    std::string message;
};

// Lets any helper abort the whole decode from any depth; decode() catches it and keeps the
// message.
[[noreturn]] void fail(std::string message) {
    throw DecodeError{std::move(message)};
}

// Unlike optional(), an explicit null is returned as is and left for the type check to reject.
const json& required(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) fail(std::string("missing key \"") + key + "\"");
    return *it;
}

// A key set to null reads the same as a missing key, so absent optional fields decode to no value
// either way.
const json* optional(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const json& object(const json& value, const char* what) {
    if (!value.is_object()) fail(std::string(what) + " is not an object");
    return value;
}

const json& array(const json& value, const char* what) {
    if (!value.is_array()) fail(std::string(what) + " is not an array");
    return value;
}

std::string string(const json& value, const char* what) {
    if (!value.is_string()) fail(std::string(what) + " is not a string");
    return value.get<std::string>();
}

std::optional<std::string> optionalString(const json& object, const char* key) {
    // A present value must be a string; a number or array fails the whole decode.
    const json* value = optional(object, key);
    return value ? std::optional(string(*value, key)) : std::nullopt;
}

std::optional<std::size_t> optionalIndex(const json& object, const char* key) {
    const json* value = optional(object, key);
    if (!value) return std::nullopt;
    if (!value->is_number_integer()) fail(std::string(key) + " is not an integer");
    // A negative index names nothing, like one past the end.
    if (value->is_number_unsigned()) return value->get<std::size_t>();
    // Example: -1 yields no value, while 3 yields 3 whether the library stored it as signed or
    // unsigned.
    auto signedValue = value->get<std::int64_t>();
    return signedValue < 0 ? std::nullopt : std::optional<std::size_t>(signedValue);
}

double number(const json& value, const char* what) {
    if (!value.is_number()) fail(std::string(what) + " is not a number");
    return value.get<double>();
}

// Non-finite ratios become an even split; others are pinned to the allowed range, so 0.01 becomes
// 0.05 and 2 becomes 0.95.
double clampedRatio(double ratio) {
    if (!std::isfinite(ratio)) return 0.5;
    return std::clamp(ratio, SessionSnapshot::minRatio, SessionSnapshot::maxRatio);
}

template <typename LeafData, typename DecodeLeaf>
SnapshotTree<LeafData> decodeTree(const json& value, std::size_t depth, std::size_t& leaves,
                                  const DecodeLeaf& decodeLeaf) {
    // The root is depth 0, so nodes may sit at depth 16 and anything nested deeper fails.
    if (depth > SessionSnapshot::maxTreeDepth) fail("split tree too deep");
    object(value, "tree node");
    // A node with both "leaf" and "split", or with any extra key, is rejected here.
    if (value.size() != 1) fail("Invalid number of keys found, expected one.");
    if (auto leaf = value.find("leaf"); leaf != value.end()) {
        // leaves is shared by reference across the recursion, so the 65th leaf anywhere in one
        // tree fails.
        if (++leaves > SessionSnapshot::maxLeavesPerTree) fail("split tree has too many leaves");
        return SnapshotTree<LeafData>::makeLeaf(decodeLeaf(object(*leaf, "leaf")));
    }
    auto split = value.find("split");
    if (split == value.end()) fail("tree node is neither \"leaf\" nor \"split\"");
    object(*split, "split");
    auto direction = splitDirectionFromCode(string(required(*split, "direction"), "direction"));
    if (!direction) fail("unknown split direction");
    double ratio = clampedRatio(number(required(*split, "ratio"), "ratio"));
    auto left = decodeTree<LeafData>(required(*split, "left"), depth + 1, leaves, decodeLeaf);
    auto right = decodeTree<LeafData>(required(*split, "right"), depth + 1, leaves, decodeLeaf);
    return SnapshotTree<LeafData>::makeSplit(*direction, ratio, std::move(left), std::move(right));
}

template <typename LeafData, typename DecodeLeaf>
SnapshotTree<LeafData> decodeTree(const json& value, const DecodeLeaf& decodeLeaf) {
    // Starts a fresh leaf count for each tree, so every tab's pane tree and each project's group
    // tree gets its own budget.
    std::size_t leaves = 0;
    return decodeTree<LeafData>(value, 0, leaves, decodeLeaf);
}

// decodeTree has already checked that value is an object; both fields are optional.
PaneLeafSnapshot decodePaneLeaf(const json& value) {
    PaneLeafSnapshot leaf;
    leaf.cwd = optionalString(value, "cwd");
    leaf.claudeSessionID = optionalString(value, "claudeSessionID");
    // An id that could not be typed safely is dropped, not the whole file.
    if (leaf.claudeSessionID && !isResumableSessionID(*leaf.claudeSessionID)) leaf.claudeSessionID.reset();
    return leaf;
}

TabSnapshot decodeTab(const json& value) {
    object(value, "tab");
    TabSnapshot tab;
    tab.title = string(required(value, "title"), "title");
    // Viewer tabs carry no pane tree, so root is optional here.
    if (const json* root = optional(value, "root"))
        tab.root = decodeTree<PaneLeafSnapshot>(*root, decodePaneLeaf);
    tab.viewerPath = optionalString(value, "viewerPath");
    tab.customTitle = optionalString(value, "customTitle");
    return tab;
}

std::vector<TabSnapshot> decodeTabs(const json& value) {
    std::vector<TabSnapshot> tabs;
    for (const json& tab : array(value, "tabs"))
        tabs.push_back(decodeTab(tab));
    return tabs;
}

// decodeTree checks that value is an object before this runs; tabs is required even for an empty
// group.
GroupLeafSnapshot decodeGroupLeaf(const json& value) {
    GroupLeafSnapshot group;
    group.tabs = decodeTabs(required(value, "tabs"));
    group.selectedTabIndex = optionalIndex(value, "selectedTabIndex");
    return group;
}

ProjectSnapshot decodeProject(const json& value) {
    object(value, "project");
    ProjectSnapshot project;
    project.name = string(required(value, "name"), "name");
    project.directoryPath = optionalString(value, "directoryPath");
    project.selectedTabIndex = optionalIndex(value, "selectedTabIndex");
    // tabs is required even when a groups tree is present; restoring uses the tree and falls back
    // to this flat list only without one.
    project.tabs = decodeTabs(required(value, "tabs"));
    if (const json* groups = optional(value, "groups"))
        project.groups = decodeTree<GroupLeafSnapshot>(*groups, decodeGroupLeaf);
    project.focusedGroupIndex = optionalIndex(value, "focusedGroupIndex");
    return project;
}

template <typename LeafData, typename EncodeLeaf>
json encodeTree(const SnapshotTree<LeafData>& tree, const EncodeLeaf& encodeLeaf) {
    // Produces the one-key objects that decodeTree requires, a leaf or a split with left and
    // right.
    if (tree.leaf) return json{{"leaf", encodeLeaf(*tree.leaf)}};
    return json{{"split",
                 {{"direction", std::string(code(tree.direction))},
                  {"ratio", tree.ratio},
                  {"left", encodeTree(tree.children.at(0), encodeLeaf)},
                  {"right", encodeTree(tree.children.at(1), encodeLeaf)}}}};
}

json encodePaneLeaf(const PaneLeafSnapshot& leaf) {
    // Absent fields are omitted rather than written as null, which optional() would read the same
    // way.
    json out = json::object();
    if (leaf.cwd) out["cwd"] = *leaf.cwd;
    if (leaf.claudeSessionID) out["claudeSessionID"] = *leaf.claudeSessionID;
    return out;
}

json encodeTab(const TabSnapshot& tab) {
    json out = {{"title", tab.title}};
    if (tab.root) out["root"] = encodeTree(*tab.root, encodePaneLeaf);
    if (tab.viewerPath) out["viewerPath"] = *tab.viewerPath;
    if (tab.customTitle) out["customTitle"] = *tab.customTitle;
    return out;
}

json encodeTabs(const std::vector<TabSnapshot>& tabs) {
    json out = json::array();
    for (const auto& tab : tabs)
        out.push_back(encodeTab(tab));
    return out;
}

json encodeGroupLeaf(const GroupLeafSnapshot& group) {
    json out = {{"tabs", encodeTabs(group.tabs)}};
    // Omitted when no tab is selected, so decode leaves selectedTabIndex empty.
    if (group.selectedTabIndex) out["selectedTabIndex"] = *group.selectedTabIndex;
    return out;
}

} // namespace

std::string SessionSnapshot::encode() const {
    // Keys match the names decode reads; every optional member is written only when set.
    json out = json::object();
    json list = json::array();
    for (const auto& project : projects) {
        json p = {{"name", project.name}, {"tabs", encodeTabs(project.tabs)}};
        if (project.directoryPath) p["directoryPath"] = *project.directoryPath;
        if (project.selectedTabIndex) p["selectedTabIndex"] = *project.selectedTabIndex;
        if (project.groups) p["groups"] = encodeTree(*project.groups, encodeGroupLeaf);
        if (project.focusedGroupIndex) p["focusedGroupIndex"] = *project.focusedGroupIndex;
        list.push_back(std::move(p));
    }
    out["projects"] = std::move(list);
    if (selectedProjectIndex) out["selectedProjectIndex"] = *selectedProjectIndex;
    if (sidebarCollapsed) out["sidebarCollapsed"] = *sidebarCollapsed;
    if (sidebarWidth) out["sidebarWidth"] = *sidebarWidth;
    if (sidebarMode) out["sidebarMode"] = *sidebarMode;
    return JsonFile::pretty(out);
}

SessionSnapshotDecodeResult SessionSnapshot::decode(std::string_view text) {
    SessionSnapshotDecodeResult result;
    // A parse failure yields no value and ends here before any field checks.
    auto value = JsonFile::parse(text);
    if (!value) {
        result.error = "not JSON";
        return result;
    }
    // DecodeError carries the helpers' own messages; json::exception covers anything the library
    // throws while reading values.
    try {
        object(*value, "snapshot");
        SessionSnapshot snapshot;
        for (const json& project : array(required(*value, "projects"), "projects"))
            snapshot.projects.push_back(decodeProject(project));
        snapshot.selectedProjectIndex = optionalIndex(*value, "selectedProjectIndex");
        if (const json* collapsed = optional(*value, "sidebarCollapsed")) {
            // Only a real boolean is taken; 1 or "true" fail the decode.
            if (!collapsed->is_boolean()) fail("sidebarCollapsed is not a boolean");
            snapshot.sidebarCollapsed = collapsed->get<bool>();
        }
        if (const json* width = optional(*value, "sidebarWidth")) {
            // Non-finite widths start at the minimum; after clamping, 100 becomes 160 and 1000
            // becomes 480.
            double w = number(*width, "sidebarWidth");
            snapshot.sidebarWidth =
                std::clamp(std::isfinite(w) ? w : minSidebarWidth, minSidebarWidth, maxSidebarWidth);
        }
        snapshot.sidebarMode = optionalString(*value, "sidebarMode");
        result.snapshot = std::move(snapshot);
    } catch (const DecodeError& error) {
        result.error = error.message;
    } catch (const json::exception& error) {
        result.error = error.what();
    }
    return result;
}

} // namespace korvid
