// Binding a small pool of row widgets to the rows the scroll position shows.
#include "velmor/naming/panels/preview_list.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <algorithm>

#include "velmor/naming/panels/skip_toggle.h"
#include "velmor/widgets/colored_name_widget.h"

namespace velmor {

namespace {

// Shows rename rows, grouped by track, without needing a widget for each row. set_rows flattens
// tracks and rows into one list of items, each with a fixed top position; scrolling, resizing and
// width changes all end in _relayout, which frees the widgets whose item left the view and binds
// free ones to the items that entered it. Skips and hand edits are written through the bound item
// straight into the caller's rows and then announced with rows_changed, while _binding mutes those
// handlers when the list fills the widgets itself. Clash names belong to the current rows, so
// set_clashes has to follow set_rows, which clears them.
constexpr int OLD_NAME_MIN_W = 150;  // pixels
constexpr int BOTTOM_MARGIN = 8;     // pixels below the last row
constexpr int SIDE_MARGIN = 9;       // pixels left and right of the rows
// Enters only the width sum in _update_content_width. The gaps on screen come from the row
// layout's own spacing, so a change here alters how far the list scrolls sideways and moves no
// mark by itself.
constexpr int MARK_GAP = 10;         // pixels before each mark
constexpr int OUTCOME_PAD = 4;       // pixels beyond the widest outcome mark in its column

// Both texts are used for measuring the marks and for showing them, so the room reserved follows
// any change of wording.
const QString DUPLICATE_NEW_NAME = QStringLiteral("duplicate new name");
const QString SHARED_ORIGINAL_NAME = QStringLiteral("shares its original name");

// The tone of an outcome mark, a property the list's style sheet colours.
const char* outcome_tone(RowOutcome outcome) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when an outcome is added. The return after the switch covers a value outside the
    // enumerators.
    switch (outcome) {
        case RowOutcome::Renamed:
            return "done";
        case RowOutcome::Restored:
            return "undone";
        case RowOutcome::Refused:
        case RowOutcome::Failed:
        case RowOutcome::UndoRefused:
            return "refused";
        case RowOutcome::NotSent:
        case RowOutcome::None:
            return "muted";
    }
    return "muted";
}

// The tooltip of an outcome mark: why, or what happened when nothing went wrong.
QString outcome_tooltip(const RenameRow& row) {
    // A recorded reason wins over the fixed texts, whatever the outcome is.
    if (!row.outcome_reason.empty()) return QString::fromStdString(row.outcome_reason);
    switch (row.outcome) {
        case RowOutcome::Renamed:
            return QStringLiteral("Pro Tools renamed this clip and its file.");
        case RowOutcome::Restored:
            return QStringLiteral("Pro Tools gave this clip its earlier name back.");
        default:
            return row_outcome_text(row.outcome);
    }
}

// The mark starts hidden, and a layout gives no room to a hidden widget. Plain text keeps QLabel
// from detecting markup in what it shows. The object name is what a style sheet can select the
// mark by.
QLabel* make_mark(const char* object_name, QWidget* parent) {
    auto* mark = new QLabel(parent);
    mark->setObjectName(QLatin1String(object_name));
    mark->setTextFormat(Qt::PlainText);
    mark->hide();
    return mark;
}

}  // namespace

// Puts a symbol before the outcome's text, so the result doesn't rest on colour alone. None gives
// an empty string. _update_content_width measures this same string, so the symbol is counted in
// the column's width.
QString PreviewList::outcome_mark_text(RowOutcome outcome) {
    const QString text = row_outcome_text(outcome);
    switch (outcome) {
        case RowOutcome::None:
            return {};
        case RowOutcome::Renamed:
            return QStringLiteral("✓ ") + text;
        case RowOutcome::Restored:
            return QStringLiteral("↩ ") + text;
        case RowOutcome::NotSent:
            return QStringLiteral("– ") + text;
        case RowOutcome::Refused:
        case RowOutcome::Failed:
        case RowOutcome::UndoRefused:
            return QStringLiteral("✕ ") + text;
    }
    return text;
}

PreviewList::PreviewList(QWidget* parent) : QAbstractScrollArea(parent) {
    verticalScrollBar()->setSingleStep(ROW_H);
    horizontalScrollBar()->setSingleStep(ROW_H);
}

