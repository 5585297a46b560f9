// Custom fields, iterators and presets in the real window, offscreen: the shared id counter,
// rows and chips coming and going (with the window's height), labels renaming chips, values
// reaching names and the preview, highlight tints, and Save, Load, Delete, Export and Import
// with every dialog answered through the dialog itself.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTcpServer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

#include "diagnostics_log/diagnostics_log.h"
#include "file_bytes.h"
#include "main_window_peer.h"
#include "preview_panel_peer.h"
#include "temp_env.h"
#include "velmor/main_window.h"
#include "velmor/naming/element_defs.h"
#include "velmor/naming/panels/custom_fields_section.h"
#include "velmor/naming/panels/presets_row.h"
#include "velmor/naming/panels/preview_list.h"
#include "velmor/naming/panels/preview_panel.h"
#include "velmor/naming/preset_store.h"
#include "velmor/widgets/auto_width_combo_box.h"
#include "velmor/widgets/colored_name_widget.h"
#include "velmor/widgets/element_colors.h"
#include "velmor/widgets/naming_bar.h"
#include "velmor/widgets/naming_chip.h"
#include "velmor/widgets/naming_convention_builder.h"
#include "velmor/window_height.h"

using namespace velmor;
using test::read_bytes;
using test::write_bytes;

namespace {

// Port 0 makes the system choose an unused port. The probe closes on return, so the number names a
// local port with no listener of ours behind it.
int free_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs `act` on the next visible modal dialog of type T, polling the event loop the caller's
// exec() runs; stops looking after WAIT_FOR_DIALOG_MS (a dialog that never comes leaves no timer
// behind; the test's own checks then fail).
constexpr int WAIT_FOR_DIALOG_MS = 60000;

// Call this before the step that opens the dialog: exec() blocks the caller, and only the timer
// gets to run in the meantime. The function itself returns at once, and `act` runs at most one
// time.
template <typename T>
void when_shown(std::function<void(T*)> act) {
    auto* timer = new QTimer(qApp);
    // Measured in time, not in ticks: on a loaded machine a file dialog can take seconds to come
    // up, and a driver that gave up early would leave it open and the test hanging.
    auto deadline = std::make_shared<QDeadlineTimer>(WAIT_FOR_DIALOG_MS);
    // Everything is captured by value, because this function has long returned when the timer
    // fires.
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, act] {
        // A modal window of another type casts to null and is passed over. That lets a file-dialog
        // driver and a message-box driver wait at the same time, each for its own dialog.
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            // The timer is stopped before `act` runs; if `act` runs an event loop, a further tick
            // would otherwise run it again on the same dialog.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// Answers the next message box with `button`, keeping its title and text.
struct BoxSeen {
    QString title;
    QString text;
};
// The result is empty at first and is filled in when the box appears, so read it only after the
// step that opened the box has returned. Shared ownership lets the caller drop it, as several
// tests do.
std::shared_ptr<BoxSeen> answer_box(QMessageBox::StandardButton button) {
    auto seen = std::make_shared<BoxSeen>();
    when_shown<QMessageBox>([seen, button](QMessageBox* box) {
        // Title and text are copied before the click, since the click closes the box.
        seen->title = box->windowTitle();
        seen->text = box->text();
        box->button(button)->click();
    });
    return seen;
}

// The title and label are checked here, so every test that saves a preset also checks the wording
// of the question.
void answer_name(const QString& name) {
    when_shown<QInputDialog>([name](QInputDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Save Preset"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Preset name:"));
        dialog->setTextValue(name);
        dialog->accept();
    });
}

