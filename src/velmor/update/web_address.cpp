// The http/https gate for addresses opened in the browser.
#include "velmor/update/web_address.h"

namespace velmor {

QUrl web_address(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) return {};
    return url;
}

}  // namespace velmor
