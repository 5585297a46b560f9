// A chip's looks, its size from its label, and the click/drag distinction.
#include "velmor/widgets/naming_chip.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <algorithm>

#include "velmor/widgets/element_colors.h"

namespace velmor {

namespace {

const char TRACK_TOOLTIP[] =
    "Track — pulled directly from the Pro Tools track name.\n"
    "Used to define the channel layout (e.g. '5.1 Surround', 'Stereo').\n"
    "To change this value, rename the track in Pro Tools.";

}  // namespace

NamingChip::NamingChip(std::string element_id, QWidget* parent)
    : QFrame(parent), _element_id(std::move(element_id)) {
    const ElementDef* def = ELEMENT_DEFS().find(_element_id);
    const QString label = def ? QString::fromStdString(def->label) : QString::fromStdString(_element_id);
    const QString color = element_color(_element_id);

    // The object name scopes the look to the chip itself, not to its label.
    setObjectName(QStringLiteral("NamingChip"));
    _normal_style =
        QStringLiteral("#NamingChip { background-color: %1; border-radius: 3px; border: none; }").arg(color);
    _highlighted_style =
        QStringLiteral("#NamingChip { background-color: %1; border-radius: 3px; border: 2px solid #ffffff; }")
            .arg(color);
    setStyleSheet(_normal_style);
    setFixedHeight(CHIP_HEIGHT);
    setCursor(Qt::OpenHandCursor);
    setAccessibleName(label);
    if (_element_id == "track") setToolTip(QString::fromUtf8(TRACK_TOOLTIP));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    auto* text = new QLabel(label, this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(
        QStringLiteral("QLabel { color: #ffffff; font-size: 11px; font-weight: bold; background: "
                       "transparent; border: none; }"));
    // Presses on the label belong to the chip, so the whole chip can be clicked and dragged.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(text, 0, Qt::AlignCenter);
    // The width rule leaves room for 10 px text. A label of wide capitals ("OV/DUB") at 11 px
    // takes some of the side margins first, and only a label wider still widens its chip.
    text->ensurePolished();
    const int rule_w = width_for_label(label);
    const int text_w = text->sizeHint().width();
    const int side = std::clamp((rule_w - text_w) / 2, 0, 6);
    layout->setContentsMargins(side, 2, side, 2);
    setFixedWidth(std::max(rule_w, text_w + 2 * side));
}

int NamingChip::width_for_label(const QString& label) {
    const int characters = int(label.toUcs4().size());
    return std::max(characters * 7 + 16, 50);
}

void NamingChip::set_highlighted(bool on) {
    _highlighted = on;
    setStyleSheet(on ? _highlighted_style : _normal_style);
}

void NamingChip::retire() {
    hide();
    if (_dragging)
        _retired = true;
    else
        deleteLater();
}

void NamingChip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _drag_start = event->position().toPoint();
    _dragging = false;
}

void NamingChip::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !_drag_start || _dragging) return;
    if ((event->position().toPoint() - *_drag_start).manhattanLength() < DRAG_DISTANCE) return;

    _dragging = true;
    QPixmap image(size());
    image.fill(Qt::transparent);
    render(&image);
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(_element_id));
    drag->setMimeData(data);
    drag->setPixmap(image);
    drag->setHotSpot(*_drag_start);

    const QPointer<NamingChip> self(this);
    run_drag(drag);
    if (!self) return;
    _dragging = false;
    _drag_start.reset();
    if (_retired) deleteLater();
}

Qt::DropAction NamingChip::run_drag(QDrag* drag) { return drag->exec(Qt::MoveAction); }

void NamingChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const bool was_press = _drag_start.has_value() && !_dragging;
    _drag_start.reset();
    if (was_press) emit clicked(QString::fromStdString(_element_id));
}

}  // namespace velmor
