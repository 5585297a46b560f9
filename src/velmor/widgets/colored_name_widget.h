// ColoredNameWidget: one proposed clip name in the preview, drawn as a row of segments so the
// highlighted element lights up in its colour in every name. A double click, or F2 or Return
// while it has the keyboard focus, opens a line edit in which the user overwrites the name by
// hand; Return or a click elsewhere keeps the edit, Escape drops it. text() is the name the
// renaming applies. A hand-edited name shows in italics. The preview row's skip toggle sits
// beside it and is attached to it, so the row's name and its skip mark are read from one place; a
// skipped name shows dimmed and struck through.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "velmor/naming/naming_model.h"

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace velmor {

class ColoredNameWidget : public QWidget {
    Q_OBJECT

public:
    // Segment background alphas: nothing highlighted, the highlighted element, every other one.
    static constexpr double ALPHA_NORMAL = 0;
    static constexpr double ALPHA_HIGHLIGHTED = 1;
    static constexpr double ALPHA_DIMMED = 0;

    // The one segment a hand-edited name is shown as; no element id, so it never lights up.
    static constexpr char EDITED_SEGMENT_ID[] = "custom";

    explicit ColoredNameWidget(std::vector<Segment> segments, QWidget* parent = nullptr);
    ~ColoredNameWidget() override;

    // Shows another name: the segments as the builder made them, or after a hand edit the one
    // segment ("custom", name). A list that reuses one widget for many rows calls this; an edit
    // still open is dropped, so finish it first.
    void set_segments(std::vector<Segment> segments);
    // Opens the editor on the whole name, as a double click does; nothing while it is open.
    void start_editing();
    // Ends an open edit as Return would (edit_finished follows); nothing when none is open.
    void finish_editing();
    // Closes an open edit as Escape does: the name stays what it was; nothing when none is open.
    void cancel_editing();

    // Lights up the segment of `element_id`; nothing stands out for an unset id.
    void set_highlighted_element(const std::optional<std::string>& element_id);

    // While the editor is open, what it holds now; otherwise the full name. Always plain text.
    QString text() const;

    // The row's skip toggle (a checkable button, checked = skipped), laid out by the row itself.
    void set_skip_toggle(QAbstractButton* toggle);
    QAbstractButton* skip_toggle() const;
    // True while the attached toggle is checked; false without a toggle.
    bool skipped() const;

    bool is_editing() const { return _editing; }
    const std::vector<Segment>& segments() const { return _segments; }
    QLabel* display() const { return _display; }
    QLineEdit* editor() const { return _editor; }

signals:
    // A hand edit ended (Return, Enter or focus loss); text() holds the new name.
    void edit_finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _render();
    void _start_edit();
    void _finish_edit();
    // Hides the editor and shows the display; the keyboard focus stays on this widget when the
    // editor had it.
    void _close_editor();

    std::vector<Segment> _segments;
    QString _full_name;
    bool _editing = false;
    bool _hand_edited = false;  // an edited name is one plain segment that never lights up
    std::optional<std::string> _highlighted;
    QLabel* _display;
    QLineEdit* _editor;
    QPointer<QAbstractButton> _skip_toggle;
};

}  // namespace velmor
