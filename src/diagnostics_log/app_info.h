// The product's name and version, readable by every layer (the launch line, the update check,
// the PDF report) without linking anything.
#pragma once

namespace velmor {

inline constexpr char APP_NAME[] = "Velmor";
inline constexpr char APP_VERSION[] = "1.0.0";

}  // namespace velmor
