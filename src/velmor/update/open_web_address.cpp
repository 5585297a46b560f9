// Handing accepted web addresses to the desktop's browser.
#include "velmor/update/open_web_address.h"

#include <QDesktopServices>

#include "velmor/update/web_address.h"

namespace velmor {

bool open_web_address(const QString& text) {
    const QUrl url = web_address(text);
    return !url.isEmpty() && QDesktopServices::openUrl(url);
}

}  // namespace velmor
