// The naming settings groups of the main window ("Project Info", "Date", "Clip Type",
// "Language", "Technical"): their inputs, the highlight registry that ties each input to its
// element, the enabling that follows the active chips, and the date picker.
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "velmor/main_window.h"
#include "velmor/naming/element_defs.h"
#include "velmor/naming/input_defaults.h"
#include "velmor/naming/naming_model.h"
#include "velmor/naming/panels/custom_fields_section.h"
#include "velmor/naming/panels/preview_panel.h"
#include "velmor/widgets/auto_width_combo_box.h"
#include "velmor/widgets/element_colors.h"
#include "velmor/widgets/fit_to_screen.h"
#include "velmor/widgets/naming_convention_builder.h"

namespace velmor {

namespace {

// Alpha of an element's tint while it is highlighted.
constexpr double HIGHLIGHT_ALPHA = 0.8;

// The fixed look of "Project Info" and "Technical", which are never tinted.
const char* const PLAIN_GROUP_LOOK =
    "QGroupBox { border: 1px solid #3a3a3a; border-radius: 6px; margin-top: 6px;"
    " padding-top: 10px; }"
    "QGroupBox::title { color: #A88DB1; padding: 0 4px; }";

// Filling an empty combo box selects its first item, so the order of `items` sets the default.
// Callers that want another one select it afterwards, as the sample rate does with "48".
AutoWidthComboBox* make_combo(const QStringList& items, const QString& tooltip, QWidget* parent) {
    auto* combo = new AutoWidthComboBox(parent);
    combo->addItems(items);
    combo->setToolTip(tooltip);
    return combo;
}

QLineEdit* make_line_edit(const QString& placeholder, const QString& tooltip, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setToolTip(tooltip);
    return edit;
}

}  // namespace

// Picks the style sheet by the widget's type. An alpha of 0 gives the neutral grey instead of the
// element's colour, which makes the normal look; HIGHLIGHT_ALPHA makes the highlighted one.
QString MainWindow::_widget_style(const std::string& element_id, double alpha, QWidget* widget) {
    const QString background = alpha > 0 ? element_rgba(element_id, alpha) : QStringLiteral("#2d2d2d");
    if (qobject_cast<QLabel*>(widget))
        return QStringLiteral(
                   "background: %1; border-radius: 3px; padding: 2px 4px;"
                   " color: #d4d4d4;")
            .arg(background);
    if (qobject_cast<QComboBox*>(widget))
        return QStringLiteral(
                   "QComboBox { background: %1; border: 1px solid #696969;"
                   " border-radius: 4px; padding: 4px 8px; color: #d4d4d4; }")
            .arg(background);
    if (qobject_cast<QLineEdit*>(widget))
        return QStringLiteral(
                   "QLineEdit { background: %1; border: 1px solid #696969;"
                   " border-radius: 4px; padding: 4px; color: #d4d4d4; }")
            .arg(background);
    // Other types get a text colour only. The "Today" box and the date button end up here, so
    // their normal and highlighted looks are the same and only their group's tint shows the
    // highlight.
    return QStringLiteral("color: #d4d4d4;");
}

// Replaces the group's whole style sheet, so border and title rules are repeated at each tint.
// Unlike _widget_style, an alpha of 0 still goes through element_rgba.
void MainWindow::_style_group(QGroupBox* group, const std::string& element_id, double alpha) {
    group->setStyleSheet(
        QStringLiteral("QGroupBox { background: %1; border: 1px solid #3a3a3a; border-radius: 6px;"
                       " margin-top: 6px; padding-top: 10px; }"
                       "QGroupBox::title { color: #A88DB1; padding: 0 4px; }")
            .arg(element_rgba(element_id, alpha)));
}

// Works out both looks once, so _apply_highlight only has to swap strings. Entries are added to
// those already there, unlike the field rows' hook, which replaces them; registering a widget
// twice would list it twice. The pointers are not owned, so the widgets must live as long as their
// entries.
void MainWindow::_register_widgets(const std::string& element_id, const QList<QWidget*>& widgets) {
    auto& entries = _element_widgets[element_id];
    for (QWidget* widget : widgets) {
        const QString normal = _widget_style(element_id, 0, widget);
        entries.push_back({widget, normal, _widget_style(element_id, HIGHLIGHT_ALPHA, widget)});
        widget->setStyleSheet(normal);
    }
}

// Registers label and input under one element, so they are tinted together. The label's text must
// end in a single colon, since its last character is cut for the accessible name: "FPS:" becomes
// "FPS".
void MainWindow::_add_element_row(QGridLayout* grid, int row, const std::string& element_id, QLabel* label,
                                  QWidget* input) {
    grid->addWidget(label, row, 0);
    grid->addWidget(input, row, 1);
    input->setAccessibleName(label->text().chopped(1));  // without the colon
    _register_widgets(element_id, {label, input});
}

// The ids given to the rows are the ones on_naming_changed asks the builder about and the chips
// report when clicked. Changing one here alone would break its highlight without any error.
QWidget* MainWindow::_build_project_group() {
    auto* group = new QGroupBox("Project Info", this);
    group->setStyleSheet(PLAIN_GROUP_LOOK);
    auto* grid = new QGridLayout(group);
    project_name = make_line_edit(
        "e.g. MyFilm", QStringLiteral("The project or film title — used as the first segment in clip names"),
        group);
    export_version = make_line_edit("e.g. V1", "Export/deliverable version label (e.g. V1, V2_RC1)", group);
    format_combo =
        make_combo({"Theatrical", "TV_R128", "NF", "HE", "WEB"},
                   "Delivery format / platform (e.g. Theatrical, NF=Netflix, HE=Home Entertainment)", group);
    _add_element_row(grid, 0, "project", new QLabel("Project Name:", group), project_name);
    _add_element_row(grid, 1, "version", new QLabel("Export Version:", group), export_version);
    _add_element_row(grid, 2, "format", new QLabel("Format:", group), format_combo);
    return group;
}

// Builds the four side-by-side groups and sets their defaults. No handler is connected yet, so
// setting the defaults triggers nothing; _wire_settings does the connecting.
QWidget* MainWindow::_build_groups_row() {
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    date_group = new QGroupBox("Date", holder);
    _style_group(date_group, "date", 0);
    auto* date_col = new QVBoxLayout(date_group);
    date_col->setSpacing(4);
    use_today = new QCheckBox("Today", date_group);
    use_today->setChecked(true);
    use_today->setToolTip("When checked, today's date is used automatically");
    use_today->setAccessibleName("Today");
    date_format_combo = make_combo({"YYMMDD", "DDMMYY", "MMDDYY"}, "Date format", date_group);
    date_format_combo->setFixedHeight(28);
    date_format_combo->setAccessibleName("Date format");
    // The format is written out to match the combo's first item, "YYMMDD". _date_in_use_text
    // cannot be used yet: it goes through naming_inputs, which reads widgets created further down,
    // such as clip_type_combo.
    date_btn = new QPushButton(QDate::currentDate().toString("yyMMdd"), date_group);
    date_btn->setFixedHeight(28);
    // Off because "Today" starts ticked; toggle_date and on_naming_changed decide from then on.
    date_btn->setEnabled(false);
    date_btn->setToolTip("Click to pick a custom date (enabled when 'Today' is unchecked)");
    date_btn->setAccessibleName("Date");
    for (QWidget* w : {static_cast<QWidget*>(use_today), static_cast<QWidget*>(date_format_combo),
                       static_cast<QWidget*>(date_btn)})
        date_col->addWidget(w);

    clip_group = new QGroupBox("Clip Type", holder);
    _style_group(clip_group, "clip_type", 0);
    auto* clip_col = new QVBoxLayout(clip_group);
    clip_col->setSpacing(4);
    clip_type_combo = make_combo({"LP", "Reels", "S_Ep"},
                                 "LP=Long Play (feature), Reels=multi-reel, S_Ep=Series episode", clip_group);
    clip_type_combo->setAccessibleName("Clip type");
    clip_col->addWidget(clip_type_combo);
    season_label = new QLabel("Season:", clip_group);
    season_input = make_line_edit("1", "Season number (used when clip type is S_Ep)", clip_group);
    season_input->setAccessibleName("Season");
    reel_order_label = new QLabel("Order:", clip_group);
    reel_order_input =
        make_line_edit("e.g. 4-6 or 2,3,5",
                       QStringLiteral("Custom reel/episode numbering.\nRange: 4-6 → numbers 4, 5, 6\n"
                                      "List: 2,3,5 → numbers 2, 3, 5\nEmpty: numbers from 1 upward"),
                       clip_group);
    reel_order_input->setAccessibleName("Order");
    // Both pairs start hidden because the first clip type, "LP", uses neither.
    // on_clip_type_changed shows them again, label and input together.
    for (auto [label, input] :
         {std::pair{season_label, season_input}, std::pair{reel_order_label, reel_order_input}}) {
        auto* line = new QHBoxLayout();
        line->addWidget(label);
        line->addWidget(input);
        label->hide();
        input->hide();
        clip_col->addLayout(line);
    }

    lang_group = new QGroupBox("Language", holder);
    _style_group(lang_group, "language", 0);
    auto* lang_col = new QVBoxLayout(lang_group);
    lang_col->setSpacing(4);
    lang_type_combo = make_combo({"OV", "DUB"}, "OV=Original Version, DUB=Dubbed version", lang_group);
    lang_type_combo->setAccessibleName("OV/DUB");
    language_input =
        make_line_edit("e.g. EN, DE", "Language code(s) for this deliverable (e.g. EN, DE, FR)", lang_group);
    language_input->setAccessibleName("Language");
    lang_col->addWidget(lang_type_combo);
    lang_col->addWidget(language_input);

    tech_group = new QGroupBox("Technical", holder);
    tech_group->setStyleSheet(PLAIN_GROUP_LOOK);
    auto* grid = new QGridLayout(tech_group);
    grid->setSpacing(3);
    grid->setContentsMargins(4, 4, 4, 4);
    fps_combo = make_combo({"24fps", "25fps", "23.976fps", "29.976fps", "30fps"},
                           "Frame rate of the project/deliverable", tech_group);
    sample_rate_combo = make_combo({"44.1", "48", "96"}, "Sample rate in kHz (e.g. 48 = 48kHz)", tech_group);
    // "48" and "24" are not the first items of their lists, so they are selected explicitly. The
    // text must match an item exactly, or the selection stays where it was.
    sample_rate_combo->setCurrentText("48");
    bit_depth_combo = make_combo({"16", "24", "32"}, "Bit depth of the audio files", tech_group);
    bit_depth_combo->setCurrentText("24");
    _add_element_row(grid, 0, "fps", new QLabel("FPS:", tech_group), fps_combo);
    _add_element_row(grid, 1, "sample_rate", new QLabel("SR:", tech_group), sample_rate_combo);
    _add_element_row(grid, 2, "bit_depth", new QLabel("Bit:", tech_group), bit_depth_combo);

    for (QGroupBox* group : {date_group, clip_group, lang_group, tech_group}) row->addWidget(group, 1);

    // These inputs have no label row, so they are registered directly. The "Language" group holds
    // two elements, "ov_dub" and "language", each registered on its own so that a chip highlights
    // just its own input.
    _register_widgets("date", {use_today, date_format_combo, date_btn});
    _register_widgets("clip_type", {clip_type_combo});
    _register_widgets("ov_dub", {lang_type_combo});
    _register_widgets("language", {language_input});
    return holder;
}

// Has to run after the settings groups and the naming convention builder exist, since it connects
// to their widgets directly. The signals used also fire when code changes a value, so loading
// values into the inputs refreshes the window just as typing does.
void MainWindow::_wire_settings() {
    // The date button is brought up to date first, then the preview is marked stale and the sample
    // line redrawn.
    connect(use_today, &QCheckBox::toggled, this, [this](bool checked) {
        toggle_date(checked);
        on_settings_changed();
    });
    connect(date_format_combo, &QComboBox::currentIndexChanged, this, &MainWindow::_on_date_format_changed);
    connect(date_btn, &QPushButton::clicked, this, &MainWindow::show_calendar);
    connect(clip_type_combo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        on_clip_type_changed(text);
        on_settings_changed();
    });
    // The slot takes no argument, so Qt drops the new text; on_settings_changed reads the inputs
    // afresh through naming_inputs.
    for (QLineEdit* edit : {project_name, export_version, language_input, season_input, reel_order_input})
        connect(edit, &QLineEdit::textChanged, this, &MainWindow::on_settings_changed);
    for (QComboBox* combo : {static_cast<QComboBox*>(format_combo), static_cast<QComboBox*>(lang_type_combo),
                             static_cast<QComboBox*>(fps_combo), static_cast<QComboBox*>(sample_rate_combo),
                             static_cast<QComboBox*>(bit_depth_combo)})
        connect(combo, &QComboBox::currentTextChanged, this, &MainWindow::on_settings_changed);
    connect(naming_convention, &NamingConventionBuilder::changed, this, &MainWindow::on_naming_changed);
    connect(naming_convention, &NamingConventionBuilder::chip_clicked, this,
            [this](const QString& id) { on_chip_clicked(id.toStdString()); });
}

