// Version order of the update check: whole-number parts compared from the left.
#include "velmor/update/version_order.h"

#include <QStringList>
#include <algorithm>

namespace velmor {

std::optional<std::vector<unsigned long long>> parse_version(const QString& text) {
    std::vector<unsigned long long> parts;
    for (const QString& part : text.split(u'.')) {
        // QString::toULongLong would accept blanks and a sign; a manifest with those is broken.
        if (part.isEmpty() ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        bool ok = false;
        const unsigned long long value = part.toULongLong(&ok);
        if (!ok) return std::nullopt;
        parts.push_back(value);
    }
    return parts;
}

bool version_newer(const std::vector<unsigned long long>& remote,
                   const std::vector<unsigned long long>& local) {
    // Lexicographic order is exactly the rule: the first differing part decides, and a prefix
    // comes before the longer version.
    return std::lexicographical_compare(local.begin(), local.end(), remote.begin(), remote.end());
}

}  // namespace velmor
