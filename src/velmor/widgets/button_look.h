// The disabled look every push button shares. A widget's own style sheet wins over the
// application's whatever the selectors, so a button that sets its own background must carry this
// rule too, last, or it looks pressable while disabled (and under the mouse).
#pragma once

#include <QString>

namespace velmor {

// Grey text on a grey ground: the application's disabled button, without changing the border's
// width (a button with a border keeps its size when it is disabled).
inline constexpr char DISABLED_BUTTON_RULE[] =
    " QPushButton:disabled { background: #333; color: #666; border-color: #444; }";

// A button's own style sheet with the shared disabled rule after its other rules.
inline QString with_disabled_look(const QString& sheet) {
    return sheet + QLatin1String(DISABLED_BUTTON_RULE);
}

}  // namespace velmor
