// Rendering of a name's segments as rich text, and the hand editor.
#include "velmor/widgets/colored_name_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStringList>
#include <algorithm>

#include "velmor/widgets/element_colors.h"

namespace velmor {

namespace {

constexpr int ROW_HEIGHT = 22;  // pixels, display and editor alike
// The editor opens at least this wide, and wider than the name it edits, so a row that does not
// stretch still leaves room to type (pixels).
constexpr int EDITOR_MIN_W = 240;
constexpr int EDITOR_ROOM_W = 40;
// Text colour of a skipped name: dimmed, still legible on the preview's #1e1e1e.
constexpr char SKIPPED_TEXT_COLOUR[] = "#8a8a8a";
const QColor FOCUS_FRAME_COLOUR(0x56, 0x9c, 0xd6);

const char* const SEPARATOR_SPAN = "<span style=\"color:#555;font-size:11px;\">_</span>";

}  // namespace

namespace {

QString full_name_of(const std::vector<Segment>& segments) {
    QStringList values;
    for (const Segment& s : segments)
        if (!s.value.empty()) values << QString::fromStdString(s.value);
    return values.join(QLatin1Char('_'));
}

}  // namespace

ColoredNameWidget::ColoredNameWidget(std::vector<Segment> segments, QWidget* parent)
    : QWidget(parent),
      _segments(std::move(segments)),
      _display(new QLabel(this)),
      _editor(new QLineEdit(this)) {
    _full_name = full_name_of(_segments);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Reachable from the keyboard: F2 or Return opens the editor (keyPressEvent).
    setFocusPolicy(Qt::StrongFocus);
    _display->setTextFormat(Qt::RichText);
    _display->setFixedHeight(ROW_HEIGHT);
    _display->setCursor(Qt::IBeamCursor);
    _display->setToolTip(QStringLiteral("Double-click to edit"));
    // Named by the name it shows; the description says what that is.
    _display->setAccessibleDescription(QStringLiteral("Clip name"));
    _display->installEventFilter(this);
    layout->addWidget(_display);

    _editor->setFixedHeight(ROW_HEIGHT);
    _editor->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #2d2d2d; color: #d4d4d4; border: 1px solid #569cd6; border-radius: 2px; "
        "padding: 1px 3px; font-size: 11px; }"));
    _editor->setAccessibleName(QStringLiteral("Clip name"));
    _editor->hide();
    _editor->installEventFilter(this);
    layout->addWidget(_editor);
    connect(_editor, &QLineEdit::editingFinished, this, &ColoredNameWidget::_finish_edit);

    _render();
}

ColoredNameWidget::~ColoredNameWidget() {
    // The preview throws rows away while one may be open in the editor; the editor's last
    // focus-loss report must not reach this half-destroyed widget.
    disconnect(_editor, nullptr, this, nullptr);
    qApp->removeEventFilter(this);
}

void ColoredNameWidget::set_segments(std::vector<Segment> segments) {
    if (_editing) {
        _editing = false;
        _close_editor();
    }
    _segments = std::move(segments);
    _full_name = full_name_of(_segments);
    _hand_edited = _segments.size() == 1 && _segments.front().element_id == EDITED_SEGMENT_ID;
    _render();
}

void ColoredNameWidget::start_editing() { _start_edit(); }

void ColoredNameWidget::finish_editing() { _finish_edit(); }

void ColoredNameWidget::cancel_editing() {
    if (!_editing) return;
    _editing = false;
    _close_editor();
}

void ColoredNameWidget::set_highlighted_element(const std::optional<std::string>& element_id) {
    _highlighted = element_id;
    _render();
}

void ColoredNameWidget::set_skip_toggle(QAbstractButton* toggle) {
    if (_skip_toggle) disconnect(_skip_toggle, nullptr, this, nullptr);
    _skip_toggle = toggle;
    if (toggle) connect(toggle, &QAbstractButton::toggled, this, &ColoredNameWidget::_render);
    _render();
}

QAbstractButton* ColoredNameWidget::skip_toggle() const { return _skip_toggle.data(); }

bool ColoredNameWidget::skipped() const { return _skip_toggle && _skip_toggle->isChecked(); }

