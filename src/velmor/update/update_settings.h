// Where the update check and the maker's logo point: the update server's host, the maker's web
// address and the CA bundle that TLS connections are verified against. Defaults suit the
// shipped program; VELMOR_UPDATE_HOST, VELMOR_MAKER_URL and VELMOR_CA_BUNDLE override them
// (tests and the demo).
#pragma once

#include <QString>
#include <QUrl>

namespace velmor {

// Path of the update manifest on the update server.
inline constexpr char UPDATE_PATH[] = "/updates/velmor.json";

struct UpdateSettings {
    QString update_host = QStringLiteral("www.zanthral.com");  // "host" or "host:port"
    QString maker_url = QStringLiteral("https://www.zanthral.com/");
    QString ca_bundle_path;  // PEM file; the shipped resource when empty
};

// The defaults with the environment overrides applied (an empty variable counts as unset).
UpdateSettings load_update_settings();

// "https://" + host + "/updates/velmor.json".
QUrl UPDATE_URL(const UpdateSettings& settings);

// The CA bundle shipped in the resource folder ("ca-bundle.pem").
QString shipped_ca_bundle_path();

}  // namespace velmor
