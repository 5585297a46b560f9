// The naming-convention group: captions, both bars, the sample line and the default order.
#include "velmor/widgets/naming_convention_builder.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "velmor/naming/element_defs.h"
#include "velmor/widgets/naming_bar.h"

namespace velmor {

namespace {

// The sample's blue (#569cd6) greyed and darkened: a default reads as a stand-in beside typed
// values, yet keeps a contrast of about 3.5:1 on the dark window.
const QString DIMMED_SAMPLE_COLOR = QStringLiteral("#6b8096");

}  // namespace

std::vector<std::string>& NamingConventionBuilder::ALL_ELEMENTS() {
    static std::vector<std::string> ids(BUILTIN_ELEMENT_IDS.begin(), BUILTIN_ELEMENT_IDS.end());
    return ids;
}

NamingConventionBuilder::NamingConventionBuilder(QWidget* parent)
    : QGroupBox(QStringLiteral("Naming Convention"), parent) {
    _setup_ui();
    _populate_default();
}

void NamingConventionBuilder::_setup_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(8, 8, 8, 8);

    auto* active_caption = new QLabel(QStringLiteral("Active — drag to reorder:"), this);
    active_caption->setStyleSheet(QStringLiteral("color: #4caf50; font-size: 11px;"));
    layout->addWidget(active_caption);
    _active_bar = new NamingBar(QStringLiteral("active"), this);
    layout->addWidget(_active_bar);

    auto* inactive_caption = new QLabel(QStringLiteral("Inactive — drag here to disable:"), this);
    inactive_caption->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
    layout->addWidget(inactive_caption);
    _inactive_bar = new NamingBar(QStringLiteral("inactive"), this);
    layout->addWidget(_inactive_bar);

    _sample = new QLabel(this);
    _sample->setTextFormat(Qt::PlainText);
    _sample->setStyleSheet(QStringLiteral("color: #569cd6; font-size: 11px; font-style: italic;"));
    _sample->setWordWrap(true);
    layout->addWidget(_sample);

    for (NamingBar* bar : {_active_bar, _inactive_bar}) {
        connect(bar, &NamingBar::changed, this, &NamingConventionBuilder::changed);
        connect(bar, &NamingBar::chip_clicked, this, &NamingConventionBuilder::chip_clicked);
    }
}

void NamingConventionBuilder::_populate_default() {
    // Adding emits changed per chip; nobody is connected yet, so only the one below matters.
    for (const std::string& id : ALL_ELEMENTS()) _active_bar->add_chip(id);
    emit changed();
}

std::vector<std::string> NamingConventionBuilder::get_active_elements() const {
    return _active_bar->chip_ids();
}

bool NamingConventionBuilder::is_active(const std::string& element_id) const {
    const auto& ids = _active_bar->chip_ids();
    return std::find(ids.begin(), ids.end(), element_id) != ids.end();
}

void NamingConventionBuilder::update_preview(const QString& sample_name) {
    _sample->setTextFormat(Qt::PlainText);
    _sample->setText(QStringLiteral("Preview: ") + sample_name);
    _sample->setToolTip(QString());
    _sample->setAccessibleDescription(QString());
}

void NamingConventionBuilder::update_preview(const std::vector<Segment>& segments,
                                             const std::vector<DefaultedInput>& defaults) {
    QStringList parts;
    for (const Segment& segment : segments) parts << QString::fromStdString(segment.value);
    if (defaults.empty()) {
        update_preview(parts.join(u'_'));
        return;
    }
    const auto is_default = [&defaults](const std::string& id) {
        return std::any_of(defaults.begin(), defaults.end(),
                           [&id](const DefaultedInput& d) { return d.element_id == id; });
    };
    // Blanks typed into an input stay visible (pre-wrap), as in the plain sample.
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap;\">Preview: ");
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) html += u'_';
        const QString text = parts[qsizetype(i)].toHtmlEscaped();
        html += is_default(segments[i].element_id)
                    ? QStringLiteral("<span style=\"color: %1;\">%2</span>").arg(DIMMED_SAMPLE_COLOR, text)
                    : text;
    }
    html += QStringLiteral("</span>");
    // Which inputs to fill: in the tool tip and, for a screen reader, the description read after
    // the sample. Not as a line of its own: a wrapped label's minimum height would grow with it
    // and hold the window taller than its height rule.
    QStringList hints;
    for (const DefaultedInput& d : defaults) hints << default_hint(d);
    _sample->setTextFormat(Qt::RichText);
    _sample->setText(html);
    _sample->setToolTip(hints.join(u'\n'));
    _sample->setAccessibleDescription(hints.join(u'\n'));
}

void NamingConventionBuilder::set_highlighted_chip(const std::optional<std::string>& element_id) {
    _active_bar->set_highlighted_chip(element_id);
    _inactive_bar->set_highlighted_chip(element_id);
}

}  // namespace velmor
