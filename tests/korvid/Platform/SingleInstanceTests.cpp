/*
 * Checks that only one instance runs per socket path, across real processes. InstanceProcess
 * starts the helper program in "instance" mode and reads its standard output; it prints "primary"
 * when it wins the claim, "secondary" when another holds it, and "activated" when a later start
 * reaches it. The tests also call SingleInstance directly for the socket folder's rules and for
 * the socket path taken from XDG_RUNTIME_DIR. Every wait runs the Qt event loop through spinUntil,
 * so a stuck helper fails the test instead of hanging it.
 */
#include "korvid/Platform/SingleInstance.h"

#include "korvid/Platform/QtTestSupport.h"
#include "korvid/TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

using namespace korvid;
using korvid::test::spinUntil;
using korvid::test::TempDir;

namespace {

// The helper program claiming the instance in its own process.
class InstanceProcess {
public:
    // Standard error is kept in its own channel so that it never mixes into the output lines that
    // said() matches.
    explicit InstanceProcess(const QString& socket) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(KORVID_PLATFORM_HELPER, {"instance", socket});
    }
    // A helper still running when the test ends, for example after a failed assertion, is killed
    // so that it cannot hold the socket for the next test.
    ~InstanceProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Waits for a line of its output.
    bool said(const QByteArray& line) {
        // output_ keeps everything read so far across calls, so a line that arrived during an
        // earlier wait can still be matched. The line must equal a whole line of output, not just
        // a part of one.
        return spinUntil([&] {
            output_ += process_.readAllStandardOutput();
            return output_.split('\n').contains(line);
        });
    }
    bool finished() {
        return spinUntil([&] { return process_.state() == QProcess::NotRunning; });
    }
    int exitCode() const { return process_.exitCode(); }
    void killHard() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    QByteArray output_;
};

// Unlike the PtyTrace helper, this one masks to the permission bits. If lstat fails, the zeroed
// struct gives 0.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(SingleInstance, ASecondStartBringsTheFirstForwardAndExits) {
    TempDir dir;
    // The "korvid" folder does not exist yet. The first claim creates it, and the next check
    // expects it at 0700.
    const QString socket = QString::fromStdString((dir / "korvid" / "instance").string());

    InstanceProcess first(socket);
    ASSERT_TRUE(first.said("primary"));
    EXPECT_EQ(modeOf(dir / "korvid"), 0700u);

    InstanceProcess second(socket);
    ASSERT_TRUE(second.said("secondary"));
    ASSERT_TRUE(second.finished());
    EXPECT_EQ(second.exitCode(), 0);
    // The second start's claim is what makes the first instance print "activated".
    EXPECT_TRUE(first.said("activated"));

    // In this process too: the running helper answers.
    SingleInstance third(socket);
    // A claim made from inside this test process also gets the helper's answer, so Role::secondary
    // is returned rather than a new primary.
    EXPECT_EQ(third.claim(), SingleInstance::Role::secondary);
}

TEST(SingleInstance, TheSocketOfADeadInstanceIsTakenOver) {
    TempDir dir;
    const QString socket = QString::fromStdString((dir / "korvid" / "instance").string());
    {
        InstanceProcess dead(socket);
        ASSERT_TRUE(dead.said("primary"));
        dead.killHard(); // no chance to remove its socket
    }
    // The socket file outlives its process. The next claim must see that nothing answers on it and
    // take it over.
    ASSERT_TRUE(std::filesystem::exists(socket.toStdString()));

    InstanceProcess next(socket);
    EXPECT_TRUE(next.said("primary"));

    // A later start still finds the new instance.
    InstanceProcess after(socket);
    EXPECT_TRUE(after.said("secondary"));
    // The later start activates next, the instance that took over, not the one that was killed.
    EXPECT_TRUE(next.said("activated"));
}

TEST(SingleInstance, TheSocketFolderIsPrivate) {
    TempDir dir;
    // An existing folder open to others is closed.
    std::filesystem::create_directory(dir / "open");
    ::chmod((dir / "open").c_str(), 0755);
    // preparePrivateFolder narrows an existing 0755 folder to 0700 and still reports success.
    QString error;
    EXPECT_TRUE(
        SingleInstance::preparePrivateFolder(QString::fromStdString((dir / "open").string()), &error));
    EXPECT_EQ(modeOf(dir / "open"), 0700u);

    // A link in its place is refused: its target could be anyone's.
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "link");
    // The socket's folder is a symbolic link. The claim fails with an error text, and nothing may
    // be created in the link's target.
    SingleInstance linked(QString::fromStdString((dir / "link" / "instance").string()));
    EXPECT_EQ(linked.claim(), SingleInstance::Role::failed);
    EXPECT_FALSE(linked.error().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere" / "instance"));
}

TEST(SingleInstance, TheChannelsSocketLivesInTheRuntimeFolder) {
    TempDir dir;
    // The path is $XDG_RUNTIME_DIR/<name>/instance.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path().string()));
    EXPECT_EQ(SingleInstance::socketPathFor("korvid-dev"),
              QString::fromStdString((dir / "korvid-dev" / "instance").string()));
    // A relative value is not used. The fallback path ends in /korvid-<uid>/instance, and its
    // start is left unchecked.
    qputenv("XDG_RUNTIME_DIR", "relative/path");
    EXPECT_TRUE(
        SingleInstance::socketPathFor("korvid").endsWith(QString("/korvid-%1/instance").arg(::getuid())));
    // The variable is removed so that later tests in this process do not see the value set here.
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