// Picks `path` in the next file dialog; keeps the title and the proposed file name.
std::shared_ptr<BoxSeen> answer_file(const QString& path) {
    auto seen = std::make_shared<BoxSeen>();
    when_shown<QFileDialog>([seen, path](QFileDialog* dialog) {
        seen->title = dialog->windowTitle();
        // The proposed name must be read before `path` replaces it; an empty selection gives an
        // empty text.
        seen->text = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    return seen;
}

// The text must match exactly, including the two spaces in "+  Custom field". The first match wins
// and no match gives null, so changing a button's text in the window also means changing it here.
QPushButton* button_named(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

QPushButton* delete_button_of(QWidget* row) { return button_named(row, QStringLiteral("✕")); }

// Null means that the bar has no such chip, which some tests use as proof that a chip was removed.
NamingChip* chip_of(NamingBar* bar, const std::string& id) {
    for (NamingChip* chip : bar->chips())
        if (chip->element_id() == id) return chip;
    return nullptr;
}

// Takes the chip's first label child; a chip without one gives an empty text.
QString chip_label(NamingChip* chip) {
    const QList<QLabel*> labels = chip->findChildren<QLabel*>();
    return labels.isEmpty() ? QString() : labels.front()->text();
}

// Looks in the list of element ids held outside any window, so it shows whether a removal also
// reached the shared registry.
bool all_elements_has(const std::string& id) {
    const auto& all = NamingConventionBuilder::ALL_ELEMENTS();
    return std::find(all.begin(), all.end(), id) != all.end();
}

// Two tracks: Dx with two clips, Fx with one.
QByteArray two_track_session() {
    return "TRACK NAME:\tDx\n"
           "CHANNEL\tEVENT\tCLIP NAME\tSTART TIME\tEND TIME\n"
           "1\t1\tLine_01\t10\t20\n"
           "1\t2\tLine_02\t30\t40\n"
           "TRACK NAME:\tFx\n"
           "CHANNEL\tEVENT\tCLIP NAME\tSTART TIME\tEND TIME\n"
           "1\t1\tDoor\t10\t20\n";
}

}  // namespace

// The tests drive a real MainWindow through its buttons and reach its inner parts through peer().
// Presets, log and network addresses are all redirected for each test, so no test sees what
// another stored.
class FieldsPresetsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after every test function, and also around each
    // data row, so rows do not share a support folder.
    void init();
    void cleanup();

    void fields_share_one_counter_and_never_reuse_ids();
    void removing_the_last_field_restores_the_height();
    void declined_removal_keeps_the_field_data();
    void declined_removal_keeps_the_field();
    void labels_rename_chips();
    void values_reach_names_and_the_preview();
    void highlight_tints_new_and_restored_fields();
    void restored_ids_are_skipped_by_new_fields();
    void preset_round_trips_through_export_and_import();
    void load_keeps_built_in_inputs_and_marks_the_preview_stale();
    void load_of_a_damaged_stored_preset_uses_what_it_can();
    void malformed_import_is_refused_data();
    void malformed_import_is_refused();
    void import_asks_per_existing_name();
    void broken_store_is_kept_before_save();
    void failed_write_is_reported();
    void delete_and_export_need_a_selection();

private:
    // Held by pointer so that a test can replace its folder halfway through, as the export and
    // import test does to play a second user.
    std::unique_ptr<test::TempSupportDir> support_;
    std::unique_ptr<test::ScopedEnv> address_env_;
    std::unique_ptr<test::ScopedEnv> update_env_;
    std::unique_ptr<QTemporaryDir> files_;

    QString presets_path() const { return support_->file("presets.json"); }
    // Tests call this before they build the window, so that its preset list already shows the
    // stored names.
    void store_presets(const QByteArray& bytes) { write_bytes(presets_path(), bytes); }
    void select_preset(MainWindow& window, const QString& name) {
        // A name that is not in the list gives index -1, which leaves the combo without a
        // selection; the comparison below then reports it.
        peer(window).preset_combo->setCurrentIndex(peer(window).preset_combo->findText(name));
        QCOMPARE(peer(window).preset_combo->currentText(), name);
    }
};

void FieldsPresetsTest::init() {
    support_ = std::make_unique<test::TempSupportDir>();
    // Both addresses point at local ports that were free a moment ago, so a window under test
    // turns neither to the real update host nor to a running scripting service.
    update_env_ = std::make_unique<test::ScopedEnv>(
        "VELMOR_UPDATE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(free_port()));
    address_env_ = std::make_unique<test::ScopedEnv>(
        "VELMOR_PTSL_ADDRESS", QByteArray("127.0.0.1:") + QByteArray::number(free_port()));
    files_ = std::make_unique<QTemporaryDir>();
}

// Undoes init() in reverse order. Resetting a pointer that is already empty does nothing, so this
// also works after an init() that stopped early.
void FieldsPresetsTest::cleanup() {
    files_.reset();
    address_env_.reset();
    update_env_.reset();
    support_.reset();
}

// Ids come from one counter for both kinds of field: the first custom field is custom_1 and the
// iterator after it is iter_2, not iter_1.
void FieldsPresetsTest::fields_share_one_counter_and_never_reuse_ids() {
    MainWindow window;
    CustomFieldsSection& fields = *peer(window).custom_fields_section;
    button_named(&window, "+  Custom field")->click();
    button_named(&window, "+  Iterator")->click();

    QCOMPARE(fields.custom_fields().size(), size_t(1));
    QCOMPARE(fields.iterator_fields().size(), size_t(1));
    QCOMPARE(fields.custom_fields()[0].id, std::string("custom_1"));
    QCOMPARE(fields.iterator_fields()[0].id, std::string("iter_2"));
    QCOMPARE(ELEMENT_DEFS().find("custom_1")->label, std::string("Custom 1"));
    QCOMPARE(ELEMENT_DEFS().find("iter_2")->label, std::string("Iter 2"));
    QVERIFY(is_hex_color(ELEMENT_DEFS().color("custom_1")));
    QVERIFY(is_hex_color(ELEMENT_DEFS().color("iter_2")));
    // New chips go to the right end of the active bar, in order.
    const auto& active = peer(window).naming_convention->active_bar()->chip_ids();
    QCOMPARE(active[active.size() - 2], std::string("custom_1"));
    QCOMPARE(active.back(), std::string("iter_2"));
    QVERIFY(all_elements_has("custom_1") && all_elements_has("iter_2"));
    // The counts agree with what the highlight test looks at: input and name for a custom field;
    // prefix, format, start, name and two captions for an iterator.
    QCOMPARE(peer(window)._element_widgets.at("custom_1").size(), size_t(2));
    QCOMPARE(peer(window)._element_widgets.at("iter_2").size(), size_t(6));

    // The rows' texts.
    const auto& custom = fields.custom_fields()[0];
    QCOMPARE(custom.input->placeholderText(), QStringLiteral("Value for custom field 1"));
    QCOMPARE(custom.input->toolTip(),
             QStringLiteral("Fixed text value inserted at this position in the clip name"));
    QCOMPARE(custom.name_edit->toolTip(), QStringLiteral("Click to rename this field"));
    QCOMPARE(custom.row->height(), 30);
    const auto& iter = fields.iterator_fields()[0];
    QCOMPARE(iter.prefix->placeholderText(), QStringLiteral("Prefix/Suffix"));
    QCOMPARE(iter.name_edit->toolTip(), QStringLiteral("Click to rename"));
    QCOMPARE(iter.format->count(), 5);
    QCOMPARE(iter.format->currentText(), QStringLiteral("1"));
    QCOMPARE(iter.start->text(), QStringLiteral("1"));
    QVERIFY(iter.per_track->isChecked());
    QCOMPARE(iter.per_track->toolTip(), QStringLiteral("Checked: restart counter on each new track\n"
                                                       "Unchecked: count continuously across all tracks"));

    // "✕" asks first, naming the field; Yes takes the chip, the row and every registry entry.
    QWidget* row = custom.row;
    // The row is copied out of `custom` first, because `custom` refers into the list that the
    // removal changes. The guarded pointer turns null once the widget is destroyed.
    QPointer<QWidget> gone = row;
    auto question = answer_box(QMessageBox::Yes);
    delete_button_of(row)->click();
    QCOMPARE(question->title, QStringLiteral("Remove Field"));
    QCOMPARE(question->text, QStringLiteral("Remove the custom field “Custom 1”?"));
    QCOMPARE(peer(window).field_row_count(), 1);
    QVERIFY(!ELEMENT_DEFS().contains("custom_1"));
    QVERIFY(!all_elements_has("custom_1"));
    QVERIFY(!peer(window)._element_widgets.count("custom_1"));
    QVERIFY(!chip_of(peer(window).naming_convention->active_bar(), "custom_1"));
    // The row may be destroyed only when the event loop runs again, so this waits instead of
    // checking once.
    QTRY_VERIFY(gone.isNull());

    button_named(&window, "+  Custom field")->click();
    // custom_1 is free again by now, but the counter goes on from 2 to 3. A reused id could be
    // mistaken for the removed field.
    QCOMPARE(fields.custom_fields().back().id, std::string("custom_3"));
    QCOMPARE(fields.counter(), 3);
}

void FieldsPresetsTest::removing_the_last_field_restores_the_height() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The base height is unset until the shown window has been measured, so the test waits before
    // reading it.
    QTRY_VERIFY(peer(window)._base_window_h.has_value());
    const int base = *peer(window)._base_window_h;

    const int cap = QGuiApplication::primaryScreen()->availableGeometry().height() - SCREEN_MARGIN_H;
    button_named(&window, "+  Custom field")->click();
    QTRY_COMPARE(peer(window).custom_fields_scroll->maximumHeight(), 30);  // one row
    // A precondition of the run, not of the window: if base + 30 went past the usable screen
    // height, the window would be capped and the exact comparison below would fail for the wrong
    // reason.
    QVERIFY2(base + 30 <= cap, "run on a screen taller than the window (see CMakeLists)");
    QTRY_COMPARE(window.height(), base + 30);
    QVERIFY(peer(window).custom_fields_scroll->isVisible());

    answer_box(QMessageBox::Yes);
    delete_button_of(peer(window).custom_fields_section->custom_fields()[0].row)->click();
    QCOMPARE(peer(window).field_row_count(), 0);
    QTRY_COMPARE(window.height(), base);
    QVERIFY(!peer(window).custom_fields_scroll->isVisible());
    // The area must collapse fully; any height left over would keep the window taller than its
    // base.
    QCOMPARE(peer(window).custom_fields_scroll->maximumHeight(), 0);
}

void FieldsPresetsTest::declined_removal_keeps_the_field_data() {
    QTest::addColumn<QString>("add");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("question");
    // Each row adds a single field to a new window, so the counter stands at 1 for either kind.
    QTest::newRow("custom field") << "+  Custom field"
                                  << "custom_1"
                                  << "Remove the custom field “Studio”?";
    QTest::newRow("iterator") << "+  Iterator"
                              << "iter_1"
                              << "Remove the iterator “Studio”?";
}

// No (or closing the question) keeps the field whole: its row, chip, value and the sample name.
void FieldsPresetsTest::declined_removal_keeps_the_field() {
    QFETCH(QString, add);
    QFETCH(QString, id);
    QFETCH(QString, question);
    MainWindow window;
    button_named(&window, add)->click();
    auto& fields = *peer(window).custom_fields_section;
    // Only one of the two lists holds a field in any row, so the empty one tells which kind was
    // added.
    QWidget* row =
        fields.custom_fields().empty() ? fields.iterator_fields()[0].row : fields.custom_fields()[0].row;
    QLineEdit* name = fields.custom_fields().empty() ? fields.iterator_fields()[0].name_edit
                                                     : fields.custom_fields()[0].name_edit;
    // Renamed so that the question must show the current label; the one given at creation would
    // read "Custom 1" or "Iter 1".
    name->setText("Studio");
    const QString sample = peer(window).naming_convention->sample_label()->text();

    auto seen = answer_box(QMessageBox::No);
    delete_button_of(row)->click();
    QCOMPARE(seen->title, QStringLiteral("Remove Field"));
    QCOMPARE(seen->text, question);
    QCOMPARE(peer(window).field_row_count(), 1);
    QVERIFY(ELEMENT_DEFS().contains(id.toStdString()));
    QVERIFY(chip_of(peer(window).naming_convention->active_bar(), id.toStdString()));
    // The window is never shown, so isVisible() would be false in any case; isHidden() reports
    // only a row that was hidden explicitly.
    QVERIFY(!row->isHidden());
    QCOMPARE(peer(window).naming_convention->sample_label()->text(), sample);
}

void FieldsPresetsTest::labels_rename_chips() {
    MainWindow window;
    button_named(&window, "+  Iterator")->click();
    NamingBar* bar = peer(window).naming_convention->active_bar();
    // Measured before the rename, to show later that the chip grows with its label and does not
    // cut it off.
    const int narrow = chip_of(bar, "iter_1")->width();
    QCOMPARE(chip_label(chip_of(bar, "iter_1")), QStringLiteral("Iter 1"));

    peer(window).custom_fields_section->iterator_fields()[0].name_edit->setText("Take number per reel");
    QCOMPARE(ELEMENT_DEFS().find("iter_1")->label, std::string("Take number per reel"));
    QCOMPARE(chip_label(chip_of(bar, "iter_1")), QStringLiteral("Take number per reel"));
    QVERIFY(chip_of(bar, "iter_1")->width() > narrow);

    // A chip moved to the inactive bar follows the label too; an empty label shows the id.
    bar->remove_chip("iter_1");
    // The chip is moved by hand, removed from one bar and added to the other, so that the next
    // rename has to find it in the inactive bar.
    peer(window).naming_convention->inactive_bar()->add_chip("iter_1");
    peer(window).custom_fields_section->iterator_fields()[0].name_edit->clear();
    QCOMPARE(chip_label(chip_of(peer(window).naming_convention->inactive_bar(), "iter_1")),
             QStringLiteral("iter_1"));
    // Renaming changes no value in names.
    QCOMPARE(peer(window).naming_inputs().iterator_fields.count("iter_1"), size_t(1));
}

// Follows typed values along the whole path: from the row widgets into the naming inputs, then
// into the sample name, and last into the names that the preview builds from a session file.
void FieldsPresetsTest::values_reach_names_and_the_preview() {
    MainWindow window;
    button_named(&window, "+  Custom field")->click();  // custom_1, left empty
    button_named(&window, "+  Custom field")->click();  // custom_2
    button_named(&window, "+  Iterator")->click();      // iter_3
    CustomFieldsSection& fields = *peer(window).custom_fields_section;
    fields.custom_fields()[1].input->setText("ACME");
    const auto& iter = fields.iterator_fields()[0];
    iter.prefix->setText("T");
    iter.format->setCurrentText("001");
    NamingBar* active = peer(window).naming_convention->active_bar();
    // With the other built-in parts gone, the names consist of the track, the two custom fields
    // and the iterator, which makes the expected texts short and independent of date and project.
    for (std::string_view id : BUILTIN_ELEMENT_IDS)
        if (id != "track") active->remove_chip(std::string(id));

    const NamingInputs in = peer(window).naming_inputs();
    QCOMPARE(in.custom_fields.at("custom_2").input, std::string("ACME"));
    QCOMPARE(in.iterator_fields.at("iter_3").prefix, std::string("T"));
    QCOMPARE(in.iterator_fields.at("iter_3").format, std::string("001"));
    QVERIFY(in.iterator_fields.at("iter_3").per_track);
    // The empty custom field adds nothing, not even an underscore.
    QCOMPARE(peer(window).naming_convention->sample_label()->text(),
             QStringLiteral("Preview: TrackName_ACME_T001"));

    const QString session = files_->filePath("session.txt");
    write_bytes(session, two_track_session());
    struct Case {
        bool per_track;
        QStringList names;
    };
    // Dx uses up 1 and 2. Restarting on each track gives Fx T001 again; counting across tracks
    // goes on to T003.
    for (const Case& c : {Case{true, {"Dx_ACME_T001", "Dx_ACME_T002", "Fx_ACME_T001"}},
                          Case{false, {"Dx_ACME_T001", "Dx_ACME_T002", "Fx_ACME_T003"}}}) {
        iter.per_track->setChecked(c.per_track);
        // The preview is built again in each round, so its names reflect the box as it was just
        // set.
        peer(peer(window).preview_panel).preview_from_export(session.toStdString());
        PreviewList* list = peer(peer(window).preview_panel).preview_scroll;
        // The first index is the track and the second is the clip within it, both counted from 0.
        QCOMPARE(list->show_row(0, 0).name->text(), c.names[0]);
        QCOMPARE(list->show_row(0, 1).name->text(), c.names[1]);
        QCOMPARE(list->show_row(1, 0).name->text(), c.names[2]);
    }
}

void FieldsPresetsTest::highlight_tints_new_and_restored_fields() {
    MainWindow window;
    button_named(&window, "+  Custom field")->click();
    button_named(&window, "+  Iterator")->click();
    // Restored directly with a known colour, so that the tint can be checked as a literal text
    // further down.
    peer(window).custom_fields_section->_restore_custom_field("custom_9", "Kept", "#3d9ccc", "v");
    const auto& fields = *peer(window).custom_fields_section;

    peer(window).on_chip_clicked("custom_1");
    QVERIFY(fields.custom_fields()[0].input->styleSheet().contains(element_rgba("custom_1", 0.8)));
    QVERIFY(fields.custom_fields()[0].name_edit->styleSheet().contains(element_rgba("custom_1", 0.8)));
    peer(window).on_chip_clicked("custom_9");
    // The hex pairs 3d, 9c and cc are 61, 156 and 204. A restored field's input is expected at an
    // opacity of 0.5, against 0.8 for fields added with the buttons.
    QVERIFY(fields.custom_fields()[1].input->styleSheet().contains("rgba(61,156,204,0.5)"));
    // Highlighting another element must put the earlier one back to its plain background.
    QVERIFY(fields.custom_fields()[0].input->styleSheet().contains("#2d2d2d"));
    peer(window).on_chip_clicked("iter_2");
    const auto& iter = fields.iterator_fields()[0];
    for (QWidget* w : QList<QWidget*>{iter.prefix, iter.format, iter.start, iter.name_edit})
        QVERIFY(w->styleSheet().contains(element_rgba("iter_2", 0.8)));
    const QList<QLabel*> captions = iter.row->findChildren<QLabel*>();
    // The two captions are not tinted in the element's colour; they only turn from #606060 to the
    // lighter #a0a0a0 while the iterator is highlighted.
    for (QLabel* caption : captions)
        if (caption->text() == "Type" || caption->text() == "From")
            QVERIFY(caption->styleSheet().contains("#a0a0a0"));
    peer(window).on_chip_clicked("iter_2");  // the same chip again clears it
    QVERIFY(iter.prefix->styleSheet().contains("#2d2d2d"));
    for (QLabel* caption : captions)
        if (caption->text() == "Type") QVERIFY(caption->styleSheet().contains("#606060"));
}

void FieldsPresetsTest::restored_ids_are_skipped_by_new_fields() {
    // The stored id has a gap before it: nothing uses 1 or 2, which shows whether new fields count
    // or look at the ids in use.
    store_presets(R"js({"Kept": {"active": ["date", "custom_3"], "inactive": [],
        "custom": {"custom_3": {"name": "Studio", "color": "#cc3d3d", "value": "ACME"}}, "iterators": {}}})js");
    MainWindow window;
    // One entry is the placeholder and the other is the stored preset.
    QCOMPARE(peer(window).preset_combo->count(), 2);
    QCOMPARE(peer(window).preset_combo->currentText(), PresetsRow::PLACEHOLDER);
    select_preset(window, "Kept");
    button_named(&window, "Load")->click();

    const auto& fields = *peer(window).custom_fields_section;
    // Loading sets the counter to 1, the number of restored fields, and not to the 3 in the id.
    QCOMPARE(fields.counter(), 1);
    QCOMPARE(fields.custom_fields()[0].id, std::string("custom_3"));
    QCOMPARE(fields.custom_fields()[0].input->text(), QStringLiteral("ACME"));
    QCOMPARE(peer(window).naming_convention->active_bar()->chip_ids(),
             (std::vector<std::string>{"date", "custom_3"}));
    QCOMPARE(peer(window).field_row_count(), 1);

    button_named(&window, "+  Custom field")->click();
    button_named(&window, "+  Custom field")->click();
    // The first click moves the counter from 1 to 2, giving custom_2. The second would reach 3,
    // which custom_3 already holds, so it skips on to custom_4.
    QCOMPARE(fields.custom_fields()[1].id, std::string("custom_2"));
    QCOMPARE(fields.custom_fields()[2].id, std::string("custom_4"));
    QCOMPARE(peer(window).preset_combo->currentText(), QStringLiteral("Kept"));
}

