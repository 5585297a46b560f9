// A one-file HTTPS server on 127.0.0.1 for the update-check tests: it records each request and
// answers with a set status and body, never answers, or trickles its body a byte at a time.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

namespace velmor::test {

struct ServerReply {
    enum class Mode { Answer, Silent, Trickle };
    Mode mode = Mode::Answer;
    int status = 200;
    QByteArray body;
};

class LocalHttpsServer : public QTcpServer {
    Q_OBJECT
public:
    // Throws std::runtime_error when the certificate or key cannot be read.
    LocalHttpsServer(const QString& cert_pem, const QString& key_pem, ServerReply reply);

    // Listens on a free loopback port and returns "127.0.0.1:<port>".
    QString start();

    // Raw request heads received over TLS, in order.
    const QList<QByteArray>& requests() const { return requests_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void answer(QSslSocket* socket);

    QSslCertificate cert_;
    QSslKey key_;
    ServerReply reply_;
    QList<QByteArray> requests_;
};

}  // namespace velmor::test
