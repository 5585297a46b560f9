// The update manifest served by the maker's web server: a JSON object whose "version" and
// "download_url" texts announce the newest release. Other keys are ignored.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmor {

struct UpdateOffer {
    QString version;       // exactly as received
    QString download_url;  // exactly as received
};

// The offer in `body` when it names a version newer than `running_version`; nullopt when it does
// not, and also for every fault (not JSON, not an object, a missing key or one that is not a
// text, a version that is not whole numbers). Never throws.
std::optional<UpdateOffer> newer_release_in_manifest(const QByteArray& body, const QString& running_version);

}  // namespace velmor
