// The main window's height rule around the custom-field rows area: the rows area grows with its
// rows up to half of the usable screen height and then scrolls; the window never grows beyond
// the screen's available height minus 60 px through it. All values in pixels.
#pragma once

#include <optional>

namespace velmor {

// Room kept free below the window on the primary screen.
inline constexpr int SCREEN_MARGIN_H = 60;
// Base height the window asks for when the screen has room for it.
inline constexpr int PREFERRED_BASE_H = 750;

// The base height from the height the window took for its contents: at least 750 px, or the
// usable screen height (available height − 60) when that is smaller.
int base_window_height(int adjusted_h, int available_screen_h);

struct HeightFit {
    int scroll_max_h;  // maximum height of the rows area
    int window_h;      // the window's new height
};

// `rows`: number of custom and iterator rows; `content_h`: the rows' size-hint height;
// `base_h`: the captured base height, or none yet (then `current_h` stands for it).
HeightFit fit_window_height(int rows, int content_h, std::optional<int> base_h, int current_h,
                            int available_screen_h);

}  // namespace velmor
