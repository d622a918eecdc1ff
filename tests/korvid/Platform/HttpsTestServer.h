/*
 * Runs openssl to write a key and certificate into a temporary folder, then listens on the
 * loopback address with them. Each connection's bytes are gathered until the end of the headers.
 * The path is taken from the request line, counted, and answered from the route table, or with a
 * 404 when no route matches, after which the connection is closed. ready() is false if any setup
 * step failed, so tests check it first.
 */
#pragma once
// A small HTTPS server on 127.0.0.1 for the download tests, with a
// self-signed certificate made when the test starts (for "localhost" and
// 127.0.0.1).  Each path answers with a fixed status, headers and body.

#include "korvid/TempDir.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

namespace korvid::test {

class HttpsTestServer : public QObject {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    HttpsTestServer() {
        const QString key = QString::fromStdString((dir_ / "key.pem").string());
        const QString cert = QString::fromStdString((dir_ / "cert.pem").string());
        QProcess openssl;
        // -nodes leaves the key unencrypted so it loads without a password, and -days 1 is enough
        // for one test run.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                  "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                                  "-keyout", key, "-out", cert});
        // Any failure returns early, leaving the server not listening and the certificate null,
        // which ready() reports as false.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return;
        QFile certFile(cert), keyFile(key);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return;
        certificate_ = QSslCertificate(&certFile, QSsl::Pem);
        QSslKey privateKey(&keyFile, QSsl::Rsa, QSsl::Pem);

        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate_);
        tls.setPrivateKey(privateKey);
        // The server does not ask clients for a certificate.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(tls);
        // Each time the signal fires, every queued connection is taken and served.
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
        // No port is given, so the system picks a free one, which port() reads back.
        server_.listen(QHostAddress::LocalHost);
    }

    bool ready() const { return server_.isListening() && !certificate_.isNull(); }
    QList<QSslCertificate> trusted() const { return {certificate_}; }
    quint16 port() const { return server_.serverPort(); }
    // The base address: https://127.0.0.1:PORT
    QString base(const QString& host = "127.0.0.1") const {
        return "https://" + host + ":" + QString::number(port());
    }
    void route(const QByteArray& path, Route answer) { routes_[path] = std::move(answer); }
    // A path that was never requested counts as zero.
    int requests(const QByteArray& path) const { return counts_.value(path); }

private:
    void serve(QTcpSocket* socket) {
        // Each socket deletes itself once the client disconnects.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A request can arrive over several readyRead calls, so the bytes so far are kept in a
            // dynamic property on the socket until the blank line ending the headers arrives.
            QByteArray request = socket->property("request").toByteArray() + socket->readAll();
            socket->setProperty("request", request);
            if (!request.contains("\r\n\r\n")) return;
            // For "GET /fonts/a.ttf HTTP/1.1" the second space-separated field is "/fonts/a.ttf";
            // routes and counts use that text exactly as sent, so "/fonts/../escape.ttf" is
            // counted under its own unresolved form.
            QByteArray path = request.split(' ').value(1);
            counts_[path] += 1;
            Route answer = routes_.value(path, Route{404, "not found", {}});
            // The reason phrase is always "X"; only the status code carries meaning.
            QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
            bool hasLength = false;
            for (const auto& [name, value] : answer.headers) {
                response += name + ": " + value + "\r\n";
                // Header names are compared case-insensitively to decide whether the route
                // supplied its own length.
                hasLength = hasLength || name.toLower() == "content-length";
            }
            // A Content-Length matching the body is added only when the route set none, so a route
            // can declare a different length on purpose.
            if (!hasLength) response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
            response += "Connection: close\r\n\r\n" + answer.body;
            socket->write(response);
            // Together with "Connection: close", this ends every connection after one answer.
            socket->disconnectFromHost();
        });
    }

    TempDir dir_;
    QSslServer server_;
    QSslCertificate certificate_;
    QMap<QByteArray, Route> routes_;
    QMap<QByteArray, int> counts_;
};

} // namespace korvid::test