// Takes a snapshot by value, so the result does not follow later edits. It reads the settings
// widgets, the builder and the field rows without null checks, and so may be called only once all
// of them are built. Texts are passed on as typed; empty inputs stay empty here.
NamingInputs MainWindow::naming_inputs() const {
    NamingInputs in;
    in.project_name = project_name->text().toStdString();
    in.export_version = export_version->text().toStdString();
    in.format_combo = format_combo->currentText().toStdString();
    in.use_today = use_today->isChecked();
    in.date_format_combo = date_format_combo->currentText().toStdString();
    in._selected_date = _selected_date;
    in.clip_type_combo = clip_type_combo->currentText().toStdString();
    in.season_input = season_input->text().toStdString();
    in.reel_order_input = reel_order_input->text().toStdString();
    in.lang_type_combo = lang_type_combo->currentText().toStdString();
    in.language_input = language_input->text().toStdString();
    in.fps_combo = fps_combo->currentText().toStdString();
    in.sample_rate_combo = sample_rate_combo->currentText().toStdString();
    in.bit_depth_combo = bit_depth_combo->currentText().toStdString();
    in.active_elements = naming_convention->get_active_elements();
    // The window does not know the custom and iterator rows one by one, so their section adds its
    // own part to the snapshot.
    custom_fields_section->fill(in);
    return in;
}

