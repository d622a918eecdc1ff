#include "korvid/Model/Settings/SettingsModel.h"

#include <algorithm>
#include <cmath>

namespace korvid {

SettingsModel::SettingsModel(UserDefaults& defaults, std::string defaultsPrefix, std::string configPath,
                             std::vector<std::string> languages)
    : defaults_(defaults), prefix_(std::move(defaultsPrefix)), configPath_(std::move(configPath)),
      languages_(std::move(languages)) {}

template <typename Change>
void SettingsModel::whileSyncing(Change change) {
    bool was = syncing_;
    syncing_ = true;
    change();
    syncing_ = was;
}

void SettingsModel::changed() const {
    if (onChange) onChange();
}

void SettingsModel::setFonts(std::vector<std::string> fonts) {
    fonts_ = std::move(fonts);
    changed();
    if (!syncing_) pushConfig();
}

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
    if (syncing_) return;
    if (awake) awake->setAutoEnabled(enabled);
    defaults_.setBool(key("awake.auto"), enabled);
    if (awake) awake->reevaluate();
}

void SettingsModel::setRenderer(const std::string& renderer) {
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
    whileSyncing([&] {
        if (size != fontSize_) setFontSize(size);
        if (padding != windowPadding_) setWindowPadding(padding);
    });
    KorvidConfig next = base_;
    next.fontFamilies = fonts_;
    next.fontSize = size;
    next.windowPadding = padding;
    if (next == base_) return;
    base_ = next;
    if (onConfigChanged) onConfigChanged(base_);
}

void SettingsModel::load(const KorvidConfig& config) {
    whileSyncing([&] {
        base_ = config;
        setFonts(config.fontFamilies);
        setFontSize(config.fontSize);
        setWindowPadding(config.windowPadding);
        if (onFontListLoaded) onFontListLoaded();
    });
}

void SettingsModel::syncFromManagers() {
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
    syncFromManagers();
    if (onReset) onReset(base_);
}

} // namespace korvid
