// Reading the update manifest and deciding whether it announces a newer release.
#include "velmor/update/update_manifest.h"

#include <nlohmann/json.hpp>

#include "velmor/update/version_order.h"

namespace velmor {

std::optional<UpdateOffer> newer_release_in_manifest(const QByteArray& body, const QString& running_version) {
    const auto doc = nlohmann::ordered_json::parse(body.begin(), body.end(), nullptr,
                                                   /*allow_exceptions=*/false);
    if (!doc.is_object()) return std::nullopt;  // also covers a body that is not JSON
    const auto version = doc.find("version");
    const auto url = doc.find("download_url");
    if (version == doc.end() || !version->is_string() || url == doc.end() || !url->is_string())
        return std::nullopt;

    UpdateOffer offer{QString::fromStdString(version->get<std::string>()),
                      QString::fromStdString(url->get<std::string>())};
    const auto remote = parse_version(offer.version);
    const auto local = parse_version(running_version);
    if (!remote || !local || !version_newer(*remote, *local)) return std::nullopt;
    return offer;
}

}  // namespace velmor
