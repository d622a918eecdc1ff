#pragma once
// The settings window of the workspace: one settings model over the
// configuration file and the companion's switches, the window opened on
// demand, and every saved change handed to the application to apply live.

#include "korvid/App/FontWiring.h"
#include "korvid/Model/Settings/SettingsModel.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace korvid {

class AgentCompanion;
class SettingsWindow;

class SettingsWiring {
public:
    // `apply` receives the configuration after each change (and a reset);
    // `fontsInstalled` runs after a font package was installed.
    SettingsWiring(AgentCompanion& companion, UserDefaults& defaults, std::string defaultsPrefix,
                   std::string configPath, const KorvidConfig& config,
                   std::function<void(const KorvidConfig&)> apply, FontSetup fonts = {},
                   std::function<void()> fontsInstalled = nullptr);
    ~SettingsWiring();
    SettingsWiring(const SettingsWiring&) = delete;
    SettingsWiring& operator=(const SettingsWiring&) = delete;

    // Shows the window (built at the first call) and brings it forward.
    void open();

    SettingsModel& model() { return model_; }
    FontWiring& fonts() { return fonts_; }
    // Null until the first open().
    SettingsWindow* window() const { return window_.get(); }

private:
    AgentCompanion& companion_;
    SettingsModel model_;
    std::function<void(const KorvidConfig&)> apply_;
    KorvidConfig shown_; // the configuration last applied
    FontWiring fonts_;
    std::unique_ptr<SettingsWindow> window_;
};

} // namespace korvid