void FieldsPresetsTest::preset_round_trips_through_export_and_import() {
    const QString exported = files_->filePath("Film A.velmorpreset");
    // Declared outside the block because the second half compares the imported preset with it,
    // after the first window is gone.
    QByteArray stored_a;
    {
        MainWindow window;
        button_named(&window, "+  Custom field")->click();
        button_named(&window, "+  Iterator")->click();
        auto& fields = *peer(window).custom_fields_section;
        fields.custom_fields()[0].input->setText("ACME");
        fields.custom_fields()[0].name_edit->setText("Studio");
        fields.iterator_fields()[0].prefix->setText("R");
        fields.iterator_fields()[0].format->setCurrentText("A");
        // Deliberately not a number: a preset has to keep the text as typed, and the value must
        // come back unchanged after the import.
        fields.iterator_fields()[0].start->setText("x");
        fields.iterator_fields()[0].per_track->setChecked(false);
        peer(window).naming_convention->active_bar()->remove_chip("fps");
        peer(window).naming_convention->inactive_bar()->add_chip("fps");

        // The surrounding spaces are to be trimmed; the checks below look for "Film A" in the list
        // and in the file.
        answer_name("  Film A  ");
        button_named(&window, "Save")->click();
        QCOMPARE(peer(window).preset_combo->currentText(), QStringLiteral("Film A"));
        const Json saved = Json::parse(read_bytes(presets_path()).toStdString());
        const Json& preset = saved.at("Film A");
        QStringList keys;
        for (const auto& [key, value] : preset.items()) keys << QString::fromStdString(key);
        // The order counts here. It is not alphabetical, so it also shows that the keys are
        // written and read back in the order they were added.
        QCOMPARE(keys, (QStringList{"active", "inactive", "custom", "iterators"}));
        QCOMPARE(preset["inactive"], Json::parse(R"js(["fps"])js"));
        QCOMPARE(preset["custom"]["custom_1"]["name"], Json("Studio"));
        QCOMPARE(preset["iterators"]["iter_2"],
                 Json::parse(R"js({"name": "Iter 2", "color": ")js" + ELEMENT_DEFS().color("iter_2") +
                             R"js(", "prefix": "R", "format": "A", "start": "x", "per_track": false})js"));
        // Serialising the parsed document again must give the same bytes, which ties the file on
        // disk to the one shared writer.
        QCOMPARE(read_bytes(presets_path()), preset_document_bytes(saved));  // indentation of 2
        stored_a = QByteArray::fromStdString(preset.dump(2));

        auto seen = answer_file(exported);
        // Both answers are prepared before the click, because Export opens its two dialogs one
        // after the other within that single call.
        auto done = answer_box(QMessageBox::Ok);  // after the file dialog
        button_named(&window, "Export")->click();
        QCOMPARE(seen->title, QStringLiteral("Export Preset"));
        QCOMPARE(seen->text, QStringLiteral("Film A.velmorpreset"));
        QCOMPARE(done->title, QStringLiteral("Export Preset"));
        QCOMPARE(done->text, QStringLiteral("The preset “Film A” was exported to:\n") + exported);
        QVERIFY2(QFileInfo::exists(exported), qPrintable(exported));
        const Json file = Json::parse(read_bytes(exported).toStdString());
        // An export holds the chosen preset alone, under its name, in the same layout as the
        // store.
        QCOMPARE(file.size(), size_t(1));
        QCOMPARE(file.begin().key(), std::string("Film A"));
    }

    // A second user's folder (the first one's guard restores the variable, so it goes first).
    support_.reset();
    // The new folder has no presets file, so whatever the second window lists must have come from
    // the import.
    support_ = std::make_unique<test::TempSupportDir>();
    MainWindow window;
    auto seen = answer_file(exported);
    auto done = answer_box(QMessageBox::Ok);
    button_named(&window, "Import")->click();
    QCOMPARE(seen->title, QStringLiteral("Import Preset"));
    QCOMPARE(done->title, QStringLiteral("Import Preset"));
    QCOMPARE(done->text, QStringLiteral("Imported from “Film A.velmorpreset”:\n1 preset added: Film A"));
    QCOMPARE(peer(window).preset_combo->currentText(), QStringLiteral("Film A"));
    const Json imported = Json::parse(read_bytes(presets_path()).toStdString());
    // Comparing the dumped texts is stricter than comparing the values, since a changed key order
    // would show up as well.
    QCOMPARE(QByteArray::fromStdString(imported.at("Film A").dump(2)), stored_a);

    // No preset is picked first: the import has already selected the one it added.
    button_named(&window, "Load")->click();
    const auto& fields = *peer(window).custom_fields_section;
    QCOMPARE(fields.custom_fields()[0].input->text(), QStringLiteral("ACME"));
    QCOMPARE(ELEMENT_DEFS().find("custom_1")->label, std::string("Studio"));
    QCOMPARE(fields.iterator_fields()[0].format->currentText(), QStringLiteral("A"));
    QCOMPARE(fields.iterator_fields()[0].start->text(), QStringLiteral("x"));
    QVERIFY(!fields.iterator_fields()[0].per_track->isChecked());
    QCOMPARE(peer(window).naming_convention->inactive_bar()->chip_ids(), std::vector<std::string>{"fps"});
}

