// Defaults and environment overrides of the update-check settings.
#include "velmor/update/update_settings.h"

#include <QtGlobal>

#include "platform/resources.h"

namespace velmor {

namespace {

// Builds the settings by starting from the defaults and letting each environment variable replace
// one field, then derives the manifest address from the host. An unset or empty variable leaves
// the field as it was.
void override_from_env(const char* name, QString& value) {
    const QString env = qEnvironmentVariable(name);
    if (!env.isEmpty()) value = env;
}

}  // namespace

UpdateSettings load_update_settings() {
    UpdateSettings s;
    override_from_env("VELMOR_UPDATE_HOST", s.update_host);
    override_from_env("VELMOR_MAKER_URL", s.maker_url);
    override_from_env("VELMOR_CA_BUNDLE", s.ca_bundle_path);
    return s;
}

QUrl UPDATE_URL(const UpdateSettings& settings) {
    return QUrl(QStringLiteral("https://") + settings.update_host + QLatin1String(UPDATE_PATH));
}

QString shipped_ca_bundle_path() { return _resource_path("ca-bundle.pem"); }

}  // namespace velmor
