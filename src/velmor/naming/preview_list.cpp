// Binding a small pool of row widgets to the rows the scroll position shows.
#include "velmor/naming/preview_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "velmor/naming/skip_toggle.h"
#include "velmor/widgets/colored_name_widget.h"

namespace velmor {

namespace {

// Shows a long list of track titles and rename rows with only as many widgets as the view needs.
// set_rows() flattens the tracks into items with fixed vertical positions, and _relayout() finds
// the items in view, frees the widgets of the others and binds free ones to newly shown items.
// Edits in a bound widget are written straight into the caller's rows, so these must stay alive
// and in place until the next set_rows(). `_binding` marks changes made by the list itself, which
// the edit handlers then ignore.
constexpr int OLD_NAME_MIN_W = 150;  // pixels
constexpr int BOTTOM_MARGIN = 8;     // pixels below the last row
constexpr int SIDE_MARGIN = 9;       // pixels left and right of the rows

}  // namespace

PreviewList::PreviewList(QWidget* parent) : QAbstractScrollArea(parent) {
    verticalScrollBar()->setSingleStep(ROW_H);
    horizontalScrollBar()->setSingleStep(ROW_H);
}

void PreviewList::set_rows(RenameRows* rows) {
    // The old rows may be gone already: nothing the widgets report now is an edit of them.
    _binding = true;
    // The slots are released without finishing an open edit, so an edit worth keeping must go
    // through commit_open_edit() before the rows are replaced.
    for (RowSlot& slot : _row_slots) {
        slot.item.reset();
        slot.view.name->set_segments({});
        slot.view.line->hide();
    }
    for (TitleSlot& slot : _title_slots) {
        slot.item.reset();
        slot.label->hide();
    }
    _binding = false;

    _rows = rows;
    _items.clear();
    _first_item_of_track.clear();
    int y = 0;
    if (_rows) {
        // Each track adds its title and then its rows. Tracks with 2 and 1 rows give items 0 to 4,
        // with titles at 0 and 3, so _first_item_of_track holds 0, 3. The positions only grow,
        // which the binary search in _relayout() relies on.
        for (std::size_t t = 0; t < _rows->size(); ++t) {
            _first_item_of_track.push_back(_items.size());
            _items.push_back({t, std::nullopt, y});
            y += TITLE_H;
            for (std::size_t i = 0; i < (*_rows)[t].rows.size(); ++i) {
                _items.push_back({t, i, y});
                y += ROW_H;
            }
        }
    }
    _content_h = y + BOTTOM_MARGIN;
    // Moving a bar can call scrollContentsBy() and so _relayout() at once, which is why the items
    // and the content height are complete by now. The call below is still needed, as a bar already
    // at 0 reports no change.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    _update_ranges();
    _relayout();
}

void PreviewList::set_highlighted_element(const std::optional<std::string>& element_id) {
    // Remembered as well as applied, because _bind() gives it to rows that come into view later.
    _highlighted = element_id;
    for (RowSlot& slot : _row_slots)
        if (slot.item) slot.view.name->set_highlighted_element(element_id);
}

void PreviewList::set_content_width(int width) {
    _content_w = width;
    _update_ranges();
    _relayout();
}

void PreviewList::commit_open_edit() {
    // finish_editing() leads to the edit_finished handler, which checks the name and stores it in
    // the row or puts the old one back.
    for (RowSlot& slot : _row_slots)
        if (slot.item && slot.view.name->is_editing()) slot.view.name->finish_editing();
}

// Scrolls as needed and returns the widgets bound to the row. They come from the pool, so they may
// stand for another row after the next scroll or set_rows() and should not be kept. A track out of
// range throws from at(); `row` is not checked.
PreviewList::RowView PreviewList::show_row(std::size_t track, std::size_t row) {
    const std::size_t item = _item_of_row(track, row);
    _scroll_to_item(item);
    for (RowSlot& slot : _row_slots)
        if (slot.item == item) return slot.view;
    return {};
}

QLabel* PreviewList::show_title(std::size_t track) {
    const std::size_t item = _item_of_title(track);
    _scroll_to_item(item);
    for (TitleSlot& slot : _title_slots)
        if (slot.item == item) return slot.label;
    return nullptr;
}

std::vector<PreviewList::RowView> PreviewList::visible_rows() const {
    std::vector<std::pair<std::size_t, RowView>> shown;
    for (const RowSlot& slot : _row_slots)
        if (slot.item) shown.emplace_back(*slot.item, slot.view);
    // Slots stand in the order they were created, not in list order: after some scrolling slot 0
    // may hold item 7 and slot 1 item 5. Sorting by item gives the views from top to bottom.
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RowView> views;
    for (const auto& [item, view] : shown) views.push_back(view);
    return views;
}

void PreviewList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _update_ranges();
    _relayout();
}