void MainWindow::on_settings_changed() {
    // Signals can arrive while the window is still being put together, when preview_panel or other
    // widgets may be null. Nothing happens until `initialized` is set.
    if (!initialized) return;
    preview_panel->on_settings_changed();
    _update_format_preview();
}

// Matches each input's enabled state to whether its chip is active, then refreshes once through
// on_settings_changed. Disabling an input does not clear it, so its value is back in use when the
// chip returns.
void MainWindow::on_naming_changed() {
    if (!initialized) return;
    auto active = [this](const char* id) { return naming_convention->is_active(id); };
    use_today->setEnabled(active("date"));
    // Needs both conditions: an active date chip with "Today" ticked leaves the button off, and
    // unticking it turns the button on. toggle_date applies the same rule, so the two must change
    // together.
    date_btn->setEnabled(active("date") && !use_today->isChecked());
    // The season has no chip of its own; it belongs to the clip type.
    season_input->setEnabled(active("clip_type"));
    project_name->setEnabled(active("project"));
    export_version->setEnabled(active("version"));
    format_combo->setEnabled(active("format"));
    clip_type_combo->setEnabled(active("clip_type"));
    lang_type_combo->setEnabled(active("ov_dub"));
    language_input->setEnabled(active("language"));
    fps_combo->setEnabled(active("fps"));
    bit_depth_combo->setEnabled(active("bit_depth"));
    sample_rate_combo->setEnabled(active("sample_rate"));
    on_settings_changed();
}

