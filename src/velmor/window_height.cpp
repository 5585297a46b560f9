// Window height fitting: plain arithmetic, so the rule can be tested without a screen.
#include "velmor/window_height.h"

#include <algorithm>

namespace velmor {

int base_window_height(int adjusted_h, int available_screen_h) {
    return std::max(adjusted_h, std::min(PREFERRED_BASE_H, available_screen_h - SCREEN_MARGIN_H));
}

HeightFit fit_window_height(int rows, int content_h, std::optional<int> base_h, int current_h,
                            int available_screen_h) {
    const int max_h = available_screen_h - SCREEN_MARGIN_H;
    const int base = base_h.value_or(current_h);
    if (rows == 0) return {0, base};
    const int scroll = std::min(content_h, max_h / 2);
    return {scroll, std::min(base + scroll, max_h)};
}

}  // namespace velmor
