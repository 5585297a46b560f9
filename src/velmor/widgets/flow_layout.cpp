// The flow rule: items in rows from the left margin, a new row when an item would pass the
// right margin, rows as tall as their tallest item.
#include "velmor/widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace velmor {

namespace {

// An item's size hint as its widget asks for it. A chip that has not been shown yet counts at
// its real size (the toolkit would report a hidden widget as empty), so a bar can measure its
// height before it is on screen.
QSize item_size(const QLayoutItem* item) {
    if (const QWidget* w = item->widget())
        return w->sizeHint()
            .expandedTo(w->minimumSizeHint())
            .boundedTo(w->maximumSize())
            .expandedTo(w->minimumSize());
    return item->sizeHint();
}

QSize item_minimum(const QLayoutItem* item) {
    if (const QWidget* w = item->widget()) {
        const QSize min = w->minimumSize();
        const QSize hint = w->minimumSizeHint();
        return QSize(min.width() > 0 ? min.width() : hint.width(),
                     min.height() > 0 ? min.height() : hint.height())
            .boundedTo(w->maximumSize())
            .expandedTo(QSize(0, 0));
    }
    return item->minimumSize();
}

}  // namespace

FlowLayout::FlowLayout(QWidget* parent, int h_spacing, int v_spacing)
    : QLayout(parent), _h_spacing(h_spacing), _v_spacing(v_spacing) {}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

int FlowLayout::count() const { return int(_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return _do_layout(QRect(0, 0, width, 0), true); }

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _do_layout(rect, false);
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items) size = size.expandedTo(item_minimum(item));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::_do_layout(const QRect& rect, bool dry_run) const {
    const QMargins m = contentsMargins();
    const int left = rect.left() + m.left();
    const int right = rect.right() - m.right();  // rect.right() is the last pixel column inside
    int x = left;
    int y = rect.top() + m.top();
    int line_height = 0;
    for (QLayoutItem* item : _items) {
        const QSize size = item_size(item);
        int next_x = x + size.width() + _h_spacing;
        // The first item of a line stays on it even when it is wider than the line.
        if (next_x - _h_spacing > right && line_height > 0) {
            x = left;
            y = y + line_height + _v_spacing;
            next_x = x + size.width() + _h_spacing;
            line_height = 0;
        }
        if (!dry_run) item->setGeometry(QRect(QPoint(x, y), size));
        x = next_x;
        line_height = std::max(line_height, size.height());
    }
    return y + line_height - rect.top() + m.bottom();
}

}  // namespace velmor
