// Test certificate authorities and server certificates for 127.0.0.1, made with the openssl
// program in a temporary folder, so no key material is committed.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace velmor::test {

struct ServerIdentity {
    QString ca_pem;    // the authority that signed the server certificate
    QString cert_pem;  // server certificate for IP 127.0.0.1
    QString key_pem;   // its private key
};

class TestCertificates {
public:
    // Throws std::runtime_error with openssl's output when a step fails.
    TestCertificates();

    // Signed by the test CA (the one tests put in the checker's bundle).
    const ServerIdentity& trusted() const { return trusted_; }
    // Signed by a second CA that no bundle contains.
    const ServerIdentity& untrusted() const { return untrusted_; }

private:
    ServerIdentity make(const QString& name);
    void openssl(const QStringList& args);

    QTemporaryDir dir_;
    ServerIdentity trusted_;
    ServerIdentity untrusted_;
};

}  // namespace velmor::test