QString ColoredNameWidget::text() const { return _editing ? _editor->text() : _full_name; }

bool ColoredNameWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _display && event->type() == QEvent::MouseButtonDblClick) {
        _start_edit();
        return true;
    }
    if (watched == _editor && _editing) {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool ours = key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
            if (ours && event->type() == QEvent::ShortcutOverride) {
                event->accept();  // the editor's keys, not a window's shortcut
                return true;
            }
            // Handled here so the key does not travel on to this widget and open the editor again.
            if (key == Qt::Key_Escape) {
                cancel_editing();
                return true;
            }
            if (ours) {
                _finish_edit();
                return true;
            }
        }
    }
    // While the editor is open, a press anywhere else ends the edit as Return does.
    if (_editing && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* pressed = static_cast<QWidget*>(watched);
        if (pressed != _editor && !_editor->isAncestorOf(pressed)) _finish_edit();
    }
    return QWidget::eventFilter(watched, event);
}

void ColoredNameWidget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (!_editing && (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        _start_edit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ColoredNameWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ColoredNameWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// The row that has the keyboard focus is framed, as the editor is.
void ColoredNameWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!hasFocus() || _editing) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(FOCUS_FRAME_COLOUR, 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

void ColoredNameWidget::_render() {
    const bool is_skipped = skipped();
    const QString text_colour =
        is_skipped ? QString::fromLatin1(SKIPPED_TEXT_COLOUR) : QStringLiteral("#ffffff");
    QString html;
    for (const Segment& s : _segments) {
        if (s.value.empty()) continue;
        double alpha = ALPHA_NORMAL;
        if (_highlighted && !_hand_edited)
            alpha = s.element_id == *_highlighted ? ALPHA_HIGHLIGHTED : ALPHA_DIMMED;
        // Values are user text: "<" or "&" in a project name must show as typed, not as markup.
        html += QStringLiteral(
                    "<span style=\"background-color:%1;color:%3;padding:1px 3px;border-radius:2px;"
                    "font-size:11px;\">%2</span>")
                    .arg(element_rgba(s.element_id, alpha), QString::fromStdString(s.value).toHtmlEscaped(),
                         text_colour);
        html += QLatin1String(SEPARATOR_SPAN);
    }
    if (html.endsWith(QLatin1String(SEPARATOR_SPAN))) html.chop(int(qstrlen(SEPARATOR_SPAN)));
    if (_hand_edited && !html.isEmpty()) html = QStringLiteral("<i>") + html + QStringLiteral("</i>");
    if (is_skipped && !html.isEmpty()) html = QStringLiteral("<s>") + html + QStringLiteral("</s>");
    _display->setText(html);

    // Read out as the name, then what it is and how it stands.
    QString description = QStringLiteral("Clip name");
    if (_hand_edited) description += QStringLiteral(", edited");
    if (is_skipped) description += QStringLiteral(", skipped");
    _display->setAccessibleDescription(description);
    setAccessibleName(_full_name);
    setAccessibleDescription(description);
}

void ColoredNameWidget::_start_edit() {
    if (_editing) return;
    _editor->setText(_full_name);
    _editor->setMinimumWidth(std::max(EDITOR_MIN_W, _display->sizeHint().width() + EDITOR_ROOM_W));
    _display->hide();
    _editor->show();
    _editor->setFocus();
    _editor->selectAll();
    _editing = true;
    qApp->installEventFilter(this);  // a press elsewhere ends the edit
    update();
}

void ColoredNameWidget::_close_editor() {
    qApp->removeEventFilter(this);
    const bool had_focus = _editor->hasFocus();
    // The focus is moved before the editor hides, or it would jump to the window's next widget.
    if (had_focus) setFocus(Qt::OtherFocusReason);
    _editor->hide();
    _display->show();
    update();
}

void ColoredNameWidget::_finish_edit() {
    // The line edit also reports the focus loss that hiding it causes; only the first report counts.
    if (!_editing) return;
    _editing = false;
    _full_name = _editor->text();
    _close_editor();
    _segments = {Segment{EDITED_SEGMENT_ID, _full_name.toStdString()}};
    _highlighted.reset();
    _hand_edited = true;
    _render();
    emit edit_finished();
}

}  // namespace velmor
