// Opening an address in the default browser, for the update banner's "Download" button, the
// maker's logo and the About dialog's links.
#pragma once

#include <QString>

namespace velmor {

// Opens `text` in the default browser when web_address() accepts it; anything else is ignored.
// Returns whether it was handed to the browser.
bool open_web_address(const QString& text);

}  // namespace velmor
