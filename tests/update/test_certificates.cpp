// Running openssl (argument vectors, no shell) to make the test CAs and server certificates.
#include "test_certificates.h"

#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace velmor::test {

TestCertificates::TestCertificates() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder for test certificates");
    trusted_ = make(QStringLiteral("trusted"));
    untrusted_ = make(QStringLiteral("untrusted"));
}

void TestCertificates::openssl(const QStringList& args) {
    QProcess p;
    // Puts error output into the same stream, so readAll() below returns openssl's complaint.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(dir_.path());
    p.start(QStringLiteral("openssl"), args);
    // waitForFinished also returns false when openssl could not be started.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl " + args.join(u' ').toStdString() +
                                 " failed: " + p.readAll().toStdString());
}

ServerIdentity TestCertificates::make(const QString& name) {
    const QString ca_key = name + "-ca.key", ca = name + "-ca.pem";
    const QString key = name + "-server.key", csr = name + "-server.csr", cert = name + "-server.pem",
                  ext = name + "-server.ext";
    // P-256 keys: made in milliseconds, unlike RSA.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    openssl(QStringList{"req", "-x509"} + ec +
            QStringList{"-keyout", ca_key, "-out", ca, "-days", "2", "-subj",
                        "/CN=Velmor " + name + " test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    openssl(QStringList{"req"} + ec + QStringList{"-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"});
    QFile ext_file(dir_.filePath(ext));
    if (!ext_file.open(QIODevice::WriteOnly) ||
        ext_file.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n"
                       "extendedKeyUsage=serverAuth\n") < 0)
        throw std::runtime_error("cannot write the certificate extensions file");
    ext_file.close();
    openssl({"x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
             "-days", "2", "-extfile", ext});
    // The steps above use bare names relative to the working folder; callers need full paths.
    return {dir_.filePath(ca), dir_.filePath(cert), dir_.filePath(key)};
}

}  // namespace velmor::test
