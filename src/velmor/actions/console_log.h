// The main window's way of reporting: one line on standard output, then the same message in
// the diagnostics log. It sits beside a message box, never in its place.
#pragma once

#include <QString>
#include <string_view>

namespace velmor {

// Prints `msg` and a line feed to standard output, then log(msg, level).
void _log(const QString& msg, std::string_view level = "info");

}  // namespace velmor
