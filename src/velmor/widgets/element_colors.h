// The shared element registry the widgets draw from, and the colour helpers that turn an
// element's "#rrggbb" colour into the forms style sheets and rich text need.
#pragma once

#include <QString>
#include <string_view>

#include "velmor/naming/element_defs.h"

namespace velmor {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const Rgb&) const = default;
};

// Leading "#" characters are dropped, then the six hexadecimal digits are read as red, green,
// blue (0-255 each). A colour of any other form (it can only come from a hand-edited preset
// file) gives the fallback grey 68,68,68 so no widget stops on it.
Rgb hex_to_rgb(std::string_view hex_color);

// "rgba(r,g,b,a)" without blanks for the element's colour; the alpha in its shortest decimal
// form (0, 0.5, 0.8, 1). Example: date at 0.8 gives "rgba(89,53,53,0.8)".
QString element_rgba(std::string_view element_id, double alpha = 0);

// The element's "#rrggbb" colour; "#444444" for an unknown id or a colour of another form, so
// nothing but a plain colour ever reaches a style sheet.
QString element_color(std::string_view element_id);

}  // namespace velmor