void FieldsPresetsTest::load_keeps_built_in_inputs_and_marks_the_preview_stale() {
    store_presets(
        R"js({"Bare": {"active": ["track"], "inactive": ["date"], "custom": {}, "iterators": {}}})js");
    MainWindow window;
    // Added so that loading has something to remove; the preset itself has no fields.
    button_named(&window, "+  Iterator")->click();
    peer(window).project_name->setText("Keep Me");
    peer(window).fps_combo->setCurrentText("25fps");
    const QString session = files_->filePath("session.txt");
    write_bytes(session, two_track_session());
    // A preview has to exist before the load, because the warning tells that shown names no longer
    // match the current settings.
    peer(peer(window).preview_panel).preview_from_export(session.toStdString());
    // The window is not shown, so the label is asked whether it would be visible within its panel.
    QVERIFY(!peer(peer(window).preview_panel).warning_label->isVisibleTo(peer(window).preview_panel));

    select_preset(window, "Bare");
    button_named(&window, "Load")->click();
    QCOMPARE(peer(window).project_name->text(), QStringLiteral("Keep Me"));
    QCOMPARE(peer(window).fps_combo->currentText(), QStringLiteral("25fps"));
    // Loading replaces the fields instead of adding to them, and the registry entry goes along
    // with the row.
    QVERIFY(peer(window).custom_fields_section->iterator_fields().empty());
    QVERIFY(!ELEMENT_DEFS().contains("iter_1"));
    QCOMPARE(peer(window).naming_convention->active_bar()->chip_ids(), std::vector<std::string>{"track"});
    QCOMPARE(peer(window).naming_convention->inactive_bar()->chip_ids(), std::vector<std::string>{"date"});
    QVERIFY(peer(peer(window).preview_panel).warning_label->isVisibleTo(peer(window).preview_panel));
    QCOMPARE(peer(window).naming_convention->sample_label()->text(), QStringLiteral("Preview: TrackName"));
}

