// The skip toggle's two looks: "→" in blue while the clip is included, "✕" in red while skipped.
#include "velmor/naming/panels/skip_toggle.h"

namespace velmor {

namespace {

constexpr char OBJECT_NAME[] = "skip_toggle";

}  // namespace

SkipToggle::SkipToggle(const QString& clip_name, QWidget* parent) : QPushButton(parent) {
    setObjectName(OBJECT_NAME);
    setCheckable(true);
    setFlat(true);
    setFixedSize(SIZE, SIZE);
    // The row's name is the keyboard stop; Space there skips the row (PreviewList).
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Skip ") + clip_name);
    connect(this, &QAbstractButton::toggled, this, &SkipToggle::_show_state);
    _show_state(false);
}

QString SkipToggle::style_rules() {
    return QStringLiteral(
        "QPushButton#skip_toggle { border: none; background: transparent; font-size: 14px;"
        " color: #569cd6; padding: 0px; }"
        "QPushButton#skip_toggle:hover { color: #7ab8f5; }"
        "QPushButton#skip_toggle:checked { color: #cc4444; }"
        "QPushButton#skip_toggle:checked:hover { color: #ff6666; }");
}

void SkipToggle::_show_state(bool skipped) {
    setText(skipped ? QStringLiteral("✕") : QStringLiteral("→"));
    setToolTip(skipped ? QStringLiteral("Click to include this clip")
                       : QStringLiteral("Click to skip this clip"));
}

}  // namespace velmor