// Builds the sample name for a fixed track name. Both calls get the same snapshot and the same
// track name, so the inputs reported as defaulted belong to the segments being shown.
void MainWindow::_update_format_preview() {
    const NamingInputs inputs = naming_inputs();
    // The builder puts "Preview: " in front and dims the defaults of empty inputs.
    naming_convention->update_preview(build_clip_segments(inputs, "TrackName", 1, 1),
                                      defaulted_inputs(inputs, "TrackName", ELEMENT_DEFS()));
}

// Clicking "fps" highlights it, clicking "fps" again clears it, and clicking "date" instead moves
// the highlight straight over. With nothing highlighted the optional is empty and equals no id, so
// the first click always highlights.
void MainWindow::on_chip_clicked(const std::string& element_id) {
    if (_highlighted_element == element_id)
        _apply_highlight(std::nullopt);
    else
        _apply_highlight(element_id);
}

// Brings chips, inputs, group boxes and preview panel to the same element. Everything is restyled
// on each call, so the previous highlight goes away without being looked up.
void MainWindow::_apply_highlight(const std::optional<std::string>& element_id) {
    _highlighted_element = element_id;
    naming_convention->set_highlighted_chip(element_id);
    // An empty element_id equals no registered id, so clearing the highlight gives every widget
    // its normal look. An id with no entries does the same.
    for (const auto& [id, entries] : _element_widgets)
        for (const ElementWidget& entry : entries)
            entry.widget->setStyleSheet(element_id == id ? entry.highlighted : entry.normal);
    auto tint = [&](QGroupBox* group, const std::string& colour_id, bool on) {
        _style_group(group, colour_id, on ? HIGHLIGHT_ALPHA : 0);
    };
    tint(date_group, "date", element_id == "date");
    tint(clip_group, "clip_type", element_id == "clip_type");
    // Either of the group's two elements tints it, and always in the colour of "language"; the
    // input itself takes its own element's colour. "Project Info" and "Technical" are left out, so
    // they keep their plain look.
    tint(lang_group, "language", element_id == "language" || element_id == "ov_dub");
    preview_panel->set_highlighted_element(element_id);
}

