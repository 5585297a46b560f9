// The analysis options window.
#include "velmor/report/analysis_options_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "velmor/loudness/delivery_specs_file.h"
#include "velmor/loudness/delivery_standards.h"
#include "velmor/widgets/button_look.h"
#include "velmor/widgets/fit_to_screen.h"

namespace velmor {

namespace {

// Builds the modal window that asks for the standards and the parallel clip count, and turns its
// widgets into an options record. Construction loads the custom specs, creates the widgets, then
// lays the saved choices over them. The shared state is standard_boxes, pairs of key and box: the
// two methods that add standards fill it, _load sets the ticks and get_opts reads them back. The
// buttons only close the dialog with a result, so storing the record is a separate call to
// save_opts.
QLabel* section_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(
        QStringLiteral("color: #888; font-size: 11px; letter-spacing: 0.5px; margin-top: 6px;"));
    return label;
}

// The box itself is the application's one check-box look.
const QString CHECKBOX_STYLE = QStringLiteral("QCheckBox { color: #d4d4d4; font-size: 12px; spacing: 6px; }");

// Beyond this many custom specs their list scrolls, so the window still fits a small screen.
constexpr int CUSTOM_ROWS_SHOWN = 8;

QCheckBox* standard_box(const DeliveryStandard& standard, QWidget* parent) {
    const QString label = QString::fromStdString(standard.label);
    // A user's label is shown as written: "&" is no keyboard shortcut marker there.
    auto* box =
        new QCheckBox(standard.custom ? QString(label).replace('&', QStringLiteral("&&")) : label, parent);
    // The accessible name takes the label before "&" is doubled, so the doubling stays a matter of
    // display.
    box->setAccessibleName(label);
    box->setStyleSheet(CHECKBOX_STYLE);
    // Ticked from the start, so a first use with no saved record has each standard selected; _load
    // changes this when there is a record.
    box->setChecked(true);
    if (standard.custom)
        box->setToolTip(QString::fromStdString(standard.code + ": " + standard_limits_text(standard.spec)));
    return box;
}

}  // namespace

// A processor count of zero or less becomes 4, the same fallback processor_count() uses.
AnalysisOptionsDialog::AnalysisOptionsDialog(QWidget* parent, int processors)
    : QDialog(parent), processors_(processors > 0 ? processors : 4) {
    // The order is fixed: _build_ui takes its rows and the refusal text from what is loaded here,
    // and _load sets boxes and a spin box that exist only after _build_ui.
    load_custom_standards();
    _build_ui();
    _load();
}

void AnalysisOptionsDialog::_build_ui() {
    setWindowTitle(QStringLiteral("Analysis Options"));
    fit_to_screen(this);
    setModal(true);
    // The height computed at the end of this method depends on this width, because wrapped labels
    // need more lines in a narrower window.
    setFixedWidth(380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("Loudness Analysis Options"), this);
    title->setStyleSheet(QStringLiteral("color: #d4d4d4; font-size: 14px; font-weight: bold;"));
    layout->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Select which compliance standards to check."), this);
    subtitle->setStyleSheet(QStringLiteral("color: #999; font-size: 11px;"));
    layout->addWidget(subtitle);
    layout->addSpacing(6);

    _add_standards(layout);

    auto* separator = new QFrame(this);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background: #3a3a3a; margin: 0px;"));
    layout->addSpacing(4);
    layout->addWidget(separator);
    layout->addSpacing(4);

    _add_workers_row(layout);
    _add_buttons(layout);
    // A window taller than two thirds of the screen opens at its minimum height, which does not
    // count the lines of the wrapped texts at the fixed width; they would overlap the list.
    if (layout->hasHeightForWidth()) setMinimumHeight(layout->totalHeightForWidth(width()));
}