void FieldsPresetsTest::load_of_a_damaged_stored_preset_uses_what_it_can() {
    // Hand-edited: a colour that would end up in a style sheet, a built-in id as a field, a
    // field that is not an object, an unknown format, ids in the bars that exist nowhere.
    store_presets(R"js({"Edited": {"active": ["custom_1", "track", "custom_7", 5], "inactive": "date",
        "custom": {"custom_1": {"name": "A", "color": "red;background:url(x)", "value": "v"},
                   "date": {"name": "Date again", "color": "#000000"}, "custom_2": 7},
        "iterators": {"iter_4": {"name": "N", "color": "#101010", "format": "0001", "start": 3}}}})js");
    MainWindow window;
    // This field takes the id custom_1, which the preset uses too, so the load must clear it
    // before restoring its own.
    button_named(&window, "+  Custom field")->click();
    select_preset(window, "Edited");
    button_named(&window, "Load")->click();

    const auto& fields = *peer(window).custom_fields_section;
    // Of the three stored entries only custom_1 survives: "date" is a built-in id and the value of
    // custom_2 is a number, not an object.
    QCOMPARE(fields.custom_fields().size(), size_t(1));
    // A colour not in the #rrggbb form is replaced by the fallback, so the stored text never
    // reaches a style sheet.
    QCOMPARE(ELEMENT_DEFS().color("custom_1"), std::string(FALLBACK_ELEMENT_COLOR));
    QVERIFY(!fields.custom_fields()[0].input->styleSheet().contains("url"));
    QCOMPARE(ELEMENT_DEFS().find("date")->label, std::string("Date"));
    // The format "0001" is not among the choices, so the default "1" is used; the start 3 is a
    // number where a text is expected, so it falls back to "1" as well.
    QCOMPARE(fields.iterator_fields()[0].format->currentText(), QStringLiteral("1"));
    QCOMPARE(fields.iterator_fields()[0].start->text(), QStringLiteral("1"));
    // "custom_7" belongs to no field and 5 is not a text, so both are dropped while the usable
    // chips keep their order.
    QCOMPARE(peer(window).naming_convention->active_bar()->chip_ids(),
             (std::vector<std::string>{"custom_1", "track"}));
    // The stored value is a single text and not a list, which counts as an empty bar.
    QVERIFY(peer(window).naming_convention->inactive_bar()->chip_ids().empty());
    QCOMPARE(peer(window).field_row_count(), 2);
}

