// One QCoreApplication for the whole test program, for the services that run
// on the Qt event loop.
#include "korvid/JscLeakSuppressions.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct QtApplicationEnvironment : ::testing::Environment {
    void SetUp() override { app = std::make_unique<QCoreApplication>(argc, argv); }
    void TearDown() override { app.reset(); }
    int argc = 1;
    char name[16] = "korvid-tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
