// Chip placement, insertion points, the insertion line and drops for a naming bar.
#include "velmor/widgets/naming_bar.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cstdlib>

#include "velmor/widgets/element_colors.h"
#include "velmor/widgets/flow_layout.h"
#include "velmor/widgets/naming_chip.h"

namespace velmor {

namespace {

constexpr int MIN_BAR_HEIGHT = 38;  // pixels: one row of chips and the margins
constexpr int LINE_GAP = 2;         // pixels between the insertion line and the chip it stands by
constexpr int TICK_HALF = 4;        // pixels either side of the line for the ticks
constexpr double BAR_RADIUS = 4;    // pixels, corner radius of the bar's border

}  // namespace

// Shared by all bars of the process, in order of creation, and built on first use. The pointers
// are guarded: a destroyed bar leaves a null entry, which find_bar_with_chip has to skip.
QList<QPointer<NamingBar>>& NamingBar::_all_bars() {
    static QList<QPointer<NamingBar>> bars;
    return bars;
}

NamingBar::NamingBar(QString bar_type, QWidget* parent)
    : QFrame(parent), _bar_type(std::move(bar_type)), _layout(new FlowLayout(this, 3, 3)) {
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A starting height only; _rebuild_chips and resizeEvent replace it with the height measured
    // for the chips.
    setMinimumHeight(MIN_BAR_HEIGHT);
    // The background and border are painted by the bar itself: a style-sheet border would move
    // the chips 1 px inwards and break the bar's geometry (margins of exactly 5 px).
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(_bar_type == QLatin1String("active") ? QStringLiteral("Active naming elements")
                                                           : QStringLiteral("Inactive naming elements"));
    _layout->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    _all_bars().append(QPointer<NamingBar>(this));
}

// The oldest living bar that holds the id, or null when none does. With several windows that may
// be a bar of another window, which is why dropEvent looks in its own bar first.
NamingBar* NamingBar::find_bar_with_chip(const std::string& element_id) {
    for (const QPointer<NamingBar>& bar : _all_bars()) {
        if (!bar) continue;
        const auto& ids = bar->_chip_ids;
        if (std::find(ids.begin(), ids.end(), element_id) != ids.end()) return bar.data();
    }
    return nullptr;
}

// Layout order, which equals the order of _chip_ids because _rebuild_chips adds the chips from
// that list. An index found here is therefore valid for _chip_ids too.
QList<NamingChip*> NamingBar::chips() const {
    QList<NamingChip*> result;
    for (int i = 0; i < _layout->count(); ++i)
        if (auto* chip = qobject_cast<NamingChip*>(_layout->itemAt(i)->widget())) result.append(chip);
    return result;
}

// An index that is negative or past the end appends. An id already in the bar is left where it
// stands, and changed is not emitted.
void NamingBar::add_chip(const std::string& element_id, int index) {
    if (std::find(_chip_ids.begin(), _chip_ids.end(), element_id) != _chip_ids.end()) return;
    if (index < 0 || index >= int(_chip_ids.size()))
        _chip_ids.push_back(element_id);
    else
        _chip_ids.insert(_chip_ids.begin() + index, element_id);
    _rebuild_chips();
    emit changed();
}

void NamingBar::remove_chip(const std::string& element_id) {
    const auto it = std::find(_chip_ids.begin(), _chip_ids.end(), element_id);
    if (it == _chip_ids.end()) return;
    _chip_ids.erase(it);
    _rebuild_chips();
    emit changed();
}

// Repeated ids keep their first place: a, b, a becomes a, b. A list equal to the present one
// returns before the rebuild, so the chip widgets survive and changed stays silent.
void NamingBar::set_chip_ids(const std::vector<std::string>& element_ids) {
    std::vector<std::string> ids;
    ids.reserve(element_ids.size());
    for (const std::string& id : element_ids)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    if (ids == _chip_ids) return;
    _chip_ids = std::move(ids);
    _rebuild_chips();
    emit changed();
}

void NamingBar::set_highlighted_chip(const std::optional<std::string>& element_id) {
    for (NamingChip* chip : chips()) chip->set_highlighted(element_id && chip->element_id() == *element_id);
}

// Turns a pointer position into an index for _chip_ids and the place of the insertion line. The
// chips are grouped into rows by their geometry, the row nearest in height is chosen, and the
// pointer's x is then compared with the chip centres in that row.
NamingBar::InsertPoint NamingBar::get_insert_index(const QPoint& drop_pos) const {
    const QList<NamingChip*> all = chips();
    if (all.isEmpty()) return {0, MARGIN, MARGIN, MARGIN + NamingChip::CHIP_HEIGHT};

    struct Placed {
        int index;
        QRect rect;
    };
    std::vector<std::vector<Placed>> rows;
    for (int i = 0; i < all.size(); ++i) {
        const QRect rect = all[i]->geometry();
        // Chips belong to one row when their tops differ by less than a chip's height; the layout
        // puts the next row at least a full row height lower.
        auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<Placed>& r) {
            return std::abs(r.front().rect.top() - rect.top()) < rect.height();
        });
        if (row == rows.end())
            rows.push_back({{i, rect}});
        else
            row->push_back({i, rect});
    }

    // The row whose first chip's centre is nearest; the earlier row wins a tie.
    const std::vector<Placed>* best = &rows.front();
    for (const auto& row : rows)
        if (std::abs(row.front().rect.center().y() - drop_pos.y()) <
            std::abs(best->front().rect.center().y() - drop_pos.y()))
            best = &row;

    std::vector<Placed> row = *best;
    std::stable_sort(row.begin(), row.end(),
                     [](const Placed& a, const Placed& b) { return a.rect.left() < b.rect.left(); });
    // The first chip whose centre lies right of the pointer gets the new one before it. With 40 px
    // chips at x 5 and 48 the centres are 24 and 67, so a pointer at 50 gives index 1 and a line
    // at 46.
    for (const Placed& p : row)
        if (drop_pos.x() < p.rect.center().x())
            return {p.index, p.rect.left() - LINE_GAP, p.rect.top(), p.rect.bottom()};
    // Right of every centre: the place after this row's last chip. When more rows follow, that
    // index is in the middle of the list, yet the line stays at the end of the row under the
    // pointer.
    const Placed& last = row.back();
    return {last.index + 1, last.rect.right() + LINE_GAP, last.rect.top(), last.rect.bottom()};
}

