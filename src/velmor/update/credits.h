// The outside components this build uses, with their licences: what the About dialog lists, and
// what a test holds against the libraries the velmor program is linked with.
#pragma once

#include <string>
#include <vector>

namespace velmor {

struct Component {
    std::string name;
    std::string home;     // web page
    std::string purpose;  // what Velmor uses it for
    std::string licence;
    // Beginnings of the file names of its shared libraries ("libQt6"); empty for a component that
    // is compiled in (a header library) or run as a separate program.
    std::vector<std::string> libraries;
};

// In the order the About dialog lists them.
const std::vector<Component>& open_source_components();

// The component one of whose libraries `file_name` ("libcairo.so.2") is, or nullptr.
const Component* component_of_library(const std::string& file_name);

}  // namespace velmor
