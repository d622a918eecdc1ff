// No test of this program may write the application log into the real home
// folder; tests that look at log lines install a LogCapture.
#include <gtest/gtest.h>

#include "korvid/LogCapture.h"

namespace {
const auto* const environment = ::testing::AddGlobalTestEnvironment(new korvid::test::DiscardLogsEnvironment);
}
