// The report settings window, built as the report dialog's other windows are: per-widget style
// sheets over the application's dark style.
#include "velmor/report/report_settings_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "velmor/report/logo_drop_zone.h"
#include "velmor/widgets/button_look.h"
#include "velmor/widgets/fit_to_screen.h"

namespace velmor {
namespace {

// Builds a modal form for the report's author details, logo and included parts, and converts
// between its widgets and a ReportOptions record. The constructor creates the widgets first and
// then fills them from load_report_settings, an order that matters because the loader uses the
// widget pointers without checking them. Afterwards get_opts reads the widgets back into a new
// record. Closing the window with either button writes nothing: the caller reads the record and
// passes it to save_opts itself.
const char SECTION_STYLE[] =
    "QLabel { color: #4a8ac4; font-size: 11px; font-weight: bold; letter-spacing: 1px; margin-top: 4px; }";
const char FORM_LABEL_STYLE[] = "QLabel { color: #888; font-size: 11px; }";
const char FIELD_STYLE[] =
    "QLineEdit { background: #2a2a2a; color: #d4d4d4; border: 1px solid #444; border-radius: 3px; padding: "
    "4px 6px; }";
const char SMALL_BUTTON_STYLE[] =
    "QPushButton { background: #2a2a2a; color: #ccc; border: 1px solid #444; border-radius: 3px; padding: "
    "5px 12px; "
    "font-size: 11px; } QPushButton:hover { background: #383838; }";
// The disabled rule is what greys the short-term overlay box while graphs are off; without it the
// plain colour rule would apply in that state too.
const char CHECK_STYLE[] =
    "QCheckBox { color: #d4d4d4; font-size: 11px; } QCheckBox:disabled { color: #555; }";
const char CANCEL_STYLE[] =
    "QPushButton { background: #333; color: #ccc; border: none; border-radius: 4px; padding: 6px 18px; "
    "font-size: 12px; } QPushButton:hover { background: #444; }";
const char SAVE_STYLE[] =
    "QPushButton { background: #2a6a2a; color: white; border: none; border-radius: 4px; padding: 6px 18px; "
    "font-size: 12px; } QPushButton:hover { background: #3a8a3a; }";

// The label has no parent yet; the layout it is added to hands it to the dialog, which then
// deletes it.
QLabel* section_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QLatin1String(SECTION_STYLE));
    return label;
}

// Removes white space at both ends and converts to UTF-8, so a field holding only spaces is stored
// as an empty string.
std::string trimmed(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

}  // namespace

ReportSettingsDialog::ReportSettingsDialog(QWidget* parent) : QDialog(parent) {
    _build_ui();
    _load_settings();
}

void ReportSettingsDialog::_build_ui() {
    setWindowTitle(QStringLiteral("Report Settings"));
    fit_to_screen(this);
    setModal(true);
    setFixedWidth(460);

    // Constructed with the dialog as parent, so this layout becomes the dialog's own, and widgets
    // placed in it or in layouts nested in it become the dialog's children.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignTop);

    // The calls run in the order the sections appear from top to bottom, since each one appends to
    // the same layout.
    _add_prepared_by(layout);
    _add_logo_row(layout);
    _add_include_checks(layout);
    _add_buttons(layout);
}

// The author's name, company, address and contact.
void ReportSettingsDialog::_add_prepared_by(QVBoxLayout* layout) {
    layout->addWidget(section_label(QStringLiteral("PREPARED BY")));
    auto* form = new QFormLayout();
    form->setSpacing(6);
    form->setLabelAlignment(Qt::AlignRight);
    // Makes one labelled row and returns its edit, so the caller can keep the pointer. It captures
    // the local form by reference and must not outlive this method.
    const auto add_field = [&](const QString& label_text, const QString& placeholder) {
        auto* label = new QLabel(label_text);
        label->setStyleSheet(QLatin1String(FORM_LABEL_STYLE));
        auto* edit = new QLineEdit();
        edit->setMaxLength(REPORT_TEXT_MAX_CHARS);  // as much as the settings file keeps
        edit->setPlaceholderText(placeholder);
        edit->setStyleSheet(QLatin1String(FIELD_STYLE));
        edit->setAccessibleName(label_text);
        // QFormLayout links label and field by itself only when addRow is given a plain string;
        // with a ready-made label the buddy has to be set by hand.
        label->setBuddy(edit);
        form->addRow(label, edit);
        return edit;
    };
    name_edit = add_field(QStringLiteral("Name"), QStringLiteral("Your name"));
    company_edit = add_field(QStringLiteral("Company"), QStringLiteral("Company name"));
    address_edit = add_field(QStringLiteral("Address"), QStringLiteral("Address"));
    contact_edit = add_field(QStringLiteral("Contact"), QStringLiteral("Email / phone"));
    // The rows' widgets get the dialog as parent here, when the form joins a layout that already
    // belongs to it.
    layout->addLayout(form);
}

