#pragma once
// The settings window's model: the configuration file's GUI keys (font
// list, size, padding) and the notification and keep-awake switches.  The
// window edits the published values; the model clamps them, reports a
// changed configuration once per real change, and writes the switches to
// the user defaults.

#include "korvid/Model/Settings/FontCatalog.h"
#include "korvid/Model/Settings/FontPackageDownloads.h"
#include "korvid/Model/Settings/KorvidConfig.h"
#include "korvid/Model/Settings/UserDefaults.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvid {

// The notification manager as the settings window sees it.
class NotificationSettings {
public:
    virtual ~NotificationSettings() = default;
    virtual bool isEnabled() const = 0;
    virtual bool notifiesWhenVisible() const = 0;
    virtual bool playsSound() const = 0;
    // Stores the switch and installs or removes the agent hooks.
    virtual void setEnabled(bool enabled) = 0;
    virtual void resetToDefaults() = 0;
    // The switches in the user defaults changed.
    virtual void settingsChanged() = 0;
};

// The keep-awake manager as the settings window sees it.
class KeepAwakeSettings {
public:
    virtual ~KeepAwakeSettings() = default;
    virtual bool isAutoEnabled() const = 0;
    virtual void setAutoEnabled(bool enabled) = 0;
    virtual void reevaluate() = 0;
};

class SettingsModel {
public:
    static constexpr double minFontSize = 6;
    static constexpr double maxFontSize = 72;
    static constexpr double minWindowPadding = 0;
    static constexpr double maxWindowPadding = 64;

    // `defaultsPrefix` is the channel's prefix of user-defaults keys.
    SettingsModel(UserDefaults& defaults, std::string defaultsPrefix, std::string configPath,
                  std::vector<std::string> languages = {});

    // Published values; each setter calls onChange.
    const std::vector<std::string>& fonts() const { return fonts_; }
    void setFonts(std::vector<std::string> fonts);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    double windowPadding() const { return windowPadding_; }
    void setWindowPadding(double padding);
    bool notifyEnabled() const { return notifyEnabled_; }
    void setNotifyEnabled(bool enabled);
    bool notifyWhenVisible() const { return notifyWhenVisible_; }
    void setNotifyWhenVisible(bool enabled);
    bool notifySound() const { return notifySound_; }
    void setNotifySound(bool enabled);
    bool keepAwakeAuto() const { return keepAwakeAuto_; }
    void setKeepAwakeAuto(bool enabled);

    // Switches of the configuration file, each written into the file at
    // once (the rest of the file kept as it is) and reported through
    // onConfigChanged.
    const std::string& renderer() const { return base_.renderer; }
    void setRenderer(const std::string& renderer); // "metal" (GPU) or "cpu"; others ignored
    bool autoResume() const { return base_.claudeAutoResume; }
    void setAutoResume(bool enabled);
    bool clipboardRead() const { return base_.clipboardRead; }
    void setClipboardRead(bool allowed);
    // Applies to panes opened after the change.
    bool imageFileTransmission() const { return base_.imageFileTransmission; }
    void setImageFileTransmission(bool allowed);
    bool screenChecksums() const { return base_.screenChecksums; }
    void setScreenChecksums(bool allowed);

    const std::string& configPath() const { return configPath_; }
    const std::vector<std::string>& languages() const { return languages_; }
    // The configuration the window edits.
    const KorvidConfig& base() const { return base_; }
    bool syncing() const { return syncing_; }

    // Shows a configuration without reporting it back.
    void load(const KorvidConfig& config);
    // Copies the managers' switches without acting on them.
    void syncFromManagers();
    // Font list, size and padding back to the defaults, the switches too;
    // reported through onReset (not onConfigChanged).
    void resetToDefaults();

    // ---- Fonts: the list's rows, the catalogue and the downloads ----

    // One line of the font list: the user's names, then the defaults that
    // follow them (FontDefaults), each with the key of its caption.
    struct Row {
        std::string name;
        bool isUser = false;
        std::optional<std::string> captionKey;
        friend bool operator==(const Row&, const Row&) = default;
    };
    std::vector<Row> rows() const;

    const std::vector<FontCatalog::Entry>& catalog() const { return catalog_; }
    void setCatalog(std::vector<FontCatalog::Entry> catalog);
    const FontCatalog::Entry* entry(std::string_view family) const {
        return FontCatalog::find(catalog_, family);
    }

    // Editing the list keeps a monospaced family first: a proportional one
    // never becomes the primary (the default primary is put before it).
    void add(const std::string& family);
    void remove(const std::string& family);
    // A reordered list; false (and nothing changes) when it would put a
    // proportional family first or changes nothing.
    bool commitOrder(std::vector<std::string> order);

    // Family -> state, for the families the window offers to download: the
    // default fallbacks of the list and every package of the manifest.
    const std::map<std::string, FontInstallState>& installStates() const { return installStates_; }
    // Those families in the order the window lists them.
    std::vector<std::string> downloadableFamilies() const;
    void refreshInstallStates();
    // Starts the family's download (nothing while one runs).
    void install(const std::string& family);
    void cancelInstall(const std::string& family);
    // Reports of the running download.  `error` is empty on success.
    void installProgress(const std::string& family, double fraction);
    void installFinished(const std::string& family, const std::optional<std::string>& error);
    void installCancelled(const std::string& family);

    // Not owned; null: nothing can be downloaded.
    FontPackageDownloads* installer = nullptr;
    // A font of that family is installed (the release channel asks the
    // font configuration; the development channel counts only the files
    // in its own fonts folder).  Unset: no.
    std::function<bool(const std::string&)> fontAvailable;
    // A package finished installing (its fonts are registered).
    std::function<void()> onFontsInstalled;
    std::function<void()> onCatalogChanged;
    std::function<void()> onInstallStatesChanged;

    // Not owned; the owner clears them before the managers go.
    NotificationSettings* notify = nullptr;
    KeepAwakeSettings* awake = nullptr;

    std::function<void(const KorvidConfig&)> onConfigChanged;
    std::function<void(const KorvidConfig&)> onReset;
    // A published value changed (the window redraws).
    std::function<void()> onChange;
    // The font list was replaced while syncing (install states need a
    // refresh).
    std::function<void()> onFontListLoaded;

private:
    // Runs `change` with syncing set, so setters only store.
    template <typename Change>
    void whileSyncing(Change change);
    void pushConfig();
    // Stores one switch of the file and reports the configuration.
    void saveSwitch(std::string_view key, std::string_view value);
    void changed() const;
    std::string key(std::string_view name) const { return prefix_ + std::string(name); }
    bool isProportional(std::string_view family) const;
    void setInstallState(const std::string& family, FontInstallState state);

    UserDefaults& defaults_;
    std::string prefix_;
    std::string configPath_;
    std::vector<std::string> languages_;

    std::vector<std::string> fonts_;
    double fontSize_ = 13;
    double windowPadding_ = 8;
    bool notifyEnabled_ = false;
    bool notifyWhenVisible_ = false;
    bool notifySound_ = true;
    bool keepAwakeAuto_ = true;

    KorvidConfig base_;
    bool syncing_ = false;

    std::vector<FontCatalog::Entry> catalog_;
    std::map<std::string, FontInstallState> installStates_;
};

} // namespace korvid