void FieldsPresetsTest::malformed_import_is_refused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("reason");
    // A size of 0 leaves the file as its bytes were written; any other size stretches it
    // afterwards.
    QTest::newRow("not JSON") << QByteArray("{\"Film\": ") << qint64(0) << "not valid JSON";
    QTest::newRow("an array") << QByteArray("[{\"active\": []}]") << qint64(0)
                              << "does not hold an object of presets";
    QTest::newRow("colour injection")
        << QByteArray(
               R"js({"Film": {"custom": {"custom_1": {"name": "n", "color": "red;background:url(x)"}}}})js")
        << qint64(0) << "Preset \"Film\": field \"custom_1\" has no colour of the form \"#rrggbb\"";
    // 50 * 1024 * 1024 is 52428800 bytes. The refusal must name the size, not the contents.
    QTest::newRow("50 MB") << QByteArray() << qint64(50) * 1024 * 1024 << "too large";
}

void FieldsPresetsTest::malformed_import_is_refused() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, reason);
    const QByteArray before =
        R"js({"Old": {"active": ["date"], "inactive": [], "custom": {}, "iterators": {}}})js";
    store_presets(before);
    const QString path = files_->filePath("bad.velmorpreset");
    write_bytes(path, bytes);
    // Stretching the file on disk avoids building 50 MB of test data in memory.
    if (size) QVERIFY(QFile::resize(path, size));

    MainWindow window;
    answer_file(path);
    // The error box follows the file dialog.
    std::shared_ptr<BoxSeen> box;
    when_shown<QFileDialog>([](QFileDialog*) {});
    // Runs once the event loop turns, which happens inside the file dialog that Import opens. The
    // reference to `box` holds, since the click does not return before the import is over.
    QTimer::singleShot(0, [&box] { box = answer_box(QMessageBox::Ok); });
    button_named(&window, "Import")->click();
    QVERIFY(box);
    QCOMPARE(box->title, QStringLiteral("Import Error"));
    QVERIFY2(box->text.startsWith("Could not read file:\n"), qPrintable(box->text));
    QVERIFY2(box->text.contains(reason), qPrintable(box->text));
    // A refused import must leave the stored presets untouched, byte for byte.
    QCOMPARE(read_bytes(presets_path()), before);
    QVERIFY(read_log_text().contains("[WARNING] Preset import failed: "));
    QCOMPARE(peer(window).preset_combo->count(), 2);
}

