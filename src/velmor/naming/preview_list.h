// PreviewList: the scrolling list of the rename preview, track titles and clip rows. A session can
// hold thousands of clips, and under the application's style sheet every widget costs a style
// of its own, so only the rows on screen are widgets: a small pool of row widgets (old name, skip
// toggle, coloured name) is bound to whichever rows the scroll position shows. The rows' data
// (RenameRows) stays with the panel; a skip mark or a finished hand edit is written back to it at
// once, so nothing is lost when a widget moves on to another row.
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
    };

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
    void _update_ranges();
    void _scroll_to_item(std::size_t item);
    std::size_t _item_of_title(std::size_t track) const;
    std::size_t _item_of_row(std::size_t track, std::size_t row) const;
    RowSlot& _free_row_slot();
    TitleSlot& _free_title_slot();
    void _bind(RowSlot& slot, std::size_t item);
    RenameRow& _row_of(std::size_t item);

    RenameRows* _rows = nullptr;
    std::vector<Item> _items;
    std::vector<std::size_t> _first_item_of_track;
    int _content_h = 0;
    int _content_w = 0;
    std::optional<std::string> _highlighted;
    std::vector<RowSlot> _row_slots;
    std::vector<TitleSlot> _title_slots;
    bool _binding = false;  // widgets are being filled from the data: their signals are not edits
};

}  // namespace velmor
