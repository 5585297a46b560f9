// The one exception type the core libraries throw. Its message is meant for the user:
// the widget layer shows it in a message box and writes it to the diagnostics log.
#pragma once

#include <stdexcept>
#include <string>

namespace velmor {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace velmor
