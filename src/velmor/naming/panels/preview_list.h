// PreviewList: the scrolling list of the rename preview, track titles and clip rows. A session can
// hold thousands of clips, and under the application's style sheet every widget costs a style
// of its own, so only the rows on screen are widgets: a small pool of row widgets (old name, skip
// toggle, coloured name) is bound to whichever rows the scroll position shows. The rows' data
// (RenameRows) stays with the panel; a skip mark or a finished hand edit is written back to it at
// once, so nothing is lost when a widget moves on to another row, and the marks a row shows (edited,
// the duplicate warning it stands behind, what the last Apply or Undo did) are drawn from the data
// whenever a widget is bound to it.
//
// Keyboard: the rows' names are the list's stops. Tab and Shift+Tab (or Down and Up) move to the
// next or previous row's name, scrolling it into view; from a name being edited they finish that
// edit and open the next one. F2 or Return opens the focused name, Escape drops the edit, Space
// skips or includes the focused row. Past the first or last row the focus leaves the list.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velmor/naming/rename_rows.h"

class QLabel;

namespace velmor {

class ColoredNameWidget;
class SkipToggle;

class PreviewList : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Heights in pixels: a row (22 px name and 2 px above and below, plus spacing) and a track
    // title (8 px above its bold text).
    static constexpr int ROW_H = 30;
    static constexpr int TITLE_H = 34;

    // The widgets of one row on screen.
    struct RowView {
        QWidget* line = nullptr;
        QLabel* old_name = nullptr;
        SkipToggle* skip = nullptr;
        ColoredNameWidget* name = nullptr;
        QLabel* edited_mark = nullptr;   // "edited": the name is a hand edit
        QLabel* clash_mark = nullptr;    // the duplicate warning(s) the row stands behind
        QLabel* outcome_mark = nullptr;  // what the last Apply or Undo did; its tooltip says why
    };

    // The mark of an outcome as a row shows it: "✓ renamed", "✕ refused", "– not sent", …; empty
    // for none.
    static QString outcome_mark_text(RowOutcome outcome);

    explicit PreviewList(QWidget* parent = nullptr);

    // Shows `rows`, which the caller keeps alive and does not reshape until the next call; scrolls
    // to the top. Every row starts as its data says (the builder's name, not skipped).
    void set_rows(RenameRows* rows);
    // The element lit up in every name shown now and later.
    void set_highlighted_element(const std::optional<std::string>& element_id);
    // Width the rows need with the list's side margins, in pixels; beyond the visible width the
    // list scrolls sideways.
    void set_content_width(int width);
    // Ends a hand edit still open, so its text is in the rows.
    void commit_open_edit();
    // The names behind the two duplicate warnings (as the finders return them); the rows that
    // carry them are marked.
    void set_clashes(std::vector<std::string> duplicate_names,
                     std::vector<std::string> duplicate_original_names);
    // The rows' data changed outside the list (outcomes): the rows on screen show it again.
    void refresh_marks();

    // Scrolls row `row` of track `track` into view and returns its widgets.
    RowView show_row(std::size_t track, std::size_t row);
    // Scrolls the title of track `track` into view and returns it.
    QLabel* show_title(std::size_t track);
    // The rows on screen now, top to bottom.
    std::vector<RowView> visible_rows() const;

signals:
    // A skip mark or a hand edit changed the rows.
    void rows_changed();
    // A hand edit was refused (hand_edit_refusal's text); the row keeps its name.
    void edit_refused(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Item {
        std::size_t track;
        std::optional<std::size_t> row;  // none: the track's title
        int y;                           // top, in content pixels
    };
    struct RowSlot {
        RowView view;
        std::optional<std::size_t> item;  // the item shown, none while unused
    };
    struct TitleSlot {
        QLabel* label;
        std::optional<std::size_t> item;
    };

    void _relayout();
    void _relayout_once();
    void _update_ranges();
    void _scroll_to_item(std::size_t item);
    std::size_t _item_of_title(std::size_t track) const;
    std::size_t _item_of_row(std::size_t track, std::size_t row) const;
    RowSlot& _free_row_slot();
    TitleSlot& _free_title_slot();
    void _bind(RowSlot& slot, std::size_t item);
    void _show_name(RowSlot& slot);
    void _show_marks(RowSlot& slot);
    void _update_content_width();
    RowSlot* _slot_of_widget(QObject* widget);
    // Moves the keyboard focus `step` rows on from `item` (+1 next, -1 previous).
    void _step_focus(std::size_t item, int step);
    // Gives the focus to the window's next (or previous) stop outside the list.
    void _leave(bool forward);
    RenameRow& _row_of(std::size_t item);

    RenameRows* _rows = nullptr;
    std::vector<Item> _items;
    std::vector<std::size_t> _first_item_of_track;
    int _content_h = 0;
    int _content_w = 0;
    int _outcome_w = 0;  // the outcome column's width; 0 while no row has an outcome
    int _rows_w = 0;     // the width the rows' names need (set_content_width); the marks add to it
    std::vector<std::string> _duplicate_names;
    std::vector<std::string> _duplicate_original_names;
    std::optional<std::size_t> _current;  // the item whose name had the keyboard focus last
    std::optional<std::string> _highlighted;
    std::vector<RowSlot> _row_slots;
    std::vector<TitleSlot> _title_slots;
    bool _binding = false;
    bool _laying_out = false;
    bool _lay_out_again = false;  // widgets are being filled from the data: their signals are not edits
};

}  // namespace velmor