void FieldsPresetsTest::import_asks_per_existing_name() {
    store_presets(R"js({"A": {"active": ["date"]}, "B": {"active": ["track"]}})js");
    const QString path = files_->filePath("two.velmorpreset");
    // A and B clash with stored names and C is new, so a single import covers keeping, replacing
    // and adding.
    write_bytes(path, R"js({"A": {"active": ["project"]}, "B": {"active": ["fps"]}, "C": {"active": []}})js");
    MainWindow window;
    answer_file(path);
    std::shared_ptr<BoxSeen> first, second, done;
    QTimer::singleShot(0, [&] { first = answer_box(QMessageBox::No); });
    // Each box comes after the one before is answered.
    auto* chain = new QTimer(&window);
    connect(chain, &QTimer::timeout, [&] {
        // Each answer is prepared only when the previous box has been seen. Two waiting drivers of
        // the same type would both watch for the first box, and the wrong one might answer it.
        if (first && !first->text.isEmpty() && !second) second = answer_box(QMessageBox::Yes);
        if (second && !second->text.isEmpty() && !done) done = answer_box(QMessageBox::Ok);
    });
    chain->start(5);
    button_named(&window, "Import")->click();
    // Stopped as soon as the import is over, so that no further answer is prepared for a box that
    // will not come.
    chain->stop();
    QVERIFY(first && second && done);
    QCOMPARE(first->title, QStringLiteral("Preset exists"));
    QCOMPARE(first->text, QStringLiteral("Preset \"A\" already exists. Overwrite?"));
    QCOMPARE(second->text, QStringLiteral("Preset \"B\" already exists. Overwrite?"));
    // What the import did, by the overwrite answers.
    QCOMPARE(done->title, QStringLiteral("Import Preset"));
    QCOMPARE(done->text,
             QStringLiteral("Imported from “two.velmorpreset”:\n1 preset added: C\n1 preset replaced: "
                            "B\n1 preset kept unchanged: A"));
    // The log joins the same parts with semicolons, so one import stays on one line.
    QVERIFY(read_log_text().contains(
        "[INFO] Imported from “two.velmorpreset”: 1 preset added: C; 1 preset replaced: B; 1 preset kept "
        "unchanged: A"));
    const Json stored = Json::parse(read_bytes(presets_path()).toStdString());
    // A keeps its stored chips after No, while B takes the imported ones after Yes.
    QCOMPARE(stored["A"]["active"], Json::parse(R"js(["date"])js"));
    QCOMPARE(stored["B"]["active"], Json::parse(R"js(["fps"])js"));
    QCOMPARE(peer(window).preset_combo->currentText(), QStringLiteral("C"));
}

