// Rendering of a name's segments as rich text, and the hand editor.
#include "velmor/widgets/colored_name_widget.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include "velmor/widgets/element_colors.h"

namespace velmor {

namespace {

// A hand-edited name is shown as this one segment; it is no element id, so it never lights up.
constexpr char EDITED_SEGMENT_ID[] = "custom";
constexpr int ROW_HEIGHT = 22;  // pixels, display and editor alike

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
    layout->addWidget(_editor);
    connect(_editor, &QLineEdit::editingFinished, this, &ColoredNameWidget::_finish_edit);

    _render();
}

ColoredNameWidget::~ColoredNameWidget() {
    // The preview throws rows away while one may be open in the editor; the editor's last
    // focus-loss report must not reach this half-destroyed widget.
    disconnect(_editor, nullptr, this, nullptr);
}

void ColoredNameWidget::set_segments(std::vector<Segment> segments) {
    if (_editing) {
        _editing = false;
        _editor->hide();
        _display->show();
    }
    _segments = std::move(segments);
    _full_name = full_name_of(_segments);
    _hand_edited = _segments.size() == 1 && _segments.front().element_id == EDITED_SEGMENT_ID;
    _render();
}

void ColoredNameWidget::finish_editing() { _finish_edit(); }

void ColoredNameWidget::set_highlighted_element(const std::optional<std::string>& element_id) {
    _highlighted = element_id;
    _render();
}

void ColoredNameWidget::set_skip_toggle(QAbstractButton* toggle) { _skip_toggle = toggle; }

QAbstractButton* ColoredNameWidget::skip_toggle() const { return _skip_toggle.data(); }

bool ColoredNameWidget::skipped() const { return _skip_toggle && _skip_toggle->isChecked(); }

QString ColoredNameWidget::text() const { return _editing ? _editor->text() : _full_name; }

bool ColoredNameWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _display && event->type() == QEvent::MouseButtonDblClick) {
        _start_edit();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ColoredNameWidget::_render() {
    QString html;
    for (const Segment& s : _segments) {
        if (s.value.empty()) continue;
        double alpha = ALPHA_NORMAL;
        if (_highlighted && !_hand_edited)
            alpha = s.element_id == *_highlighted ? ALPHA_HIGHLIGHTED : ALPHA_DIMMED;
        // Values are user text: "<" or "&" in a project name must show as typed, not as markup.
        html += QStringLiteral(
                    "<span style=\"background-color:%1;color:#ffffff;padding:1px 3px;border-radius:2px;"
                    "font-size:11px;\">%2</span>")
                    .arg(element_rgba(s.element_id, alpha), QString::fromStdString(s.value).toHtmlEscaped());
        html += QLatin1String(SEPARATOR_SPAN);
    }
    if (html.endsWith(QLatin1String(SEPARATOR_SPAN))) html.chop(int(qstrlen(SEPARATOR_SPAN)));
    _display->setText(html);
}

void ColoredNameWidget::_start_edit() {
    if (_editing) return;
    _editor->setText(_full_name);
    _display->hide();
    _editor->show();
    _editor->setFocus();
    _editor->selectAll();
    _editing = true;
}

void ColoredNameWidget::_finish_edit() {
    // The line edit also reports the focus loss that hiding it causes; only the first report counts.
    if (!_editing) return;
    _editing = false;
    _full_name = _editor->text();
    _editor->hide();
    _display->show();
    _segments = {Segment{EDITED_SEGMENT_ID, _full_name.toStdString()}};
    _highlighted.reset();
    _hand_edited = true;
    _render();
    emit edit_finished();
}

}  // namespace velmor
