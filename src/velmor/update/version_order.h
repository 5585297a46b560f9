// Version texts of the update manifest ("1.2.0", "1.10", "1.0.0.1") read as whole-number parts
// and ordered part by part from the left; a longer version that starts like a shorter one is
// the newer of the two.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace velmor {

// The parts of `text` split at ".", or nullopt when any part is not a whole number written with
// ASCII digits only ("1.1.0-beta", "", "1..0", " 1", "+1" and parts too large for 64 bits).
std::optional<std::vector<unsigned long long>> parse_version(const QString& text);

// True when `remote` comes after `local` in version order.
bool version_newer(const std::vector<unsigned long long>& remote,
                   const std::vector<unsigned long long>& local);

}  // namespace velmor