// The text for the date button: today's date while "Today" is ticked, otherwise the picked one, in
// the chosen format. It takes a full naming_inputs snapshot, so it too needs all the inputs, the
// builder and the field rows to exist.
QString MainWindow::_date_in_use_text() const {
    const NamingInputs in = naming_inputs();
    const QDate date = use_today->isChecked() ? in.today() : _selected_date;
    return date.toString(_date_qt_format(in));
}

// Ticking "Today" leaves _selected_date alone, so unticking it brings back the date picked
// earlier, or the day the window was created if none was picked.
void MainWindow::toggle_date(bool checked) {
    // A preset can untick "Today" while the date chip is inactive; the button stays off then.
    date_btn->setEnabled(!checked && naming_convention->is_active("date"));
    // Reads the box's own state rather than `checked`; the two agree because the toggled signal
    // comes after the state has changed.
    date_btn->setText(_date_in_use_text());
}

void MainWindow::_on_date_format_changed() {
    date_btn->setText(_date_in_use_text());
    if (initialized) _update_format_preview();
}

// "LP" shows neither pair, "Reels" only the order, "S_Ep" both season and order. The comparisons
// use the combo's item texts, so renaming an item means changing it here too. Hiding does not
// clear an input: naming_inputs still reports its text.
void MainWindow::on_clip_type_changed(const QString& text) {
    const bool episodes = text == "S_Ep";
    season_label->setVisible(episodes);
    season_input->setVisible(episodes);
    reel_order_label->setVisible(episodes || text == "Reels");
    reel_order_input->setVisible(episodes || text == "Reels");
}

// Runs the picker as a modal dialog on the stack; the layout and calendar are its children and go
// with it. Closing it without choosing changes nothing, since only _on_date_selected writes the
// date.
void MainWindow::show_calendar() {
    QDialog dialog(this);
    dialog.setWindowTitle("Select Date");
    fit_to_screen(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setGridVisible(true);
    calendar->setSelectedDate(_selected_date);
    calendar->setStyleSheet(
        "QCalendarWidget QWidget { background: #2d2d2d; color: #d4d4d4; }"
        "QCalendarWidget QToolButton { background: #2d2d2d; color: #d4d4d4; border: none;"
        " padding: 4px; }"
        "QCalendarWidget QMenu { background: #2d2d2d; color: #d4d4d4; }"
        "QCalendarWidget QAbstractItemView { background: #1e1e1e; color: #d4d4d4;"
        " selection-background-color: #0066cc; selection-color: white; }"
        "QCalendarWidget QAbstractItemView:disabled { color: #555; }");
    layout->addWidget(calendar);
    // The activated signal comes on a double click or Enter, so browsing with single clicks does
    // not pick a date. Capturing the local dialog by reference works because exec() keeps this
    // method on the stack, and the connection ends with the dialog.
    connect(calendar, &QCalendarWidget::activated, &dialog,
            [this, &dialog](QDate date) { _on_date_selected(date, &dialog); });
    dialog.exec();
}

// The date is stored first because both the button text and the refreshed sample line read
// _selected_date. Accepting comes last and ends the exec() in show_calendar.
void MainWindow::_on_date_selected(QDate date, QDialog* dialog) {
    _selected_date = date;
    date_btn->setText(_date_in_use_text());
    on_settings_changed();
    dialog->accept();
}

}  // namespace velmor
