#include "korvid/Platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {
namespace {

constexpr QByteArrayView activateRequest = "activate\n";
constexpr QByteArrayView activateReply = "ok\n";

// Held while deciding the role, so that two instances starting at the same
// moment cannot both remove a stale socket and listen.
class ClaimLock {
public:
    explicit ClaimLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~ClaimLock() {
        if (fd_ >= 0) ::close(fd_); // releases the lock
    }
    ClaimLock(const ClaimLock&) = delete;
    ClaimLock& operator=(const ClaimLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

QString SingleInstance::socketPathFor(std::string_view channelName) {
    QString name = QString::fromUtf8(channelName.data(), static_cast<qsizetype>(channelName.size()));
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        folder = runtime + "/" + name;
    else
        folder = QDir::tempPath() + "/" + name + "-" + QString::number(::getuid());
    return folder + "/instance";
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::serve);
}

SingleInstance::~SingleInstance() {
    // The socket file goes with the server, so the next start listens at once.
    server_.close();
}

bool SingleInstance::preparePrivateFolder(const QString& folder, QString* error) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "cannot create " + folder + ": " + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        // A link or someone else's folder: another user could listen there.
        if (error) *error = folder + " is not a folder of this user";
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        if (error) *error = "cannot close " + folder + " to other users";
        return false;
    }
    return true;
}

SingleInstance::Role SingleInstance::claim(int timeoutMs) {
    const QString folder = QFileInfo(socketPath_).path();
    if (!preparePrivateFolder(folder, &error_)) return Role::failed;

    ClaimLock lock(socketPath_ + ".lock");
    if (askRunningInstance(timeoutMs)) return Role::secondary;
    // Nobody answers: whatever socket file is there was left by an instance
    // that died.
    QLocalServer::removeServer(socketPath_);
    if (listen()) return Role::primary;
    return Role::failed;
}

bool SingleInstance::askRunningInstance(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // Only a live process keeps a socket listening: a dead instance's file
    // refuses the connection.  An instance that is still starting takes the
    // request once its event loop runs; its reply is waited for but not
    // required, so that two instances never both run.
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(activateRequest.data(), activateRequest.size());
    if (socket.waitForBytesWritten(timeoutMs)) {
        QByteArray reply;
        while (reply.size() < activateReply.size() && socket.waitForReadyRead(timeoutMs))
            reply += socket.read(activateReply.size() - reply.size());
    }
    return true;
}

bool SingleInstance::listen() {
    if (server_.listen(socketPath_)) return true;
    error_ = "cannot listen on " + socketPath_ + ": " + server_.errorString();
    return false;
}

void SingleInstance::serve() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one short request is understood; anything longer or
            // different is dropped with the connection.
            QByteArray request = socket->property("request").toByteArray();
            request += socket->read(activateRequest.size() + 1 - request.size());
            socket->setProperty("request", request);
            if (request == activateRequest.toByteArray()) {
                socket->write(activateReply.data(), activateReply.size());
                socket->disconnectFromServer();
                emit activationRequested();
            } else if (request.size() >= activateRequest.size() || request.contains('\n')) {
                socket->abort();
            }
        });
    }
}

} // namespace korvid