// The built-in standards' boxes, the custom specs and the note on what they measure.
void AnalysisOptionsDialog::_add_standards(QVBoxLayout* layout) {
    layout->addWidget(section_label(QStringLiteral("STANDARDS & REFERENCE PROFILES"), this));
    // This vector must stay alive through the _add_custom_specs call, which collects pointers to
    // its elements.
    const std::vector<DeliveryStandard> standards = delivery_standards();
    for (const DeliveryStandard& standard : standards) {
        // Custom specs get a section of their own, added after this loop, so the built-ins come
        // first in standard_boxes as well as on screen.
        if (standard.custom) continue;
        standard_boxes.emplace_back(standard.key, standard_box(standard, this));
        layout->addWidget(standard_boxes.back().second);
    }
    _add_custom_specs(layout, standards);

    auto* note =
        new QLabel(QStringLiteral("     Measurements are chosen automatically based on selected standards.\n"
                                  "     (Netflix / Amazon → Dialog-gated LUFS, Cinema Trailer → Leq(m))"),
                   this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #999; font-size: 11px;"));
    // Wide enough for each indented line whole: a wrapped line would lose its indent.
    note->ensurePolished();
    // The label was polished first so that its metrics use the font from the style sheet. The text
    // is split at its line break, and the wider line sets the minimum width.
    int note_w = 0;
    for (const QString& line : note->text().split('\n'))
        note_w = std::max(note_w, note->fontMetrics().horizontalAdvance(line));
    note->setMinimumWidth(note_w + 2);
    layout->addWidget(note);
}

// How many clips are measured at once.
void AnalysisOptionsDialog::_add_workers_row(QVBoxLayout* layout) {
    layout->addWidget(section_label(QStringLiteral("PERFORMANCE"), this));
    auto* workers_row = new QHBoxLayout();
    workers_row->setContentsMargins(0, 0, 0, 0);
    auto* workers_label = new QLabel(QStringLiteral("Analyse clips in parallel:"), this);
    workers_label->setStyleSheet(QStringLiteral("color: #d4d4d4; font-size: 12px;"));
    workers_spin = new QSpinBox(this);
    // The range goes in before the value, since a spin box clamps a value to its current range.
    // The count _load sets later is capped by the same limit, so it fits too.
    workers_spin->setRange(1, max_workers_limit(processors_));
    workers_spin->setValue(default_max_workers(processors_));
    workers_spin->setAccessibleName(workers_label->text());
    workers_spin->setMinimumWidth(48);
    workers_spin->setStyleSheet(
        QStringLiteral("QSpinBox { background: #252525; color: #d4d4d4; border: 1px solid #3a3a3a;"
                       " border-radius: 4px; padding: 3px 8px; font-size: 12px; min-width: 48px; }"));
    workers_label->setBuddy(workers_spin);
    workers_row->addWidget(workers_label);
    workers_row->addWidget(workers_spin);
    workers_row->addStretch();
    layout->addLayout(workers_row);
    layout->addSpacing(8);
}

void AnalysisOptionsDialog::_add_buttons(QVBoxLayout* layout) {
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancel_btn = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_btn->setAccessibleName(cancel_btn->text());
    // An auto-default button takes over the Enter key while it has focus. With that turned off,
    // Enter on Cancel still goes to the default button, Run Analysis.
    cancel_btn->setAutoDefault(false);
    cancel_btn->setStyleSheet(with_disabled_look(
        QStringLiteral("QPushButton { background: #333; color: #ccc; border: none; border-radius: 4px;"
                       " padding: 6px 18px; font-size: 12px; } QPushButton:hover { background: #444; }")));
    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    run_btn = new QPushButton(QStringLiteral("Run Analysis"), this);
    run_btn->setAccessibleName(run_btn->text());
    run_btn->setDefault(true);
    run_btn->setStyleSheet(with_disabled_look(
        QStringLiteral("QPushButton { background: #2a6a9a; color: white; font-weight: bold; border: none;"
                       " border-radius: 4px; padding: 6px 18px; font-size: 12px; }"
                       " QPushButton:hover { background: #3a8aba; }")));
    // Accepting saves nothing. The widgets keep their state after the window closes, so get_opts
    // can still be called on the dialog.
    connect(run_btn, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel_btn);
    buttons->addWidget(run_btn);
    layout->addLayout(buttons);
}

void AnalysisOptionsDialog::_add_custom_specs(QVBoxLayout* layout,
                                              const std::vector<DeliveryStandard>& standards) {
    const std::string refusal = custom_standards_refusal();
    std::vector<const DeliveryStandard*> custom;
    for (const DeliveryStandard& standard : standards)
        if (standard.custom) custom.push_back(&standard);
    // With nothing to list and no refusal, not even the section heading is added.
    if (custom.empty() && refusal.empty()) return;

    layout->addWidget(section_label(QStringLiteral("CUSTOM SPECS (delivery_specs.json)"), this));
    if (!custom.empty()) {
        // The rows sit in a container of their own, so the same widget can go straight into the
        // window or into a scroll area.
        auto* list = new QWidget(this);
        auto* list_layout = new QVBoxLayout(list);
        list_layout->setContentsMargins(0, 0, 0, 0);
        // The window's own spacing is reused so that custom rows stand as far apart as the
        // built-in ones.
        list_layout->setSpacing(layout->spacing());
        for (const DeliveryStandard* standard : custom) {
            // Custom boxes join the same vector as the built-ins, so _load and get_opts handle
            // both kinds alike.
            standard_boxes.emplace_back(standard->key, standard_box(*standard, list));
            list_layout->addWidget(standard_boxes.back().second);
        }
        if (int(custom.size()) <= CUSTOM_ROWS_SHOWN) {
            layout->addWidget(list);
        } else {
            auto* scroll = new QScrollArea(this);
            scroll->setObjectName(QStringLiteral("custom_specs_scroll"));
            scroll->setAccessibleName(QStringLiteral("Custom specs"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The list follows the width of the viewport. With the horizontal bar switched off,
            // there would be no bar to reach anything laid out wider.
            scroll->setWidgetResizable(true);
            scroll->setStyleSheet(
                QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
            // The scroll area takes ownership of the list here, replacing the dialog as its
            // parent.
            scroll->setWidget(list);
            // The rows' height as laid out, with the font their style sheet sets.
            list->ensurePolished();
            const int spacing = list_layout->spacing();
            // n rows have only n - 1 gaps, so one spacing is added before dividing. Ten rows of 18
            // pixels with a spacing of 8 are 252 high; (252 + 8) / 10 gives a pitch of 26. Eight
            // rows then take 8 * 26 - 8 = 200, without the gap after the last one.
            const int pitch = (list_layout->sizeHint().height() + spacing) / int(custom.size());
            scroll->setFixedHeight(CUSTOM_ROWS_SHOWN * pitch - spacing);
            layout->addWidget(scroll);
        }
    }
    if (refusal.empty()) return;
    // Shown as it was logged, so the user can find the standard and field to fix.
    auto* message =
        new QLabel(QString::fromStdString(refusal) +
                       QStringLiteral(". No custom standard is used until the file is fixed; it is read "
                                      "again each time this window opens."),
                   this);
    message->setObjectName(QStringLiteral("custom_specs_refusal"));
    // Plain text keeps characters such as "<" in the refusal from being taken as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setStyleSheet(QStringLiteral("color: #e0a040; font-size: 11px;"));
    layout->addWidget(message);
}

void AnalysisOptionsDialog::_load() {
    const std::optional<Json> saved = read_analysis_opts();
    // Without a saved record the state from _build_ui stands: all boxes ticked and the default
    // clip count.
    if (!saved) return;
    const AnalysisChoices choices = load_analysis_choices(saved, processors_);
    // Each box is set either way, so a standard missing from the choices loses the tick it was
    // created with.
    for (auto& [key, box] : standard_boxes)
        box->setChecked(std::find(choices.ticked.begin(), choices.ticked.end(), key) != choices.ticked.end());
    workers_spin->setValue(choices.max_workers);
}

// Only the ticked keys and the count come from the widgets. make_analysis_opts puts the keys in
// table order and derives which optional measurements to run.
Json AnalysisOptionsDialog::get_opts() const {
    std::vector<std::string> enabled;
    for (const auto& [key, box] : standard_boxes)
        if (box->isChecked()) enabled.push_back(key);
    return make_analysis_opts(enabled, workers_spin->value());
}

// Takes a finished record and touches no widget, so it can be called without a dialog.
void AnalysisOptionsDialog::save_opts(const Json& opts) {
    try {
        write_analysis_opts(opts);
    } catch (const std::exception&) {
        // Not remembering the choices must not stop the analysis the user asked for.
    }
}

}  // namespace velmor