// Keeps the pointer and copies nothing: the rows must outlive their use here, and tracks or rows
// may not be added or removed without another call, because _items holds indexes into them. Null
// empties the list. The steps run in order: release the widgets from the old rows, swap the
// pointer, rebuild the items, then reset the scroll position and lay out.
void PreviewList::set_rows(RenameRows* rows) {
    // The old rows may be gone already: nothing the widgets report now is an edit of them.
    _binding = true;
    _current.reset();
    _duplicate_names.clear();
    _duplicate_original_names.clear();
    for (RowSlot& slot : _row_slots) {
        // Moving the focus can end an open edit while the slot still has its old item. _binding is
        // what stops that edit from being written through the old pointer.
        if (slot.view.line->isAncestorOf(focusWidget())) setFocus(Qt::OtherFocusReason);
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
        for (std::size_t t = 0; t < _rows->size(); ++t) {
            // For two tracks with two rows and one row, the items are title, row, row, title, row,
            // and this index becomes {0, 3}. A track without rows still gets its title. Tops are
            // added in ascending order, which the binary search in _relayout_once relies on.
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
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    // The ranges come before the layout because setRange can clamp the scroll values that the
    // layout reads. The explicit _relayout is needed too: when the bars already stood at 0,
    // nothing else would bind the new items.
    _update_ranges();
    _relayout();
}

// The id is stored as well as applied, because rows bound later take it from _highlighted in
// _show_name.
void PreviewList::set_highlighted_element(const std::optional<std::string>& element_id) {
    _highlighted = element_id;
    for (RowSlot& slot : _row_slots)
        if (slot.item) slot.view.name->set_highlighted_element(element_id);
}

// Takes the width of the rows without their marks; the room for marks is added on top. With 0 the
// content width stays 0, so there is no sideways scrolling and the rows take the viewport's width.
void PreviewList::set_content_width(int width) {
    _rows_w = width;
    _update_content_width();
}

// The rows' own width plus room for the marks they show now, so a mark beside the longest name
// can be scrolled to.
void PreviewList::_update_content_width() {
    bool edited = false;
    bool clash_new = false;
    bool clash_original = false;
    std::vector<RowOutcome> outcomes;
    // Goes through all rows, not just the bound ones, so the width doesn't jump as marked rows
    // scroll into view.
    if (_rows)
        for (const TrackRows& track : *_rows)
            for (const RenameRow& row : track.rows) {
                edited = edited || row.edited;
                const RowClash clash = row_clash(row, _duplicate_names, _duplicate_original_names);
                clash_new = clash_new || clash.new_name;
                clash_original = clash_original || clash.original_name;
                if (row.outcome != RowOutcome::None &&
                    std::find(outcomes.begin(), outcomes.end(), row.outcome) == outcomes.end())
                    outcomes.push_back(row.outcome);
            }
    // Widths are measured with the list's font at 11 pixels. Marks drawn larger than that would
    // need more room than is reserved here.
    QFont mark_font = font();
    mark_font.setPixelSize(11);
    const QFontMetrics metrics(mark_font);
    int marks = 0;
    if (edited) marks += MARK_GAP + metrics.horizontalAdvance(QStringLiteral("edited"));
    // If one row clashes on its new name and a different row on its original one, the joined text
    // is still measured. The result is then an upper bound that also fits a row with both clashes.
    if (clash_new || clash_original) {
        QStringList texts;
        if (clash_new) texts << DUPLICATE_NEW_NAME;
        if (clash_original) texts << SHARED_ORIGINAL_NAME;
        marks += MARK_GAP + metrics.horizontalAdvance(texts.join(QStringLiteral(", ")));
    }
    int widest_outcome = 0;
    for (RowOutcome outcome : outcomes)
        widest_outcome = std::max(widest_outcome, metrics.horizontalAdvance(outcome_mark_text(outcome)));
    // For example, with rows 400 wide, "edited" measuring 34 and the widest outcome 60, the column
    // is 64 and the content 400 + (10 + 34) + (10 + 64) = 518. Without any outcome the column is 0
    // and _show_marks hides it.
    _outcome_w = widest_outcome > 0 ? widest_outcome + OUTCOME_PAD : 0;
    if (_outcome_w > 0) marks += MARK_GAP + _outcome_w;
    _content_w = _rows_w > 0 ? _rows_w + marks : 0;
    _update_ranges();
    _relayout();
}

void PreviewList::set_clashes(std::vector<std::string> duplicate_names,
                              std::vector<std::string> duplicate_original_names) {
    _duplicate_names = std::move(duplicate_names);
    _duplicate_original_names = std::move(duplicate_original_names);
    refresh_marks();
}

// The width is worked out first because _show_marks reads _outcome_w. Rows bound during that
// layout already have fresh marks; the loop is for those that were bound before. It has to be
// called after the rows' marks data changes from outside, since the list doesn't watch the rows.
void PreviewList::refresh_marks() {
    _update_content_width();
    for (RowSlot& slot : _row_slots)
        if (slot.item) _show_marks(slot);
}

// Finishing the edit runs the edit_finished handler, which writes the name into its row or refuses
// it. Call this before reading the rows, or text still in an editor is missed.
void PreviewList::commit_open_edit() {
    for (RowSlot& slot : _row_slots)
        if (slot.item && slot.view.name->is_editing()) slot.view.name->finish_editing();
}

// Scrolls the row into view, binds it if needed and returns its widgets. The pointers belong to a
// pooled slot and show this row only until the next scroll or layout gives the slot away, so don't
// keep them. A track index out of range throws from at(); the row index is not checked.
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
    // Slots are reused in whatever order they fall free, so their order in the pool says nothing
    // about their place on screen. Sorting by item gives top to bottom, which focusInEvent needs
    // for its first and last row.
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

// The deltas are ignored because _relayout_once computes each place from the bars' absolute
// values.
void PreviewList::scrollContentsBy(int, int) { _relayout(); }

// The maximum is the content beyond one viewport: 500 pixels of content in a view of 300 scroll
// from 0 to 200. Content that fits gives 0, which keeps the value at 0. Call it after any change
// of content or viewport size and before laying out.
void PreviewList::_update_ranges() {
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setRange(0, std::max(0, _content_h - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setRange(0, std::max(0, _content_w - view.width()));
}

void PreviewList::_scroll_to_item(std::size_t item) {
    const int top = _items[item].y;
    const int bottom = top + (_items[item].row ? ROW_H : TITLE_H);
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    // Scrolls by the least amount that shows the item. In a view 100 tall standing at 200, an item
    // from 290 to 320 moves the value to 220, while one already in view moves nothing. The call to
    // _relayout below covers that second case, where the bar sends no scroll.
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
    // Same geometry as in _relayout_once, so the item stays put when a later layout finds it in
    // view. If it is out of view then, its widget is freed like any other.
    const QRect place(SIDE_MARGIN - horizontalScrollBar()->value(), _items[item].y - bar->value(),
                      std::max(viewport()->width(), _content_w) - 2 * SIDE_MARGIN, bottom - top);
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

// The 1 steps over the track's title: with tracks of two rows and one row, row 0 of track 1 is
// item 3 + 1 + 0 = 4.
std::size_t PreviewList::_item_of_row(std::size_t track, std::size_t row) const {
    return _first_item_of_track.at(track) + 1 + row;
}

// Only for row items: a title has no row index, and dereferencing it would be undefined behaviour.
// The reference leads into the caller's rows, so writing to it changes their data.
RenameRow& PreviewList::_row_of(std::size_t item) {
    return (*_rows)[_items[item].track].rows[*_items[item].row];
}

// Reuses an unbound slot or builds a new one and adds it to the pool, which grows but is not
// trimmed. The slot comes back without an item; the caller must bind it and set its geometry.
PreviewList::RowSlot& PreviewList::_free_row_slot() {
    for (RowSlot& slot : _row_slots)
        if (!slot.item) return slot;

    RowSlot slot;
    slot.view.line = new QWidget(viewport());
    auto* layout = new QHBoxLayout(slot.view.line);
    layout->setContentsMargins(0, 2, 0, 2);
    // What the last Apply or Undo did leads the row, in a column of its own so the marks line up.
    slot.view.outcome_mark = make_mark("outcome_mark", slot.view.line);
    layout->addWidget(slot.view.outcome_mark);
    slot.view.old_name = new QLabel(slot.view.line);
    slot.view.old_name->setObjectName(QStringLiteral("old_name"));
    // Clip names are outside text, and QLabel would otherwise render one that looks like markup.
    slot.view.old_name->setTextFormat(Qt::PlainText);
    slot.view.old_name->setMinimumWidth(OLD_NAME_MIN_W);
    layout->addWidget(slot.view.old_name);
    slot.view.skip = new SkipToggle(QString(), slot.view.line);
    layout->addWidget(slot.view.skip);
    slot.view.name = new ColoredNameWidget({}, slot.view.line);
    slot.view.name->set_skip_toggle(slot.view.skip);
    // Keys reach the name widget when it is only focused and its editor while a name is being
    // typed, so both are filtered.
    slot.view.name->installEventFilter(this);
    slot.view.name->editor()->installEventFilter(this);
    // As wide as the name (or the open editor), so its marks sit right beside it.
    slot.view.name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    layout->addWidget(slot.view.name);
    // The name's own marks follow it closely, where the eye is.
    slot.view.edited_mark = make_mark("edited_mark", slot.view.line);
    slot.view.edited_mark->setText(QStringLiteral("edited"));
    slot.view.edited_mark->setToolTip(QStringLiteral("The name was edited by hand."));
    slot.view.clash_mark = make_mark("clash_mark", slot.view.line);
    layout->addWidget(slot.view.edited_mark);
    layout->addWidget(slot.view.clash_mark);
    // The stretch takes the leftover width; without it the spare room would be spread among the
    // widgets and pull the marks away from the name.
    layout->addStretch(1);

    // Edits go straight into the row the widget shows at that moment.
    const std::size_t index = _row_slots.size();
    connect(slot.view.skip, &QAbstractButton::toggled, this, [this, index](bool checked) {
        const RowSlot& s = _row_slots[index];
        // Bails out when the list itself sets the toggle or the slot shows no row. Otherwise
        // filling a widget would count as the user's edit.
        if (_binding || !s.item) return;
        _row_of(*s.item).skipped = checked;
        emit rows_changed();
    });
    connect(slot.view.name, &ColoredNameWidget::edit_finished, this, [this, index] {
        const RowSlot& s = _row_slots[index];
        if (_binding || !s.item) return;
        RowSlot& bound = _row_slots[index];
        RenameRow& row = _row_of(*bound.item);
        const QString refusal = hand_edit_refusal(bound.view.name->text());
        if (!refusal.isEmpty()) {
            // Pro Tools would refuse it mid-batch: the row keeps the name it had.
            _show_name(bound);
            emit edit_refused(refusal);
            return;
        }
        // The row is updated before rows_changed goes out, so listeners read the new name. A
        // refused text returned earlier, leaving the row as it was and sending no rows_changed.
        finish_hand_edit(row, bound.view.name->text().toStdString());
        // An edit back to the builder's name shows the built, coloured name again.
        _show_name(bound);
        _show_marks(bound);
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

// Expects a free slot. The item is set only after the toggle is filled, and before _show_name and
// _show_marks, which both find their row through it.
void PreviewList::_bind(RowSlot& slot, std::size_t item) {
    const RenameRow& row = _row_of(item);
    const QString old_name = QString::fromStdString(row.clip.name);
    _binding = true;
    slot.view.old_name->setText(old_name);
    slot.view.skip->setChecked(row.skipped);
    // The toggle has no text of its own, so the clip's name tells a screen reader which row it
    // skips.
    slot.view.skip->setAccessibleName(QStringLiteral("Skip ") + old_name);
    _binding = false;
    slot.item = item;
    _show_name(slot);
    _show_marks(slot);
    slot.view.line->show();
}

// The row's name as its data has it: the builder's coloured segments, or the hand edit as one
// plain segment.
void PreviewList::_show_name(RowSlot& slot) {
    const RenameRow& row = _row_of(*slot.item);
    // _binding is a plain flag and not a counter, so these stretches must not nest. That is why
    // _bind clears it before calling here.
    _binding = true;
    if (row.edited)
        slot.view.name->set_segments({{ColoredNameWidget::EDITED_SEGMENT_ID, row.new_name}});
    else
        slot.view.name->set_segments(row.segments);
    slot.view.name->set_highlighted_element(_highlighted);
    _binding = false;
}

void PreviewList::_show_marks(RowSlot& slot) {
    const RenameRow& row = _row_of(*slot.item);
    slot.view.edited_mark->setVisible(row.edited);

    const RowClash clash = row_clash(row, _duplicate_names, _duplicate_original_names);
    QStringList clashes;
    QStringList why;
    if (clash.new_name) {
        clashes << DUPLICATE_NEW_NAME;
        why << QStringLiteral("Another clip gets this new name.");
    }
    if (clash.original_name) {
        clashes << SHARED_ORIGINAL_NAME;
        why << QStringLiteral("Another clip carries this name in Pro Tools.");
    }
    slot.view.clash_mark->setText(clashes.join(QStringLiteral(", ")));
    // A row with both clashes gets one reason per line, in the same order as the mark's text.
    slot.view.clash_mark->setToolTip(why.join(QLatin1Char('\n')));
    slot.view.clash_mark->setVisible(!clashes.isEmpty());

    // Read out as shown; the reason follows as its description.
    QLabel* outcome = slot.view.outcome_mark;
    outcome->setText(outcome_mark_text(row.outcome));
    outcome->setToolTip(row.outcome == RowOutcome::None ? QString() : outcome_tooltip(row));
    outcome->setAccessibleDescription(QString::fromStdString(row.outcome_reason));
    // Qt doesn't apply property selectors again when a property changes, so the style is
    // unpolished and polished by hand. Doing it only when the tone differs spares that work on
    // most rebinding between rows of the same tone.
    if (outcome->property("tone").toString() != QLatin1String(outcome_tone(row.outcome))) {
        outcome->setProperty("tone", QLatin1String(outcome_tone(row.outcome)));
        outcome->style()->unpolish(outcome);
        outcome->style()->polish(outcome);
    }
    // Rows without an outcome (skipped ones) keep the column's room.
    outcome->setFixedWidth(_outcome_w);
    outcome->setVisible(_outcome_w > 0);
}

PreviewList::RowSlot* PreviewList::_slot_of_widget(QObject* widget) {
    for (RowSlot& slot : _row_slots)
        if (slot.item && (widget == slot.view.name || widget == slot.view.name->editor())) return &slot;
    return nullptr;
}

bool PreviewList::eventFilter(QObject* watched, QEvent* event) {
    // Other event types leave at once, which spares a search of the pool for each paint or mouse
    // move.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::FocusIn)
        return QAbstractScrollArea::eventFilter(watched, event);
    RowSlot* slot = _slot_of_widget(watched);
    if (!slot) return QAbstractScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // Remembers the item and not the widget, because the widget may show another row later.
        // focusInEvent and keyPressEvent use it to find the way back.
        _current = slot->item;
        return QAbstractScrollArea::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool on_name = watched == slot->view.name;
    // Shift is left out on purpose of this test: Shift+Tab arrives as Key_Backtab with Shift still
    // set and has to get through.
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!plain) return QAbstractScrollArea::eventFilter(watched, event);
    switch (key->key()) {
        case Qt::Key_Tab:
            _step_focus(*slot->item, +1);
            return true;
        case Qt::Key_Backtab:
            _step_focus(*slot->item, -1);
            return true;
        case Qt::Key_Down:
            // While a name is being edited, Up, Down and Space belong to the editor; only Tab and
            // Backtab move on from there.
            if (!on_name) break;
            _step_focus(*slot->item, +1);
            return true;
        case Qt::Key_Up:
            if (!on_name) break;
            _step_focus(*slot->item, -1);
            return true;
        case Qt::Key_Space:
            if (!on_name) break;
            slot->view.skip->toggle();
            return true;
        default:
            break;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// Takes the item by value, since finishing the edit and scrolling can both rebind the slot it came
// from. An open edit is finished before the move and editing resumes on the next row.
void PreviewList::_step_focus(std::size_t item, int step) {
    RowSlot* from = nullptr;
    for (RowSlot& slot : _row_slots)
        if (slot.item == item) from = &slot;
    const bool editing = from && from->view.name->is_editing();
    if (editing) from->view.name->finish_editing();

    std::optional<std::size_t> next;
    // Titles are passed over: among title, row, title, row, a step forward from item 1 lands on 3,
    // and a step back finds only the title at 0 and leaves the list. The signed index lets the
    // backward walk end at -1 instead of wrapping round.
    for (auto k = std::ptrdiff_t(item) + step; k >= 0 && k < std::ptrdiff_t(_items.size()); k += step)
        if (_items[std::size_t(k)].row) {
            next = std::size_t(k);
            break;
        }
    if (!next) {
        _leave(step > 0);
        return;
    }
    const RowView view = show_row(_items[*next].track, *_items[*next].row);
    if (!view.name) return;
    view.name->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (editing) view.name->start_editing();
}

// Walks the window's focus chain by hand, because the next widget in it may be another pooled one
// inside this list. The chain is circular, so coming back to the list ends the search and the
// focus stays where it was.
void PreviewList::_leave(bool forward) {
    for (QWidget* w = forward ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) || w->window() != window()) continue;
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

// Tabbing into the list lands on a row's name: the one focused last when it is on screen, else
// the first (or, backwards, the last) row on screen.
void PreviewList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Other reasons must stop here: _relayout_once parts with a scrolled-away row by focusing the
    // list with OtherFocusReason, and passing that on would put the focus on a different row.
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason) return;
    const std::vector<RowView> shown = visible_rows();
    if (shown.empty()) return;
    for (const RowSlot& slot : _row_slots)
        if (slot.item && slot.item == _current) {
            slot.view.name->setFocus(event->reason());
            return;
        }
    (event->reason() == Qt::TabFocusReason ? shown.front() : shown.back()).name->setFocus(event->reason());
}

// The list itself holds the focus when the focused row scrolled away: the keys of a row bring it
// back into view.
void PreviewList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool row_key = key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter;
    // _current outlives the row's widget and is reset only by set_rows, so it is checked against
    // the items before use.
    if (!row_key || !_current || *_current >= _items.size() || !_items[*_current].row) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const RowView view = show_row(_items[*_current].track, *_items[*_current].row);
    if (!view.name) return;
    view.name->setFocus(Qt::OtherFocusReason);
    view.name->start_editing();
}

// Finishing an edit on a row that scrolled away reports it, and the checks that follow may lay
// the list out again: that pass waits for this one to end.
void PreviewList::_relayout() {
    // A nested call only leaves a request, so the pool isn't rebound under the loops of the
    // running pass. The outer call repeats until a pass ends without a new request, and its last
    // pass sees the latest ranges and widths.
    if (_laying_out) {
        _lay_out_again = true;
        return;
    }
    _laying_out = true;
    do {
        _lay_out_again = false;
        _relayout_once();
    } while (_lay_out_again);
    _laying_out = false;
}

void PreviewList::_relayout_once() {
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const int left = horizontalScrollBar()->value();
    const int width = std::max(viewport()->width(), _content_w) - 2 * SIDE_MARGIN;

    // The first item reaching into view, then every item starting above the bottom edge.
    std::size_t first = 0;
    if (!_items.empty()) {
        // Finds the first item starting below the top edge and steps back one. With tops 0, 30 and
        // 54 and the view from 40 to 54, first is 1 and end is 2: the item at 30 reaches into
        // view, the one starting exactly at the bottom edge does not.
        const auto after = std::upper_bound(_items.begin(), _items.end(), top,
                                            [](int y, const Item& item) { return y < item.y; });
        first = after == _items.begin() ? 0 : std::size_t(after - _items.begin()) - 1;
    }
    std::size_t end = first;
    while (end < _items.size() && _items[end].y < bottom) ++end;
    auto shown = [&](const std::optional<std::size_t>& item) {
        return item && *item >= first && *item < end;
    };

    // Widgets whose row left the view are freed; a hand edit open there is kept first, and the
    // keyboard focus stays with the list rather than a widget about to show another row.
    for (RowSlot& slot : _row_slots) {
        if (!slot.item || shown(slot.item)) continue;
        // Must come before the item is reset, as the edit_finished handler drops an edit from a
        // slot without an item.
        if (slot.view.name->is_editing()) slot.view.name->finish_editing();
        if (slot.view.line->isAncestorOf(focusWidget())) setFocus(Qt::OtherFocusReason);
        slot.item.reset();
        slot.view.line->hide();
    }
    for (TitleSlot& slot : _title_slots) {
        if (!slot.item || shown(slot.item)) continue;
        slot.item.reset();
        slot.label->hide();
    }

    // Freeing went first, so the slots just released are available here and the pool grows only
    // when none is left. Items still in view keep their widget, along with its focus and any open
    // edit, and are merely moved.
    for (std::size_t k = first; k < end; ++k) {
        const Item& item = _items[k];
        const QRect place(SIDE_MARGIN - left, item.y - top, width, item.row ? ROW_H : TITLE_H);
        if (!item.row) {
            auto it = std::find_if(_title_slots.begin(), _title_slots.end(),
                                   [k](const TitleSlot& s) { return s.item == k; });
            TitleSlot& slot = it != _title_slots.end() ? *it : _free_title_slot();
            // The title's text is set only when the label is bound; a label that stays in view is
            // just moved.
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
        slot->view.line->setGeometry(place);
    }
}

}  // namespace velmor