void FieldsPresetsTest::broken_store_is_kept_before_save() {
    const QByteArray broken = "{\"Mine\": {\"active\": [\"da";  // cut short by a full disk
    store_presets(broken);
    MainWindow window;
    // Only the placeholder is listed: an unreadable store counts as empty and does not stop the
    // window from opening.
    QCOMPARE(peer(window).preset_combo->count(), 1);

    answer_name("New");
    button_named(&window, "Save")->click();
    const QStringList copies = QDir(support_->path()).entryList({"presets.json.unreadable-*"}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    // The copy must hold the damaged bytes exactly, since Save is about to replace the file and a
    // user may still want to rescue presets from it.
    QCOMPARE(read_bytes(support_->file(copies.front())), broken);
    const Json stored = Json::parse(read_bytes(presets_path()).toStdString());
    // The new store holds only the new preset; nothing is guessed from the damaged text.
    QCOMPARE(stored.size(), size_t(1));
    QVERIFY(stored.contains("New"));
    QVERIFY(read_log_text().contains("Presets file could not be read; kept a copy as "));
}

void FieldsPresetsTest::failed_write_is_reported() {
    // Something that is not a file stands where presets.json goes.
    QVERIFY(QDir().mkpath(presets_path()));
    MainWindow window;
    answer_name("New");
    std::shared_ptr<BoxSeen> box;
    // Prepared from within the event loop of the name dialog, so the answer is waiting when the
    // error box follows it.
    QTimer::singleShot(0, [&box] { box = answer_box(QMessageBox::Ok); });
    button_named(&window, "Save")->click();
    QTRY_VERIFY(box && !box->text.isEmpty());
    QCOMPARE(box->title, QStringLiteral("Save Preset"));
    QVERIFY2(box->text.startsWith("Could not save presets:\nCould not write "), qPrintable(box->text));
    // A preset that was not written must not appear in the list, where it would look saved.
    QCOMPARE(peer(window).preset_combo->count(), 1);
    QVERIFY(QFileInfo(presets_path()).isDir());
}

void FieldsPresetsTest::delete_and_export_need_a_selection() {
    store_presets(R"js({"A": {"active": ["date"]}, "B": {"active": ["track"]}})js");
    MainWindow window;
    QCOMPARE(peer(window).preset_combo->count(), 3);

    // An export without a selection ends with this notice, so no answer for a file dialog is
    // prepared.
    auto box = answer_box(QMessageBox::Ok);
    button_named(&window, "Export")->click();
    QCOMPARE(box->title, QStringLiteral("Export Preset"));
    QCOMPARE(box->text, QStringLiteral("Please select a preset to export."));

    button_named(&window, "Delete")->click();  // the placeholder: nothing happens
    QCOMPARE(Json::parse(read_bytes(presets_path()).toStdString()).size(), size_t(2));

    // Delete asks first, naming the preset; No keeps it and the selection.
    select_preset(window, "A");
    // The first round answers No and checks both the file and the selection; the second answers
    // Yes on the same, still selected preset.
    auto declined = answer_box(QMessageBox::No);
    button_named(&window, "Delete")->click();
    QCOMPARE(declined->title, QStringLiteral("Delete Preset"));
    QCOMPARE(declined->text, QStringLiteral("Delete the preset “A”?"));
    QCOMPARE(Json::parse(read_bytes(presets_path()).toStdString()).size(), size_t(2));
    QCOMPARE(peer(window).preset_combo->currentText(), QStringLiteral("A"));

    answer_box(QMessageBox::Yes);
    button_named(&window, "Delete")->click();
    const Json stored = Json::parse(read_bytes(presets_path()).toStdString());
    QCOMPARE(stored.size(), size_t(1));
    QVERIFY(stored.contains("B"));
    // After a deletion the list goes back to the placeholder and does not move on to B, so a
    // second Delete would not remove another preset.
    QCOMPARE(peer(window).preset_combo->currentText(), PresetsRow::PLACEHOLDER);
    QCOMPARE(peer(window).preset_combo->count(), 2);
}

QTEST_MAIN(FieldsPresetsTest)
#include "fields_presets_test.moc"
