#pragma once
// The settings window: everything the settings model holds — the terminal
// font (an ordered family list with a live preview, the catalogue of
// installed families to pick from and the fonts that can be downloaded),
// its size and the window padding, notifications, keep-awake, the renderer, resuming agent
// sessions, what programs may read back, and whether the agent hooks are
// installed.  Every change goes through the settings model, which writes
// the configuration file without disturbing the rest of it.

#include "korvid/Model/Settings/SettingsModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace korvid {

class FontCatalogView;
class FontDownloadList;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    // The hooks' state as the window shows it, and how to change it.
    struct Hooks {
        std::function<bool()> installed;
        // Installs or removes; an error text on failure.
        std::function<std::optional<QString>(bool install)> setInstalled;
    };

    // The model outlives the window; the window sets its onChange,
    // onCatalogChanged and onInstallStatesChanged.
    explicit SettingsWindow(SettingsModel& model, Hooks hooks = {}, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Reads the model again (after it was loaded or reset from outside).
    void refresh();

    // The preview's font: the list's families in order at the chosen size.
    QFont previewFont() const;
    QWidget* preview() const;

    // The controls, for tests and for keyboard focus.
    QListWidget* fontList() const { return fonts_; }
    FontCatalogView* fontPicker() const { return picker_; }
    FontDownloadList* fontDownloads() const { return downloads_; }
    QTabWidget* tabs() const { return tabs_; }
    QDoubleSpinBox* fontSize() const { return size_; }
    QComboBox* renderer() const { return renderer_; }
    QCheckBox* hooksInstalled() const { return hooks_; }
    QCheckBox* notifications() const { return notify_; }
    QCheckBox* clipboardRead() const { return clipboardRead_; }
    QCheckBox* imageFiles() const { return imageFiles_; }

private:
    void build();
    void removeFamily();
    void moveFamily(int delta);
    void updatePreview();
    void refreshHooks();

    SettingsModel& model_;
    Hooks hooksAccess_;
    bool refreshing_ = false;

    QTabWidget* tabs_ = nullptr;
    QListWidget* fonts_ = nullptr;
    FontCatalogView* picker_ = nullptr;
    FontDownloadList* downloads_ = nullptr;
    QLabel* orderNote_ = nullptr;
    QDoubleSpinBox* size_ = nullptr;
    QDoubleSpinBox* padding_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QCheckBox* notify_ = nullptr;
    QCheckBox* notifyVisible_ = nullptr;
    QCheckBox* notifySound_ = nullptr;
    QCheckBox* keepAwake_ = nullptr;
    QComboBox* renderer_ = nullptr;
    QCheckBox* autoResume_ = nullptr;
    QCheckBox* clipboardRead_ = nullptr;
    QCheckBox* imageFiles_ = nullptr;
    QCheckBox* checksums_ = nullptr;
    QCheckBox* hooks_ = nullptr;
    QLabel* hooksNote_ = nullptr;
};

} // namespace korvid