// The logo's drop zone with its Browse and Clear buttons.
void ReportSettingsDialog::_add_logo_row(QVBoxLayout* layout) {
    layout->addWidget(section_label(QStringLiteral("COMPANY LOGO")));
    auto* logo_row = new QHBoxLayout();
    logo_row->setSpacing(10);
    logo_zone = new LogoDropZone();
    logo_row->addWidget(logo_zone);
    auto* logo_buttons = new QVBoxLayout();
    logo_buttons->setSpacing(6);
    browse_btn = new QPushButton(QStringLiteral("Browse…"));
    clear_btn = new QPushButton(QStringLiteral("Clear"));
    for (QPushButton* b : {browse_btn, clear_btn}) {
        b->setStyleSheet(with_disabled_look(QLatin1String(SMALL_BUTTON_STYLE)));
        // Push buttons in a dialog are auto-default, so without this Enter in a text field could
        // open the file chooser or clear the logo.
        b->setAutoDefault(false);
        logo_buttons->addWidget(b);
    }
    // The visible captions do not say what is browsed for or cleared, so screen readers get fuller
    // names.
    browse_btn->setAccessibleName(QStringLiteral("Browse for a logo"));
    clear_btn->setAccessibleName(QStringLiteral("Clear the logo"));
    // The stretch keeps both buttons at the top beside the logo; the one added to the row below
    // keeps the group to the left.
    logo_buttons->addStretch();
    logo_row->addLayout(logo_buttons);
    logo_row->addStretch();
    layout->addLayout(logo_row);
    connect(browse_btn, &QPushButton::clicked, this, &ReportSettingsDialog::_browse_logo);
    // An empty path stands for no logo.
    connect(clear_btn, &QPushButton::clicked, this, [this] { logo_zone->set_logo(QString()); });
}

// What the report includes.
void ReportSettingsDialog::_add_include_checks(QVBoxLayout* layout) {
    layout->addWidget(section_label(QStringLiteral("INCLUDE IN REPORT")));
    // Makes one ticked box and appends it to the layout, so the order of the calls below is the
    // order on screen. The tick is only a starting state, which _load_settings replaces.
    const auto add_check = [&](const QString& text) {
        auto* box = new QCheckBox(text);
        box->setChecked(true);
        box->setStyleSheet(QLatin1String(CHECK_STYLE));
        box->setAccessibleName(text);
        layout->addWidget(box);
        return box;
    };
    matrix_cb = add_check(QStringLiteral("Compliance overview matrix"));
    graphs_cb = add_check(QStringLiteral("Waveform graphs"));
    st_cb = add_check(QStringLiteral("Short-term loudness overlay on graphs"));
    peaks_cb = add_check(QStringLiteral("Per-channel peak levels"));
    paths_cb = add_check(QStringLiteral("File paths"));
    // The overlay belongs to the graphs: it can be chosen only while they are on.
    connect(graphs_cb, &QCheckBox::toggled, st_cb, &QCheckBox::setEnabled);
}

void ReportSettingsDialog::_add_buttons(QVBoxLayout* layout) {
    layout->addSpacing(6);
    auto* buttons = new QHBoxLayout();
    // Takes up the free width, which pushes both buttons to the right edge.
    buttons->addStretch();
    cancel_btn = new QPushButton(QStringLiteral("Cancel"));
    cancel_btn->setStyleSheet(with_disabled_look(QLatin1String(CANCEL_STYLE)));
    save_btn = new QPushButton(QStringLiteral("Save PDF…"));
    save_btn->setStyleSheet(with_disabled_look(QLatin1String(SAVE_STYLE)));
    buttons->addWidget(cancel_btn);
    buttons->addWidget(save_btn);
    layout->addLayout(buttons);
    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    // Accepting only closes the window with the accepted result; no PDF is written here.
    connect(save_btn, &QPushButton::clicked, this, &QDialog::accept);
}

void ReportSettingsDialog::_load_settings() {
    const ReportOptions opts = load_report_settings();
    // setText cuts a text longer than the limit set in _add_prepared_by, so a longer saved value
    // appears shortened.
    name_edit->setText(QString::fromStdString(opts.author_name));
    company_edit->setText(QString::fromStdString(opts.company));
    address_edit->setText(QString::fromStdString(opts.address));
    contact_edit->setText(QString::fromStdString(opts.contact));
    const QString logo = QString::fromStdString(opts.logo_path);
    // The saved logo may have been moved or deleted since, so its path is restored only while
    // something still exists there; otherwise the drop zone keeps its initial state.
    if (!logo.isEmpty() && QFileInfo::exists(logo)) logo_zone->set_logo(logo);
    matrix_cb->setChecked(opts.include_matrix);
    graphs_cb->setChecked(opts.include_graphs);
    st_cb->setChecked(opts.include_st);
    peaks_cb->setChecked(opts.include_ch_peaks);
    paths_cb->setChecked(opts.include_paths);
    // toggled is emitted only when a box changes state, so the overlay box is set directly here
    // rather than relying on the signal having fired.
    st_cb->setEnabled(graphs_cb->isChecked());
}

void ReportSettingsDialog::_browse_logo() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Logo"), QString(),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)"));
    // Cancelling the chooser returns an empty path, the same value Clear passes to set_logo.
    // Without this test, cancelling would drop the current logo.
    if (!path.isEmpty()) logo_zone->set_logo(path);
}

ReportOptions ReportSettingsDialog::get_opts() const {
    ReportOptions opts;
    opts.author_name = trimmed(name_edit);
    opts.company = trimmed(company_edit);
    opts.address = trimmed(address_edit);
    opts.contact = trimmed(contact_edit);
    opts.logo_path = logo_zone->path().toStdString();
    opts.include_matrix = matrix_cb->isChecked();
    opts.include_graphs = graphs_cb->isChecked();
    // Disabling the overlay box does not untick it. With graphs off and the overlay still ticked,
    // isChecked() is true for the overlay, yet the record must say false.
    opts.include_st = st_cb->isChecked() && graphs_cb->isChecked();
    opts.include_ch_peaks = peaks_cb->isChecked();
    opts.include_paths = paths_cb->isChecked();
    return opts;
}

// Static and independent of the widgets: it writes the record it is given, not the window's
// present state.
bool ReportSettingsDialog::save_opts(const ReportOptions& opts) { return save_report_settings(opts); }

}  // namespace velmor
