// One QApplication for the widget tests, on the offscreen platform unless
// the caller chose another (xvfb-run with QT_QPA_PLATFORM=xcb).
#include "korvid/JscLeakSuppressions.h"
#include "korvid/LogCapture.h"
#include "korvid/UI/Translations.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct QtWidgetsEnvironment : ::testing::Environment {
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        korvid::Translations::install(*app);
    }
    void TearDown() override { app.reset(); }
    int argc = 1;
    char name[16] = "korvid-ui-tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtWidgetsEnvironment);
const auto* const logs = ::testing::AddGlobalTestEnvironment(new korvid::test::DiscardLogsEnvironment);

} // namespace
