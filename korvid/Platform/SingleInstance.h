#pragma once
// One running instance per channel.  The first instance listens on a local
// socket in a private folder of the user's runtime directory; a later start
// connects to it, asks it to bring its window forward and then exits, so
// two processes never share the workspace file or the events folder.  A
// socket left behind by an instance that died is taken over.

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <string_view>

namespace korvid {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,   // this process runs; activationRequested tells it to come forward
        secondary, // another instance runs and was asked to come forward: exit
        failed,    // neither listening nor reaching the other instance (see error())
    };

    // The socket of a channel ("korvid" or "korvid-dev"): a 0700 folder of
    // that name in $XDG_RUNTIME_DIR, or, without one, in the temporary
    // folder with the user id in its name.
    static QString socketPathFor(std::string_view channelName);

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides this process's role; call once, before the window is shown.
    // `timeoutMs` bounds each wait for the other instance.
    Role claim(int timeoutMs = 2000);

    const QString& socketPath() const { return socketPath_; }
    const QString& error() const { return error_; }

    // The folder of the socket exists, belongs to this user and is closed
    // to everyone else (created or tightened when needed).
    static bool preparePrivateFolder(const QString& folder, QString* error);

signals:
    // A later start asked this instance to bring its window forward.
    void activationRequested();

private:
    bool askRunningInstance(int timeoutMs);
    bool listen();
    void serve();

    QString socketPath_;
    QString error_;
    QLocalServer server_;
    int lockFd_ = -1;
};

} // namespace korvid
