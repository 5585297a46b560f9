// Which addresses the program hands to the browser: only http and https. An update manifest or
// a setting naming file:, javascript: or an application's own scheme is never opened.
#pragma once

#include <QString>
#include <QUrl>

namespace velmor {

// The address parsed strictly, when it is a valid absolute http or https address with a host;
// an empty QUrl otherwise.
QUrl web_address(const QString& text);

}  // namespace velmor
