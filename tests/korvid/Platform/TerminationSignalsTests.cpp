/*
 * Checks that the helper program, run in "terminate" mode with a file path, saves before it quits
 * on SIGTERM and on SIGHUP. For each signal it waits for the helper's "ready" line, checks that
 * nothing is saved yet, sends the signal and expects a normal exit with code 0, the file holding
 * "saved\n", and the output "quit on a signal". Each signal gets a fresh TempDir, so the second
 * round cannot see the first round's file.
 */
#include "korvid/TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using korvid::test::TempDir;

namespace {

// `kill -TERM` (or a hang-up) of a running program saves before it quits.
TEST(TerminationSignals, SavingBeforeQuittingOnTermAndHangUp) {
    for (int signal : {SIGTERM, SIGHUP}) {
        TempDir dir;
        const auto saved = dir / "session.json";
        QProcess helper;
        helper.start(KORVID_PLATFORM_HELPER, {"terminate", QString::fromStdString(saved.string())});
        ASSERT_TRUE(helper.waitForStarted(5000));
        ASSERT_TRUE(helper.waitForReadyRead(10000));
        ASSERT_EQ(helper.readLine().trimmed(), "ready");
        EXPECT_FALSE(std::filesystem::exists(saved));

        ::kill(static_cast<pid_t>(helper.processId()), signal);
        ASSERT_TRUE(helper.waitForFinished(10000)) << "signal " << signal;
        // NormalExit means the helper handled the signal and returned. A process ended by the
        // signal itself would report CrashExit.
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0);
        EXPECT_EQ(korvid::test::readFile(saved), "saved\n");
        EXPECT_EQ(helper.readAll().trimmed(), "quit on a signal");
    }
}

} // namespace