bool NamingBar::hasHeightForWidth() const { return true; }

int NamingBar::heightForWidth(int width) const {
    // The flow rule adds the 5 px margins itself as well, so they count twice here: measured for
    // a width 10 px narrower, the result 10 px taller.
    const int inner = std::max(1, width - 2 * MARGIN);
    // One row of chips of height h measures h + 10 in the layout and h + 20 here.
    return _layout->heightForWidth(inner) + 2 * MARGIN;
}

QSize NamingBar::sizeHint() const {
    const int w = width() > 0 ? width() : DEFAULT_WIDTH;
    return QSize(w, heightForWidth(w));
}

// Makes the widgets match _chip_ids, which callers must have changed beforehand. It emits nothing
// itself; callers emit changed afterwards, so listeners already find the new chips.
void NamingBar::_rebuild_chips() {
    while (QLayoutItem* item = _layout->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so the chip is retired separately,
        // while the item still leads to it.
        if (auto* chip = qobject_cast<NamingChip*>(item->widget())) chip->retire();
        delete item;
    }
    for (const std::string& id : _chip_ids) {
        auto* chip = new NamingChip(id, this);
        connect(chip, &NamingChip::clicked, this, &NamingBar::chip_clicked);
        _layout->addWidget(chip);
    }
    const int w = width() > 1 ? width() : DEFAULT_WIDTH;
    setMinimumHeight(heightForWidth(w));
    updateGeometry();
}

void NamingBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Only the width decides how the chips wrap. Setting the minimum height below can itself
    // resize the bar, and that height-only resize ends here.
    if (event->size().width() == event->oldSize().width()) return;
    const int needed = heightForWidth(event->size().width());
    if (needed != minimumHeight()) {
        setMinimumHeight(needed);
        updateGeometry();
    }
}

void NamingBar::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
    painter.setBrush(QColor(0x25, 0x25, 0x25));
    // The half pixel puts the 1 px pen on pixel centres, so the border is sharp and lies wholly
    // inside the bar.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), BAR_RADIUS, BAR_RADIUS);
    if (!_drop) return;
    QPen pen(QColor(0xff, 0xff, 0xff), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const int x = _drop->x;
    // Chips are child widgets and paint over the bar, so the line reaches 2 px past them at both
    // ends to keep the ticks visible.
    const int top = _drop->top - 2;
    const int bottom = _drop->bottom + 2;
    painter.drawLine(x, top, x, bottom);
    painter.drawLine(x - TICK_HALF, top, x + TICK_HALF, top);
    painter.drawLine(x - TICK_HALF, bottom, x + TICK_HALF, bottom);
}

// Other text can be dragged over the bar as well; only text that is a registered element id
// counts.
bool NamingBar::is_element_drag(const QMimeData* data) {
    return data && data->hasText() && ELEMENT_DEFS().contains(data->text().toStdString());
}

void NamingBar::dragEnterEvent(QDragEnterEvent* event) {
    if (is_element_drag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void NamingBar::dragMoveEvent(QDragMoveEvent* event) {
    if (!is_element_drag(event->mimeData())) {
        event->ignore();
        return;
    }
    // Kept for paintEvent, which draws the line, and for dropEvent, so the chip lands where the
    // line stood.
    _drop = get_insert_index(event->position().toPoint());
    update();
    event->acceptProposedAction();
}

void NamingBar::dragLeaveEvent(QDragLeaveEvent* event) {
    _clear_drop();
    QFrame::dragLeaveEvent(event);
}

void NamingBar::_clear_drop() {
    _drop.reset();
    update();
}

void NamingBar::dropEvent(QDropEvent* event) {
    if (!is_element_drag(event->mimeData())) {
        _clear_drop();
        event->ignore();
        return;
    }
    const std::string id = event->mimeData()->text().toStdString();
    // Read before _clear_drop empties _drop. Without a preceding move event the index comes from
    // the drop position itself.
    int index = _drop ? _drop->index : get_insert_index(event->position().toPoint()).index;
    _clear_drop();

    // A chip already in this bar is moved within it, even when an older bar (another window's)
    // holds the same element: an id must never stand twice in one bar.
    const bool here = std::find(_chip_ids.begin(), _chip_ids.end(), id) != _chip_ids.end();
    // Null when no bar holds the id; it is then simply inserted here.
    NamingBar* source = here ? this : find_bar_with_chip(id);
    if (source == this) {
        const auto it = std::find(_chip_ids.begin(), _chip_ids.end(), id);
        const int current = int(it - _chip_ids.begin());
        _chip_ids.erase(it);
        // The index was measured with the chip still in place, and erasing it shifts later chips
        // down by one. Moving a behind b in a, b, c gives index 2, lowered to 1, and the result b,
        // a, c.
        if (index > current) index = std::max(0, index - 1);
        index = std::min(index, int(_chip_ids.size()));
        _chip_ids.insert(_chip_ids.begin() + index, id);
        _rebuild_chips();
    } else {
        if (source) {
            // The id leaves the other bar before it enters this one, so a slot called directly by
            // the source's changed signal finds it in neither of the two.
            std::erase(source->_chip_ids, id);
            source->_rebuild_chips();
            source->updateGeometry();
            emit source->changed();
        }
        if (index < 0 || index >= int(_chip_ids.size()))
            _chip_ids.push_back(id);
        else
            _chip_ids.insert(_chip_ids.begin() + index, id);
        _rebuild_chips();
    }
    updateGeometry();
    // Reports a move whatever action was proposed; acceptProposedAction would set the proposed one
    // again.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit changed();
}

}  // namespace velmor
