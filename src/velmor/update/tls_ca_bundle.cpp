// Building the TLS configuration that trusts only the shipped CA bundle.
#include "velmor/update/tls_ca_bundle.h"

#include <QSslCertificate>

#include "velmor/update/update_settings.h"

namespace velmor {

QSslConfiguration tls_configuration_with_bundle(const QString& ca_bundle_path) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // setCaCertificates also stops Qt from fetching roots from the system store on demand.
    config.setCaCertificates(
        QSslCertificate::fromPath(ca_bundle_path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
    return config;
}

void install_shipped_tls_trust() {
    QSslConfiguration::setDefaultConfiguration(tls_configuration_with_bundle(shipped_ca_bundle_path()));
}

}  // namespace velmor
