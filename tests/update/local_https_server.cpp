// TLS on top of QTcpServer with QSslSocket::startServerEncryption (Qt 6.4 has no QSslServer).
#include "local_https_server.h"

#include <QFile>
#include <QSslSocket>
#include <QTimer>
#include <stdexcept>

namespace velmor::test {

namespace {

// Answers test clients over TLS with one preset reply. The constructor loads certificate and key,
// start() picks the port, and each connection then gets its own encrypted socket, which collects a
// request head, records it and hands over to answer(). This runs on the event loop of the server's
// thread, so that thread must keep processing events while a client waits.
QByteArray read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

}  // namespace

LocalHttpsServer::LocalHttpsServer(const QString& cert_pem, const QString& key_pem, ServerReply reply)
    : cert_(read_file(cert_pem), QSsl::Pem),
      key_(read_file(key_pem), QSsl::Ec, QSsl::Pem),
      reply_(std::move(reply)) {
    if (cert_.isNull() || key_.isNull()) throw std::runtime_error("unusable test certificate");
}

QString LocalHttpsServer::start() {
    if (!listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on loopback");
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

void LocalHttpsServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        return;
    }
    socket->setLocalCertificate(cert_);
    socket->setPrivateKey(key_);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // A head may arrive in several pieces. The blank line ends it, and a request body is not
        // waited for.
        if (!buffer->contains("\r\n\r\n")) return;
        requests_.append(buffer->left(buffer->indexOf("\r\n\r\n")));
        buffer->clear();
        answer(socket);
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // The certificate and key must be in place before the handshake begins.
    socket->startServerEncryption();
}

void LocalHttpsServer::answer(QSslSocket* socket) {
    // The request is already recorded and the socket stays open, so the client has to give up by
    // itself.
    if (reply_.mode == ServerReply::Mode::Silent) return;
    const QByteArray head =
        QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(reply_.status) +
        " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(reply_.body.size()) +
        "\r\nConnection: close\r\n\r\n";
    if (reply_.mode == ServerReply::Mode::Answer) {
        socket->write(head + reply_.body);
        socket->disconnectFromHost();
        return;
    }
    // Trickle: one byte every 200 ms, so no single gap reaches the 3 s limit.
    socket->write(head);
    // As a child of the socket the timer dies with it, so it cannot write to a connection that is
    // gone.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [this, socket, sent, timer] {
        if (*sent >= reply_.body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(reply_.body.mid((*sent)++, 1));
    });
    timer->start(200);
}

}  // namespace velmor::test
