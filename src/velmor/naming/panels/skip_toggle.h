// SkipToggle: the small arrow button between a preview row's old and new name. Checked means
// the row is skipped: Apply leaves that clip alone and the duplicate checks ignore it.
#pragma once

#include <QPushButton>
#include <QString>

namespace velmor {

class SkipToggle : public QPushButton {
    Q_OBJECT

public:
    static constexpr int SIZE = 24;  // pixels, square

    // Not skipped at first. `clip_name` names the row for screen readers.
    explicit SkipToggle(const QString& clip_name, QWidget* parent = nullptr);

    bool skipped() const { return isChecked(); }

    // The looks of both states, for the widget that holds many toggles: one style sheet on the
    // preview list styles every toggle in it, where a sheet per button would cost a style each.
    static QString style_rules();

private:
    void _show_state(bool skipped);
};

}  // namespace velmor