// The distances are ignored because _relayout() computes each position from the bars' current
// values.
void PreviewList::scrollContentsBy(int, int) { _relayout(); }

void PreviewList::_update_ranges() {
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(view.height());
    // Content 1000 pixels high in a view of 400 scrolls from 0 to 600; content that fits gives 0
    // to 0. Shrinking the range may move the bar's value and so start a layout of its own.
    verticalScrollBar()->setRange(0, std::max(0, _content_h - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setRange(0, std::max(0, _content_w - view.width()));
}

void PreviewList::_scroll_to_item(std::size_t item) {
    const int top = _items[item].y;
    const int bottom = top + (_items[item].row ? ROW_H : TITLE_H);
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    // Scrolls by the least that shows the whole item. With the bar at 0 and a view 400 high, an
    // item ending at 430 moves the bar to 30, and one already in full view moves nothing.
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + height)
        bar->setValue(bottom - height);
    _relayout();
    // A list not laid out yet (no height) still gets the item bound, at its place.
    const bool bound = _items[item].row ? std::any_of(_row_slots.begin(), _row_slots.end(),
                                                      [&](const RowSlot& s) { return s.item == item; })
                                        : std::any_of(_title_slots.begin(), _title_slots.end(),
                                                      [&](const TitleSlot& s) { return s.item == item; });
    if (bound) return;
    const QRect place(SIDE_MARGIN - horizontalScrollBar()->value(), _items[item].y - bar->value(),
                      std::max(viewport()->width(), _content_w) - 2 * SIDE_MARGIN, bottom - top);
    // An item bound this way is outside the range _relayout() worked out, so the next layout frees
    // it again unless it has come into view by then.
    if (_items[item].row) {
        RowSlot& slot = _free_row_slot();
        _bind(slot, item);
        slot.view.line->setGeometry(place);
    } else {
        TitleSlot& slot = _free_title_slot();
        slot.item = item;
        slot.label->setText(QStringLiteral("── ") +
                            QString::fromStdString((*_rows)[_items[item].track].track) +
                            QStringLiteral(" ──"));
        slot.label->setGeometry(place);
        slot.label->show();
    }
}

std::size_t PreviewList::_item_of_title(std::size_t track) const { return _first_item_of_track.at(track); }

std::size_t PreviewList::_item_of_row(std::size_t track, std::size_t row) const {
    // The 1 steps over the track's title: with first items 0, 3, row 0 of track 1 is item 4.
    return _first_item_of_track.at(track) + 1 + row;
}

RenameRow& PreviewList::_row_of(std::size_t item) {
    // `item` must be a row: a title has no row number, and dereferencing its empty optional is
    // undefined.
    return (*_rows)[_items[item].track].rows[*_items[item].row];
}

// Returns a slot bound to nothing, making new widgets only when none is free. The caller has to
// bind and place it. Slots are never removed, so the pool stays at the largest number needed so
// far.
PreviewList::RowSlot& PreviewList::_free_row_slot() {
    for (RowSlot& slot : _row_slots)
        if (!slot.item) return slot;

    RowSlot slot;
    slot.view.line = new QWidget(viewport());
    auto* layout = new QHBoxLayout(slot.view.line);
    layout->setContentsMargins(0, 2, 0, 2);
    slot.view.old_name = new QLabel(slot.view.line);
    slot.view.old_name->setObjectName(QStringLiteral("old_name"));
    slot.view.old_name->setTextFormat(Qt::PlainText);
    slot.view.old_name->setMinimumWidth(OLD_NAME_MIN_W);
    layout->addWidget(slot.view.old_name);
    // Made without a clip name, since the slot will serve many rows; _bind() sets the accessible
    // name for each.
    slot.view.skip = new SkipToggle(QString(), slot.view.line);
    layout->addWidget(slot.view.skip);
    slot.view.name = new ColoredNameWidget({}, slot.view.line);
    slot.view.name->set_skip_toggle(slot.view.skip);
    layout->addWidget(slot.view.name, 1);

    // Edits go straight into the row the widget shows at that moment.
    const std::size_t index = _row_slots.size();
    // The handlers hold the slot's index and look up its item when they run, because the slot is
    // still a local here and is copied into the pool afterwards, and because its row changes with
    // scrolling.
    connect(slot.view.skip, &QAbstractButton::toggled, this, [this, index](bool checked) {
        const RowSlot& s = _row_slots[index];
        if (_binding || !s.item) return;
        _row_of(*s.item).skipped = checked;
        emit rows_changed();
    });
    connect(slot.view.name, &ColoredNameWidget::edit_finished, this, [this, index] {
        const RowSlot& s = _row_slots[index];
        if (_binding || !s.item) return;
        RenameRow& row = _row_of(*s.item);
        const QString refusal = hand_edit_refusal(s.view.name->text());
        if (!refusal.isEmpty()) {
            // Pro Tools would refuse it mid-batch: the row keeps the name it had.
            _binding = true;
            // Puts back the row's stored pieces and their highlight. The row itself has not been
            // touched, so rows_changed is not sent.
            s.view.name->set_segments(row.segments);
            s.view.name->set_highlighted_element(_highlighted);
            _binding = false;
            emit edit_refused(refusal);
            return;
        }
        // Name and coloured pieces are stored together: _bind() later draws from the pieces, so
        // updating only the name would bring the old text back after scrolling.
        row.new_name = s.view.name->text().toStdString();
        row.segments = s.view.name->segments();
        emit rows_changed();
    });
    _row_slots.push_back(slot);
    return _row_slots.back();
}

PreviewList::TitleSlot& PreviewList::_free_title_slot() {
    for (TitleSlot& slot : _title_slots)
        if (!slot.item) return slot;
    auto* label = new QLabel(viewport());
    label->setObjectName(QStringLiteral("track_title"));
    label->setTextFormat(Qt::PlainText);
    _title_slots.push_back({label, std::nullopt});
    return _title_slots.back();
}

void PreviewList::_bind(RowSlot& slot, std::size_t item) {
    const RenameRow& row = _row_of(item);
    const QString old_name = QString::fromStdString(row.clip.name);
    // setChecked() reports a toggle when the pooled button last showed a row in the other state;
    // the flag keeps that from passing for a click.
    _binding = true;
    slot.view.old_name->setText(old_name);
    slot.view.skip->setChecked(row.skipped);
    slot.view.skip->setAccessibleName(QStringLiteral("Skip ") + old_name);
    slot.view.name->set_segments(row.segments);
    slot.view.name->set_highlighted_element(_highlighted);
    _binding = false;
    slot.item = item;
    slot.view.line->show();
}

void PreviewList::_relayout() {
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const int left = horizontalScrollBar()->value();
    const int width = std::max(viewport()->width(), _content_w) - 2 * SIDE_MARGIN;

    // The first item reaching into view, then every item starting above the bottom edge.
    std::size_t first = 0;
    if (!_items.empty()) {
        // Finds the first item starting below the top edge and steps back one. With items at 0, 20
        // and 50 and the top at 30, it finds the one at 50, so `first` is 1, the item at 20 that
        // may still reach into view.
        const auto after = std::upper_bound(_items.begin(), _items.end(), top,
                                            [](int y, const Item& item) { return y < item.y; });
        first = after == _items.begin() ? 0 : std::size_t(after - _items.begin()) - 1;
    }
    std::size_t end = first;
    while (end < _items.size() && _items[end].y < bottom) ++end;
    auto shown = [&](const std::optional<std::size_t>& item) {
        return item && *item >= first && *item < end;
    };

    // Widgets whose row left the view are freed; a hand edit open there is kept first.
    for (RowSlot& slot : _row_slots) {
        if (!slot.item || shown(slot.item)) continue;
        // Must come before the reset: the edit_finished handler finds the row through slot.item
        // and does nothing once that is empty.
        if (slot.view.name->is_editing()) slot.view.name->finish_editing();
        slot.item.reset();
        slot.view.line->hide();
    }
    for (TitleSlot& slot : _title_slots) {
        if (!slot.item || shown(slot.item)) continue;
        slot.item.reset();
        slot.label->hide();
    }

    // The freeing above comes first so that these items can reuse the widgets. An item still in
    // view keeps its slot and is only moved, which leaves an edit open in it undisturbed.
    for (std::size_t k = first; k < end; ++k) {
        const Item& item = _items[k];
        const QRect place(SIDE_MARGIN - left, item.y - top, width, item.row ? ROW_H : TITLE_H);
        if (!item.row) {
            auto it = std::find_if(_title_slots.begin(), _title_slots.end(),
                                   [k](const TitleSlot& s) { return s.item == k; });
            TitleSlot& slot = it != _title_slots.end() ? *it : _free_title_slot();
            if (!slot.item) {
                slot.item = k;
                slot.label->setText(QStringLiteral("── ") +
                                    QString::fromStdString((*_rows)[item.track].track) +
                                    QStringLiteral(" ──"));
                slot.label->show();
            }
            slot.label->setGeometry(place);
            continue;
        }
        auto it =
            std::find_if(_row_slots.begin(), _row_slots.end(), [k](const RowSlot& s) { return s.item == k; });
        RowSlot* slot = it != _row_slots.end() ? &*it : nullptr;
        if (!slot) {
            slot = &_free_row_slot();
            _bind(*slot, k);
        }
        // Set on each layout, even for a slot already bound, because the place is relative to the
        // view: an item at 200 with the bar at 150 sits at 50.
        slot->view.line->setGeometry(place);
    }
}

}  // namespace velmor
