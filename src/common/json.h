// The one JSON type of the program. Settings files, the undo file, preset order and the bodies
// sent to Pro Tools depend on the order keys were written in, which nlohmann's ordered_json keeps
// when building and when parsing (QJsonObject sorts keys, so it is not used for these).
#pragma once

#include <nlohmann/json.hpp>

namespace velmor {

using Json = nlohmann::ordered_json;

}  // namespace velmor
