/*
 * Builds the settings model once, connects its change and reset callbacks to saving and live
 * application, and keeps it in step with the companion's switches. The window is built on the
 * first open and synced and refreshed on every open.
 */
#include "korvid/App/SettingsWiring.h"

#include "korvid/Platform/AgentCompanion.h"
#include "korvid/UI/SettingsWindow.h"

namespace korvid {

namespace {

// False for hooks of the wrong shape or listing no events; otherwise true only when every listed
// event is installed.
bool allInstalled(const HooksInstaller& hooks) {
    auto status = hooks.status();
    if (status.wrongShape || status.events.empty()) return false;
    for (const auto& [event, state] : status.events)
        if (state != HooksInstaller::EventState::installed) return false;
    return true;
}

} // namespace

SettingsWiring::SettingsWiring(AgentCompanion& companion, UserDefaults& defaults, std::string defaultsPrefix,
                               std::string configPath, const KorvidConfig& config,
                               std::function<void(const KorvidConfig&)> apply, FontSetup fonts,
                               std::function<void()> fontsInstalled)
    : companion_(companion),
      model_(defaults, std::move(defaultsPrefix), std::move(configPath), fonts.languages),
      apply_(std::move(apply)), shown_(config), fonts_(model_, std::move(fonts), std::move(fontsInstalled)) {
    // model_ is declared before fonts_, so fonts_ is built with a finished model.
    model_.notify = &companion_.notifications;
    model_.awake = &companion_.awake;
    model_.load(config);
    model_.syncFromManagers();
    model_.onConfigChanged = [this](const KorvidConfig& next) {
        // The model writes the switches itself; the font list, size and
        // padding are written here, only when one of them changed.
        const bool gui = next.fontFamilies != shown_.fontFamilies || next.fontSize != shown_.fontSize ||
                         next.windowPadding != shown_.windowPadding;
        shown_ = next;
        if (gui && !model_.configPath().empty()) KorvidConfig::save(next, model_.configPath());
        if (apply_) apply_(next);
    };
    model_.onReset = model_.onConfigChanged;
    // The switches changed elsewhere (a hooks install that failed turns
    // notifications off again): the model and an open window follow.
    auto previous = std::move(companion_.onSettingsStateChanged);
    companion_.onSettingsStateChanged = [this, previous] {
        if (previous) previous();
        model_.syncFromManagers();
    };
}

SettingsWiring::~SettingsWiring() {
    // The window goes first while the model it shows still exists; then nothing in the companion
    // or the model points back here.
    window_.reset();
    companion_.onSettingsStateChanged = nullptr;
    model_.notify = nullptr;
    model_.awake = nullptr;
}

void SettingsWiring::open() {
    if (!window_) {
        SettingsWindow::Hooks hooks;
        const HooksInstaller& installer = companion_.hooks();
        hooks.installed = [&installer] { return allInstalled(installer); };
        // Returns nothing on success and the installer's reason on failure, for the window to
        // show.
        hooks.setInstalled = [&installer](bool install) -> std::optional<QString> {
            std::string why;
            if (installer.setInstalled(install, &why)) return std::nullopt;
            return QString::fromStdString(why);
        };
        window_ = std::make_unique<SettingsWindow>(model_, std::move(hooks));
    }
    model_.syncFromManagers();
    fonts_.windowOpened();
    window_->refresh();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace korvid
