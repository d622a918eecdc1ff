/*
 * Implements the settings window's model. Each setter stores its published value and calls
 * onChange; unless syncing_ is set, it then acts on the value. The font list, size and padding go
 * through pushConfig, which clamps them and reports a changed KorvidConfig. The file switches go
 * through saveSwitch into the configuration file, and the notification and keep-awake switches go
 * to the user defaults and the managers. whileSyncing wraps load, syncFromManagers and
 * resetToDefaults so their setters only store. The font half builds the list rows, keeps a
 * monospaced family first, and tracks each family's install state from the installer's reports.
 */
#include "korvid/Model/Settings/SettingsModel.h"

#include "korvid/Model/Settings/FontDefaults.h"
#include "korvid/Model/Support/LocalizedStrings.h"

#include <algorithm>
#include <cmath>

namespace korvid {

SettingsModel::SettingsModel(UserDefaults& defaults, std::string defaultsPrefix, std::string configPath,
                             std::vector<std::string> languages)
    : defaults_(defaults), prefix_(std::move(defaultsPrefix)), configPath_(std::move(configPath)),
      languages_(std::move(languages)) {}

template <typename Change>
void SettingsModel::whileSyncing(Change change) {
    // Restores the earlier flag instead of clearing it, so pushConfig's own whileSyncing, which
    // runs inside a setter, leaves an outer syncing block still in force.
    bool was = syncing_;
    syncing_ = true;
    change();
    syncing_ = was;
}

void SettingsModel::changed() const {
    if (onChange) onChange();
}

// There is no equality check, so every call reports. The install states are refreshed even while
// syncing, because the downloadable families depend on the list's default tail.
void SettingsModel::setFonts(std::vector<std::string> fonts) {
    fonts_ = std::move(fonts);
    changed();
    if (!syncing_) pushConfig();
    refreshInstallStates();
}

// The raw value is stored first and clamped later by pushConfig. For example, 100 is stored,
// pushConfig clamps it to 72 and stores that under syncing, so onChange fires twice and the
// configuration carries 72.
void SettingsModel::setFontSize(double size) {
    fontSize_ = size;
    changed();
    if (!syncing_) pushConfig();
}

void SettingsModel::setWindowPadding(double padding) {
    windowPadding_ = padding;
    changed();
    if (!syncing_) pushConfig();
}

void SettingsModel::setNotifyEnabled(bool enabled) {
    // Unlike the two switches below, the manager's setEnabled stores this switch itself, so
    // nothing is written to the user defaults here.
    if (enabled == notifyEnabled_) return;
    notifyEnabled_ = enabled;
    changed();
    if (!syncing_ && notify) notify->setEnabled(enabled);
}

void SettingsModel::setNotifyWhenVisible(bool enabled) {
    if (enabled == notifyWhenVisible_) return;
    notifyWhenVisible_ = enabled;
    changed();
    if (syncing_) return;
    defaults_.setBool(key("notify.whenVisible"), enabled);
    if (notify) notify->settingsChanged();
}

void SettingsModel::setNotifySound(bool enabled) {
    if (enabled == notifySound_) return;
    notifySound_ = enabled;
    changed();
    if (syncing_) return;
    defaults_.setBool(key("notify.sound"), enabled);
    if (notify) notify->settingsChanged();
}

void SettingsModel::setKeepAwakeAuto(bool enabled) {
    if (enabled == keepAwakeAuto_) return;
    keepAwakeAuto_ = enabled;
    changed();
    // The defaults write sits between telling the manager and reevaluate, so the reevaluation runs
    // after the stored switch is current.
    if (syncing_) return;
    if (awake) awake->setAutoEnabled(enabled);
    defaults_.setBool(key("awake.auto"), enabled);
    if (awake) awake->reevaluate();
}

void SettingsModel::setRenderer(const std::string& renderer) {
    // Unknown names and the current renderer are ignored, so neither the file nor onConfigChanged
    // sees them.
    if ((renderer != "metal" && renderer != "cpu") || renderer == base_.renderer) return;
    base_.renderer = renderer;
    saveSwitch("renderer", renderer);
}

void SettingsModel::setAutoResume(bool enabled) {
    if (enabled == base_.claudeAutoResume) return;
    base_.claudeAutoResume = enabled;
    saveSwitch("claude-auto-resume", enabled ? "true" : "false");
}

void SettingsModel::setClipboardRead(bool allowed) {
    if (allowed == base_.clipboardRead) return;
    base_.clipboardRead = allowed;
    saveSwitch("clipboard-read", allowed ? "true" : "false");
}

void SettingsModel::setImageFileTransmission(bool allowed) {
    if (allowed == base_.imageFileTransmission) return;
    base_.imageFileTransmission = allowed;
    saveSwitch("image-file-transmission", allowed ? "true" : "false");
}

void SettingsModel::setScreenChecksums(bool allowed) {
    if (allowed == base_.screenChecksums) return;
    base_.screenChecksums = allowed;
    saveSwitch("screen-checksums", allowed ? "true" : "false");
}

// The caller has already updated base_. An empty config path skips the file write, but the change
// is still reported.
void SettingsModel::saveSwitch(std::string_view key, std::string_view value) {
    changed();
    if (syncing_) return;
    if (!configPath_.empty()) KorvidConfig::saveSetting(configPath_, key, value);
    if (onConfigChanged) onConfigChanged(base_);
}

void SettingsModel::pushConfig() {
    // A value that is not a number (a cleared field) keeps the last good one.
    double size = std::isfinite(fontSize_) ? std::clamp(fontSize_, minFontSize, maxFontSize) : base_.fontSize;
    double padding = std::isfinite(windowPadding_)
                         ? std::clamp(windowPadding_, minWindowPadding, maxWindowPadding)
                         : base_.windowPadding;
    // The clamped values are written back under syncing, so these setters do not call pushConfig
    // again, and onChange shows the clamped value. For example, a padding of -3 becomes 0.
    whileSyncing([&] {
        if (size != fontSize_) setFontSize(size);
        if (padding != windowPadding_) setWindowPadding(padding);
    });
    KorvidConfig next = base_;
    next.fontFamilies = fonts_;
    next.fontSize = size;
    next.windowPadding = padding;
    // The comparison covers every field, so typing a size back to its stored value, or a clamp
    // that lands on the stored value, reports nothing.
    if (next == base_) return;
    base_ = next;
    if (onConfigChanged) onConfigChanged(base_);
}

void SettingsModel::load(const KorvidConfig& config) {
    // base_ takes the whole configuration, switches included. The setters only store, so values
    // outside the clamp ranges are shown as the file gives them until the next edit clamps them.
    whileSyncing([&] {
        base_ = config;
        setFonts(config.fontFamilies);
        setFontSize(config.fontSize);
        setWindowPadding(config.windowPadding);
        if (onFontListLoaded) onFontListLoaded();
    });
}

void SettingsModel::syncFromManagers() {
    // Each setter returns early when the value is unchanged, and under syncing a changed one only
    // stores and calls onChange. The managers and the defaults are left untouched.
    whileSyncing([&] {
        if (notify) {
            setNotifyEnabled(notify->isEnabled());
            setNotifyWhenVisible(notify->notifiesWhenVisible());
            setNotifySound(notify->playsSound());
        }
        if (awake) setKeepAwakeAuto(awake->isAutoEnabled());
    });
}

void SettingsModel::resetToDefaults() {
    auto defaults = KorvidConfig::defaults();
    // Only the three GUI keys of base_ go back to the defaults. The renderer and the other file
    // switches keep their values.
    base_.fontFamilies = defaults.fontFamilies;
    base_.fontSize = defaults.fontSize;
    base_.windowPadding = defaults.windowPadding;
    whileSyncing([&] {
        setFonts(base_.fontFamilies);
        setFontSize(base_.fontSize);
        setWindowPadding(base_.windowPadding);
        setKeepAwakeAuto(true);
        if (onFontListLoaded) onFontListLoaded();
    });
    if (notify) notify->resetToDefaults();
    if (awake) awake->setAutoEnabled(true);
    defaults_.setBool(key("awake.auto"), true);
    if (awake) awake->reevaluate();
    // Runs after the notification manager's reset, so the published notification switches pick up
    // its default values.
    syncFromManagers();
    // Nothing here writes the configuration file or calls onConfigChanged. The reset configuration
    // reaches the owner only through onReset.
    if (onReset) onReset(base_);
}

// ---- Fonts ----

std::vector<SettingsModel::Row> SettingsModel::rows() const {
    // The user's names come first, with the primary caption only on index 0. An empty list shows
    // the default primary as a non-user row, followed by the default tail for the list and the
    // languages.
    std::vector<Row> out;
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        out.push_back(
            {fonts_[i], true, i == 0 ? std::optional<std::string>("settings.font.primary") : std::nullopt});
    if (fonts_.empty())
        out.push_back({std::string(FontDefaults::primary), false, "settings.font.primary.default"});
    for (auto& name : FontDefaults::tail(fonts_, languages_)) {
        std::string caption =
            name == FontDefaults::icons ? "settings.font.always" : "settings.font.fallback.default";
        out.push_back({std::move(name), false, std::move(caption)});
    }
    return out;
}

void SettingsModel::setCatalog(std::vector<FontCatalog::Entry> catalog) {
    // The install states depend on entry(), which reads the catalogue, so they are refreshed after
    // it changes.
    catalog_ = std::move(catalog);
    if (onCatalogChanged) onCatalogChanged();
    refreshInstallStates();
}

bool SettingsModel::isProportional(std::string_view family) const {
    const auto* known = entry(family);
    return known && !known->isMonospace;
}

void SettingsModel::add(const std::string& family) {
    // Empty and duplicate names are ignored. A proportional family added to an empty list gets the
    // default primary in front of it, so [] plus a proportional X gives [primary, X].
    if (family.empty() || std::find(fonts_.begin(), fonts_.end(), family) != fonts_.end()) return;
    auto next = fonts_;
    if (next.empty() && isProportional(family)) next.emplace_back(FontDefaults::primary);
    next.push_back(family);
    setFonts(std::move(next));
}

void SettingsModel::remove(const std::string& family) {
    auto at = std::find(fonts_.begin(), fonts_.end(), family);
    if (at == fonts_.end()) return;
    auto next = fonts_;
    next.erase(next.begin() + (at - fonts_.begin()));
    // For example, removing a monospaced A from [A, B] with B proportional gives [primary, B]. If
    // the primary was already listed further back, it is moved rather than duplicated.
    if (!next.empty() && isProportional(next.front())) {
        // The default primary goes in front (moved there when listed).
        std::erase(next, std::string(FontDefaults::primary));
        next.insert(next.begin(), std::string(FontDefaults::primary));
    }
    setFonts(std::move(next));
}

bool SettingsModel::commitOrder(std::vector<std::string> order) {
    // Unlike add and remove, a rejected order is not repaired by inserting the primary; the caller
    // gets false and the list is unchanged.
    if ((!order.empty() && isProportional(order.front())) || order == fonts_) return false;
    setFonts(std::move(order));
    return true;
}

std::vector<std::string> SettingsModel::downloadableFamilies() const {
    // Without an installer the list is empty. Otherwise it holds the default rows, then the
    // manifest's packages, deduplicated, with the primary and icon families left out.
    std::vector<std::string> names;
    if (!installer) return names;
    const auto addName = [&](const std::string& name) {
        if (name == FontDefaults::primary || name == FontDefaults::icons) return;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    for (const auto& row : rows())
        if (!row.isUser) addName(row.name);
    for (const auto& package : installer->manifest().packages)
        addName(package.family);
    return names;
}

void SettingsModel::refreshInstallStates() {
    std::map<std::string, FontInstallState> next;
    // The loop dereferences installer only when downloadableFamilies returned names, which happens
    // only when an installer is set.
    for (const auto& name : downloadableFamilies()) {
        auto current = installStates_.find(name);
        // Downloading and failed states are carried over, since only the installer's reports or a
        // new install end them. Families no longer offered drop out of the map.
        if (current != installStates_.end() && (current->second.kind == FontInstallState::Kind::downloading ||
                                                current->second.kind == FontInstallState::Kind::failed)) {
            next[name] = current->second;
            continue;
        }
        FontInstallState state;
        const FontPackage* package = installer->manifest().package(name);
        if (!package)
            // Nothing to download; a family that is there anyway says so.
            state.kind = (fontAvailable && fontAvailable(name)) || entry(name)
                             ? FontInstallState::Kind::installed
                             : FontInstallState::Kind::notAvailable;
        else if (installer->isInstalled(*package) || (fontAvailable && fontAvailable(name)))
            state.kind = FontInstallState::Kind::installed;
        else
            state.kind = FontInstallState::Kind::notInstalled;
        next[name] = std::move(state);
    }
    if (next == installStates_) return;
    installStates_ = std::move(next);
    if (onInstallStatesChanged) onInstallStatesChanged();
}

void SettingsModel::setInstallState(const std::string& family, FontInstallState state) {
    // operator[] inserts a default state for an unknown family before the comparison is made.
    auto& slot = installStates_[family];
    if (slot == state) return;
    slot = std::move(state);
    if (onInstallStatesChanged) onInstallStatesChanged();
}

void SettingsModel::install(const std::string& family) {
    if (!installer) return;
    auto current = installStates_.find(family);
    // A second request while a download runs is ignored.
    if (current != installStates_.end() && current->second.kind == FontInstallState::Kind::downloading)
        return;
    if (!installer->manifest().package(family)) {
        setInstallState(family,
                        {FontInstallState::Kind::failed, 0,
                         std::string(LocalizedStrings::text("settings.font.install.error.notAvailable"))});
        return;
    }
    // The state is set to downloading before start, because installProgress drops any report whose
    // family is not marked downloading.
    setInstallState(family, {FontInstallState::Kind::downloading, 0, {}});
    // False when a download of the family already runs: its reports keep
    // this state current.
    installer->start(family);
}

void SettingsModel::cancelInstall(const std::string& family) {
    auto current = installStates_.find(family);
    // Only a running download can be cancelled. The state itself changes when installCancelled
    // reports back.
    if (!installer || current == installStates_.end() ||
        current->second.kind != FontInstallState::Kind::downloading)
        return;
    installer->cancel(family);
}

void SettingsModel::installProgress(const std::string& family, double fraction) {
    auto current = installStates_.find(family);
    // A report after the end (or for a family no longer listed) is stale.
    if (current == installStates_.end() || current->second.kind != FontInstallState::Kind::downloading)
        return;
    // The fraction is clamped so the window never shows more than a full bar; for example, a
    // report of 1.2 shows as 1.
    setInstallState(family, {FontInstallState::Kind::downloading, std::clamp(fraction, 0.0, 1.0), {}});
}

void SettingsModel::installFinished(const std::string& family, const std::optional<std::string>& error) {
    if (error) {
        // The error text is stored as the failed state's message, which keeps it through later
        // refreshes until a new install starts.
        setInstallState(family, {FontInstallState::Kind::failed, 0, *error});
        return;
    }
    setInstallState(family, {FontInstallState::Kind::installed, 1, {}});
    if (onFontsInstalled) onFontsInstalled();
}

void SettingsModel::installCancelled(const std::string& family) {
    // The entry is erased first, so the refresh below recomputes it instead of carrying over the
    // downloading state.
    installStates_.erase(family);
    if (onInstallStatesChanged) onInstallStatesChanged();
    refreshInstallStates();
}

} // namespace korvid
