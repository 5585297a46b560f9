// One HTTPS GET of the update manifest with a hard deadline, then the version comparison.
#include "velmor/update/update_checker.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

#include "diagnostics_log/app_info.h"
#include "velmor/update/tls_ca_bundle.h"
#include "velmor/update/update_manifest.h"

namespace velmor {

UpdateChecker::UpdateChecker(UpdateSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

void UpdateChecker::check() {
    QNetworkAccessManager manager;
    QNetworkRequest request(UPDATE_URL(settings_));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Velmor/") + QLatin1String(APP_VERSION));
    const QString bundle =
        settings_.ca_bundle_path.isEmpty() ? shipped_ca_bundle_path() : settings_.ca_bundle_path;
    request.setSslConfiguration(tls_configuration_with_bundle(bundle));
    request.setTransferTimeout(UPDATE_TIMEOUT_MS);

    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer time-out above restarts with every byte received; this bounds the whole
    // request so a server trickling bytes cannot hold the check open.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(UPDATE_TIMEOUT_MS);
    // Returns at once when the thread was already asked to quit, and QThread::quit also ends
    // this nested loop, so closing the window never waits on the network.
    if (!reply->isFinished()) loop.exec();

    if (!reply->isFinished()) {
        reply->abort();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) return;

    if (const auto offer = newer_release_in_manifest(reply->readAll(), QLatin1String(APP_VERSION)))
        emit update_available(offer->version, offer->download_url);
}

}  // namespace velmor
