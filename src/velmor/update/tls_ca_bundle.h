// TLS trust from the CA bundle shipped with the program rather than the operating system's
// store, so the update check trusts the same authorities on every machine.
#pragma once

#include <QSslConfiguration>
#include <QString>

namespace velmor {

// The default TLS configuration with its authorities replaced by the certificates in the PEM
// file at `ca_bundle_path` and on-demand loading of the system store switched off. A file that
// is missing or holds no certificate gives a configuration that trusts no server.
QSslConfiguration tls_configuration_with_bundle(const QString& ca_bundle_path);

// Installs tls_configuration_with_bundle(shipped_ca_bundle_path()) as the process default, for
// every TLS request made afterwards. Call once at start-up, before any request.
void install_shipped_tls_trust();

}  // namespace velmor
