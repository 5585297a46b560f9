// The options and report dialogs on their own, offscreen, with real audio files and the real
// ffmpeg: first state and loading of the options, the report's label, rows, colours, verdict
// columns, tooltips and size, the CSV export through its button, and closing in every state.
#include <QCheckBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "accessible_text.h"
#include "analysis_options_dialog_peer.h"
#include "csv_reader.h"
#include "diagnostics_log/diagnostics_log.h"
#include "log_lines.h"
#include "loudness_report_dialog_peer.h"
#include "modal_driver.h"
#include "report_test_support.h"
#include "temp_env.h"
#include "velmor/loudness/result_text.h"
#include "velmor/report/analysis_options.h"
#include "velmor/report/analysis_options_dialog.h"
#include "velmor/report/loudness_csv.h"
#include "velmor/report/loudness_report_dialog.h"

using namespace velmor;

namespace {

using velmor::test::log_has;

// Returns the keys of the ticked boxes in the order the dialog holds them, so comparing with a
// literal list checks the order as well as the choice.
QStringList ticked(const AnalysisOptionsDialog& dialog) {
    QStringList keys;
    for (const auto& [key, box] : peer(dialog).standard_boxes)
        if (box->isChecked()) keys << QString::fromStdString(key);
    return keys;
}

// Reads the header texts from the model rather than the view. The set of columns changes with the
// options, so tests find a column through this list instead of by a fixed number.
QStringList headers(const LoudnessReportDialog& dialog) {
    QStringList names;
    const QAbstractItemModel* model = peer(dialog).results_table->model();
    for (int c = 0; c < model->columnCount(); ++c) names << model->headerData(c, Qt::Horizontal).toString();
    return names;
}

// Finds the column by its header text and returns the model's value as a string. Colour roles come
// back as a name such as "#3a1a1a", or as an empty string when the model sets no brush, so "no
// colour" can be compared with QString().
QString cell(const LoudnessReportDialog& dialog, int row, const QString& header, int role = Qt::DisplayRole) {
    const QAbstractItemModel* model = peer(dialog).results_table->model();
    const int column = int(headers(dialog).indexOf(header));
    // indexOf gives -1 for a header that is not shown. Returning a readable marker makes a failed
    // comparison say which column was missing, where an invalid index would just look like an
    // empty cell.
    if (column < 0) return "<no column " + header + ">";
    const QVariant value = model->data(model->index(row, column), role);
    if (role == Qt::BackgroundRole || role == Qt::ForegroundRole)
        return value.isValid() ? value.value<QBrush>().color().name() : QString();
    return value.toString();
}

// An enabled save button is the sign that the results have arrived. qWaitFor runs the event loop
// meanwhile, which the worker's queued signals need in order to be delivered. After a worker
// failure the button stays disabled, so this would wait out the whole time and return false.
bool wait_for_results(LoudnessReportDialog& dialog, int ms = 30000) {
    return QTest::qWaitFor([&] { return peer(dialog).save_btn->isEnabled(); }, ms);
}

// Makes no check for an unknown header as cell() does, so pass a header that headers() lists.
QString header_tip(const LoudnessReportDialog& dialog, const QString& header) {
    const QAbstractItemModel* model = peer(dialog).results_table->model();
    return model->headerData(int(headers(dialog).indexOf(header)), Qt::Horizontal, Qt::ToolTipRole)
        .toString();
}

// The columns before the verdicts when both optional measurements are run. Without them "DG LUFS"
// and "Leq(m)" are absent, so this list fits just the tests that tick every known standard.
const QStringList FIXED = {"Clip", "Track", "Dur",   "SR / Bit / Ch", "LUFS I",   "DG LUFS", "dBTP",
                           "LRA",  "Max M", "Max S", "Leq(m)",        "Dialnorm", "Clips"};
// One verdict column per known standard, in the same order as the boxes of the options dialog;
// they follow FIXED in the table.
const QStringList CODES = {"EBU", "NFLX", "AMZN", "USB", "YT", "THEA", "TRLR"};

// Opened without text mode, so line endings are compared byte for byte. The marker keeps a missing
// file from passing as an empty one.
std::string read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<unreadable>");
}

// Finished results handed to a dialog whose own (empty) analysis has ended, as the worker would.
void show_results(LoudnessReportDialog& dialog, const QList<LoudnessResult>& results) {
    // The dialog's own analysis of an empty map has to end first: its finished signal, delivered
    // later, would replace the results handed over here. A failing QVERIFY returns from this
    // helper and not from the calling test.
    dialog.show();
    QVERIFY(wait_for_results(dialog));
    peer(dialog)._on_finished(results);
}

// Builds a result without measuring a file. The true peak is set 12 dB above the loudness, so the
// expected tooltips can be worked out by hand: -16 LUFS gives a peak of -4 dBTP, and -23 LUFS
// gives -11.
LoudnessResult measured(const std::string& name, double lufs) {
    LoudnessResult r;
    r.name = name;
    r.track = "Dx";
    r.duration = 10.0;
    r.sample_rate = 48000;
    r.bit_depth = 24;
    r.channels = 2;
    r.lufs = lufs;
    r.true_peak = lufs + 12.0;
    r.lra = 5.0;
    return r;
}

}  // namespace

// Qt Test calls the private slots in the order they are declared, with init() before and cleanup()
// after each test and each data row. The tests therefore share no files through the two folders,
// and can be reordered or run singly as far as those are concerned.
class ReportDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // A slot ending in _data is not a test itself: it fills the table from which the test of the
    // same name fetches its values, row by row.
    void options_first_use_data();
    void options_first_use();
    void options_restore_saved_choices();
    void options_record_from_ticks();
    void options_read_out_as_shown_and_toggled_by_assistive_technology();
    void report_rows_label_and_colours();
    void report_without_optional_measurements();
    void report_sizes_itself_to_the_table();
    void long_name_far_down_is_not_cut();
    void close_after_finish_ends_idle_thread_at_once();
    void close_mid_analysis_kills_ffmpeg_within_five_seconds();
    void handlers_do_nothing_once_closing();
    void worker_failure_is_shown_and_nothing_can_be_saved();
    void report_labels_read_out_as_shown();
    void verdict_columns_of_a_custom_spec();
    void export_csv_writes_the_analysed_clips();
    void export_csv_name_and_replacing_data();
    void export_csv_name_and_replacing();
    void export_csv_failure_is_shown_and_logged();
    void float_file_and_silent_channel_read_plainly();

private:
    // The outer vector holds the channels and the inner ones their samples. Returns the full path,
    // ready to go into a ClipFileMap entry.
    std::string write_clip(const std::string& name, const std::vector<std::vector<float>>& audio);
    // The options dialog reads analysis_opts.json from this folder, so choices saved by one test
    // do not become the first state of the next.
    std::unique_ptr<test::TempSupportDir> support_;
    // Holds the clips a test writes. Both folders are pointers so that init() can make new ones
    // and cleanup() can delete them between tests.
    std::unique_ptr<QTemporaryDir> media_;
};

void ReportDialogsTest::init() {
    support_ = std::make_unique<test::TempSupportDir>();
    media_ = std::make_unique<QTemporaryDir>();
}

void ReportDialogsTest::cleanup() {
    // The dialogs are locals of the test functions and are already destroyed here, so the folders
    // go after the objects that used them. QTemporaryDir deletes its contents in its destructor.
    media_.reset();
    support_.reset();
}

std::string ReportDialogsTest::write_clip(const std::string& name,
                                          const std::vector<std::vector<float>>& audio) {
    const std::string path = media_->filePath(QString::fromStdString(name)).toStdString();
    // 48 kHz and 24-bit PCM are what the "48000 / 24b / …" cells expect; changing the format here
    // changes those texts.
    test::write_audio(path, audio, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    return path;
}

// The rows fit a maximum of min(processors, 8) and a first value of min(processors, 4). With 16
// processors that gives 8 and 4; with 2 both are 2, because the value cannot exceed the maximum.
void ReportDialogsTest::options_first_use_data() {
    QTest::addColumn<int>("processors");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::newRow("1 processor") << 1 << 1 << 1;
    QTest::newRow("2 processors") << 2 << 2 << 2;
    QTest::newRow("4 processors") << 4 << 4 << 4;
    QTest::newRow("16 processors") << 16 << 8 << 4;
}

void ReportDialogsTest::options_first_use() {
    QFETCH(int, processors);
    QFETCH(int, maximum);
    QFETCH(int, value);
    // The processor count is passed in, so the expected numbers do not depend on the machine that
    // runs the test.
    AnalysisOptionsDialog dialog(nullptr, processors);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Analysis Options"));
    QCOMPARE(dialog.width(), 380);
    QCOMPARE(ticked(dialog), (QStringList{"EBU R128", "Netflix", "Amazon", "Broadcast US", "YouTube",
                                          "Theatrical", "Cinema Trailer"}));
    // The visible labels differ from the stored keys: "Amazon" is shown as "Amazon (preset)".
    // Saved options use the keys, so rewording a label must leave the key alone.
    QStringList labels;
    for (const auto& [key, box] : peer(dialog).standard_boxes) labels << box->text();
    QCOMPARE(labels, (QStringList{"EBU R128", "Netflix", "Amazon (preset)", "US Broadcast / ATSC A/85",
                                  "YouTube (reference)", "Theatrical (reference)", "Cinema Trailer"}));
    QCOMPARE(peer(dialog).workers_spin->minimum(), 1);
    QCOMPARE(peer(dialog).workers_spin->maximum(), maximum);
    QCOMPARE(peer(dialog).workers_spin->value(), value);
    QVERIFY(peer(dialog).run_btn->isDefault());
}

void ReportDialogsTest::options_restore_saved_choices() {
    // Saved before Cinema Trailer existed, on a machine with more processors.
    QFile file(support_->file("analysis_opts.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Three cases in one record: Netflix is enabled, the other five listed standards are known but
    // not enabled, and Cinema Trailer is in neither list. The saved 6 workers are more than the 4
    // processors given below.
    file.write(R"({"enabled_standards": ["Netflix"], "known_standards": ["EBU R128", "Netflix", "Amazon",
                 "Broadcast US", "YouTube", "Theatrical"], "run_di": true, "run_leqm": false, "max_workers": 6})");
    file.close();
    AnalysisOptionsDialog dialog(nullptr, 4);
    // A standard that is known but not enabled was unticked by the user and stays so. One missing
    // from known_standards is new to the saved record and starts ticked, which is why Cinema
    // Trailer appears beside Netflix.
    QCOMPARE(ticked(dialog), (QStringList{"Netflix", "Cinema Trailer"}));
    // The saved 6 is cut to the spin box's maximum of 4.
    QCOMPARE(peer(dialog).workers_spin->value(), 4);

    // A file that cannot be read leaves the first state.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not json");
    file.close();
    AnalysisOptionsDialog unreadable(nullptr, 2);
    // Seven ticks and min(2, 4) = 2 workers are the same state as on first use, so the broken file
    // had no partial effect.
    QCOMPARE(ticked(unreadable).size(), 7);
    QCOMPARE(peer(unreadable).workers_spin->value(), 2);
}

void ReportDialogsTest::options_record_from_ticks() {
    // No options file exists in the fresh folder, so the boxes start ticked and each click below
    // takes one away.
    AnalysisOptionsDialog dialog(nullptr, 8);
    for (auto& [key, box] : peer(dialog).standard_boxes)
        if (key == "Netflix" || key == "Amazon" || key == "YouTube") box->click();
    peer(dialog).workers_spin->setValue(3);
    // Comparing the dumped text fixes the order of the keys as well as their values.
    // known_standards still names all seven, since it records what was on offer and not what was
    // ticked. The test never sets run_di or run_leqm itself: with these four standards left, the
    // record has to come out with false and true.
    const Json opts = dialog.get_opts();
    QCOMPARE(
        QString::fromStdString(opts.dump()),
        QString(R"({"enabled_standards":["EBU R128","Broadcast US","Theatrical","Cinema Trailer"],)"
                R"("known_standards":["EBU R128","Netflix","Amazon","Broadcast US","YouTube","Theatrical",)"
                R"("Cinema Trailer"],"run_di":false,"run_leqm":true,"max_workers":3})"));
    // The round trip through the file: a second dialog must show the three clicked boxes unticked,
    // which works because they are listed in known_standards.
    AnalysisOptionsDialog::save_opts(opts);
    AnalysisOptionsDialog again(nullptr, 8);
    QCOMPARE(ticked(again), (QStringList{"EBU R128", "Broadcast US", "Theatrical", "Cinema Trailer"}));
    QCOMPARE(peer(again).workers_spin->value(), 3);

    // Saving into a folder that cannot be made fails quietly.
    test::ScopedEnv blocked("VELMOR_SUPPORT_DIR", QFile::encodeName(media_->filePath("file/inside")));
    // A plain file now stands where the parent folder would have to be, so "file/inside" cannot be
    // created, whatever rights the user has.
    QFile(media_->filePath("file")).open(QIODevice::WriteOnly);
    // There is nothing to compare: the test passes when the call returns. A message box would
    // block here, because no driver is present to answer it.
    AnalysisOptionsDialog::save_opts(opts);
}

// A screen reader reads every label as it shows, and its toggle action ticks a standard off as a
// click does.
void ReportDialogsTest::options_read_out_as_shown_and_toggled_by_assistive_technology() {
    AnalysisOptionsDialog dialog(nullptr, 4);
    // Makes sure that labels were found at all; with none, the empty list expected next would
    // prove nothing.
    QVERIFY(test::text_label_count(&dialog) >= 5);
    // The helpers return the offending widgets, so a failure prints which ones differ instead of a
    // bare false.
    QCOMPARE(test::labels_named_otherwise(&dialog), QStringList());
    QCOMPARE(test::toggles_unlike_clicks(&dialog), QStringList());

    QCheckBox* netflix = nullptr;
    for (auto& [key, box] : peer(dialog).standard_boxes)
        if (key == "Netflix") netflix = box;
    // The null check comes first, so a renamed key fails the test before the helper is called.
    QVERIFY(netflix && test::toggle_by_accessibility(netflix));
    QVERIFY(!ticked(dialog).contains("Netflix"));
    // Enabled keys are written in box order, so a ticked Netflix would stand directly after EBU
    // R128. The search text includes "enabled_standards" because the same pair of names also
    // occurs in known_standards, where it is correct.
    QVERIFY(!QString::fromStdString(dialog.get_opts().dump())
                 .contains(R"("enabled_standards":["EBU R128","Netflix")"));
}

// Three clips, one of them not audio: the error row carries its message, the others are measured
// and coloured against the fixed limits; the gated loudness cell explains itself in its tooltip.
void ReportDialogsTest::report_rows_label_and_colours() {
    // tone() takes the length in seconds, the level in dB and the number of channels, with one
    // channel as the default. The second clip is 2.5 s long on purpose: it is shorter than the 3 s
    // window of short-term loudness.
    const std::string loud = write_clip("Loud.wav", test::tone(3.0, 0.0, 2));
    const std::string quiet = write_clip("Quiet.wav", test::tone(2.5, -30.0));
    const std::string broken = media_->filePath("Broken.wav").toStdString();
    QFile bad(QString::fromStdString(broken));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("RIFF\x10\x00\x00\x00WAVEjunkjunkjunkjunk");
    bad.close();

    ClipFileMap map = {
        {"Loud", "Mx", {loud}, 0}, {"Broken", "FX", {broken}, 48000}, {"Quiet", "Dx", {quiet}, 96000}};
    // Ticking all known standards switches on both optional measurements, so the full FIXED and
    // CODES columns appear.
    LoudnessReportDialog dialog(map, "Reel 1", SessionHeader{}, make_analysis_opts(known_standards(), 2));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Loudness Report"));
    // The event loop has not run since the constructor, so no queued signal from the worker can
    // have changed the label or the bar yet. These checks do not race with the analysis.
    QCOMPARE(peer(dialog).status_label->text(), QStringLiteral("Analysing 3 clip(s)…"));
    QCOMPARE(peer(dialog).progress_bar->maximum(), 3);
    QVERIFY(!peer(dialog).save_btn->isEnabled());
    QVERIFY(!peer(dialog).csv_btn->isEnabled());
    dialog.show();
    // isVisible() is false for every child of a hidden window, so these two checks mean something
    // only after show().
    QVERIFY(!peer(dialog).results_table->isVisible());
    QVERIFY(!peer(dialog).limits_label->isVisible());
    QVERIFY(wait_for_results(dialog));

    // A clip that failed is counted among the analysed ones: three clips with one error, not two
    // and one.
    QCOMPARE(peer(dialog).status_label->text(), QStringLiteral("Done — 3 clips analysed, 1 error(s)."));
    QVERIFY(log_has("INFO", "Loudness analysis complete: 3 clip(s), 1 error(s)."));
    // The progress counts the failed clip too, so the bar still reaches its maximum.
    QCOMPARE(peer(dialog).progress_bar->value(), 3);
    QVERIFY(peer(dialog).results_table->isVisible());
    QCOMPARE(headers(dialog), FIXED + CODES);
    QCOMPARE(peer(dialog).results_table->model()->rowCount(), 3);

    // Rows in the map's order.
    QCOMPARE(cell(dialog, 0, "Clip"), QStringLiteral("Loud"));
    // Two workers may finish in a different order than they began; the rows must not follow that.
    QCOMPARE(cell(dialog, 1, "Clip"), QStringLiteral("Broken"));
    QCOMPARE(cell(dialog, 2, "Track"), QStringLiteral("Dx"));

    // results() has the same order as the table rows, so index 1 is the broken clip here and in
    // the cells below.
    const LoudnessResult& failed = peer(dialog).results()[1];
    QVERIFY(failed.is_error());
    // An error row has no duration, so its Dur cell carries the first 40 characters of the
    // message.
    QCOMPARE(cell(dialog, 1, "Dur"), QString::fromStdString(*failed.error).left(40));
    // Without a message longer than 40 characters the comparison above would also pass if nothing
    // were cut.
    QVERIFY(failed.error->size() > 40);
    // A failed clip has no numbers, so these cells show a dash and get neither the pass nor the
    // fail colour.
    for (const QString& header : {"SR / Bit / Ch", "LUFS I", "DG LUFS", "dBTP", "Clips"}) {
        QCOMPARE(cell(dialog, 1, header), QStringLiteral("—"));
        QCOMPARE(cell(dialog, 1, header, Qt::BackgroundRole), QString());
    }

    QCOMPARE(cell(dialog, 0, "Dur"), QStringLiteral("0:03"));
    QCOMPARE(cell(dialog, 0, "SR / Bit / Ch"), QStringLiteral("48000 / 24b / 2ch"));
    QCOMPARE(cell(dialog, 2, "SR / Bit / Ch"), QStringLiteral("48000 / 24b / 1ch"));
    // The loud tone fails loudness and true peak, the quiet one fails loudness but passes the peak.
    QCOMPARE(cell(dialog, 0, "LUFS I", Qt::BackgroundRole), QStringLiteral("#3a1a1a"));
    // "#3a1a1a" behind "#cc5555" marks a fail and "#1a3a1a" behind "#55cc66" a pass. The verdict
    // columns further down use the same backgrounds.
    QCOMPARE(cell(dialog, 0, "LUFS I", Qt::ForegroundRole), QStringLiteral("#cc5555"));
    QCOMPARE(cell(dialog, 0, "dBTP", Qt::BackgroundRole), QStringLiteral("#3a1a1a"));
    QCOMPARE(cell(dialog, 2, "dBTP", Qt::BackgroundRole), QStringLiteral("#1a3a1a"));
    QCOMPARE(cell(dialog, 2, "dBTP", Qt::ForegroundRole), QStringLiteral("#55cc66"));
    QCOMPARE(cell(dialog, 2, "Clips"), QStringLiteral("0"));
    QCOMPARE(cell(dialog, 2, "Clips", Qt::BackgroundRole), QString());
    // Compared with the dialog's own result and not with a literal, so the test checks the
    // rounding to one decimal without depending on the exact value ffmpeg measures.
    QCOMPARE(cell(dialog, 0, "LUFS I"), QString::number(peer(dialog).results()[0].lufs, 'f', 1));
    // A tone is no speech: no gated value, and the tooltip says why.
    QCOMPARE(cell(dialog, 0, "DG LUFS"), QStringLiteral("—"));
    QCOMPARE(cell(dialog, 0, "DG LUFS", Qt::BackgroundRole), QString());
    // Ensures that the tooltip comparison that follows is not one empty text against another.
    QVERIFY(!peer(dialog).results()[0].dialog_info.empty());
    QCOMPARE(cell(dialog, 0, "DG LUFS", Qt::ToolTipRole),
             QString::fromStdString(peer(dialog).results()[0].dialog_info));
    QCOMPARE(cell(dialog, 0, "LUFS I", Qt::ToolTipRole), QString());
    const QAbstractItemModel* model = peer(dialog).results_table->model();
    // Column 0, the clip name, is aligned left, while column 4, "LUFS I" in FIXED, is centred like
    // a number.
    QCOMPARE(model->data(model->index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(peer(dialog)
                 .results_table->model()
                 ->data(peer(dialog).results_table->model()->index(0, 4), Qt::TextAlignmentRole)
                 .value<Qt::Alignment>(),
             Qt::Alignment(Qt::AlignCenter));
    QVERIFY(!(peer(dialog).results_table->model()->flags(peer(dialog).results_table->model()->index(0, 0)) &
              Qt::ItemIsEditable));

    // Max M and Max S with one decimal, "—" for the 2.5 s clip that has no 3 s window; a clip
    // failing to be measured has no verdict.
    QCOMPARE(cell(dialog, 0, "Max M"), QString::number(peer(dialog).results()[0].max_momentary, 'f', 1));
    QCOMPARE(cell(dialog, 0, "Max S"), QString::number(peer(dialog).results()[0].max_short_term, 'f', 1));
    // Momentary loudness uses a 400 ms window, which fits into 2.5 s, so this clip has a Max M
    // although it has no Max S.
    QCOMPARE(cell(dialog, 2, "Max M"), QString::number(peer(dialog).results()[2].max_momentary, 'f', 1));
    // A value that could not be measured is NaN. It needs std::isnan, since NaN compares unequal
    // even to itself.
    QVERIFY(std::isnan(peer(dialog).results()[2].max_short_term));
    QCOMPARE(cell(dialog, 2, "Max S"), QStringLiteral("—"));
    // The message is shown once, in the Dur cell; the verdicts and maxima of the failed row stay
    // without text, tooltip or colour.
    for (const QString& code : CODES + QStringList{"Max M", "Max S"}) {
        QCOMPARE(cell(dialog, 1, code), QStringLiteral("—"));
        QCOMPARE(cell(dialog, 1, code, Qt::ToolTipRole), QString());
        QCOMPARE(cell(dialog, 1, code, Qt::BackgroundRole), QString());
    }
    // Verdicts per standard, readable without colour, with the reason and the gain as tooltip.
    const Verdict loud_ebu = judge_standard(peer(dialog).results()[0], *find_standard("EBU R128"));
    QCOMPARE(cell(dialog, 0, "EBU"), QStringLiteral("FAIL"));
    QCOMPARE(cell(dialog, 0, "EBU", Qt::BackgroundRole), QStringLiteral("#3a1a1a"));
    // The first check ties the cell to the verdict function, the second fixes the wording. The
    // measured numbers are left out of the second, and its signs are the typographic minus U+2212,
    // not a hyphen.
    QCOMPARE(cell(dialog, 0, "EBU", Qt::ToolTipRole), verdict_tooltip(loud_ebu));
    QVERIFY2(cell(dialog, 0, "EBU", Qt::ToolTipRole).startsWith("integrated ") &&
                 cell(dialog, 0, "EBU", Qt::ToolTipRole).contains(" LUFS above −22.0; gain −") &&
                 cell(dialog, 0, "EBU", Qt::ToolTipRole).contains(" dB, true peak after "),
             qPrintable(cell(dialog, 0, "EBU", Qt::ToolTipRole)));
    // The quiet tone passes YouTube (no lower bound) and shows the gain up to its -14 LUFS.
    QCOMPARE(cell(dialog, 2, "YT"), QStringLiteral("PASS"));
    QCOMPARE(cell(dialog, 2, "YT", Qt::BackgroundRole), QStringLiteral("#1a3a1a"));
    QCOMPARE(cell(dialog, 2, "YT", Qt::ForegroundRole), QStringLiteral("#55cc66"));
    // A passing verdict has no reason to give, so its tooltip begins directly with the gain.
    QVERIFY2(cell(dialog, 2, "YT", Qt::ToolTipRole).startsWith("gain +"),
             qPrintable(cell(dialog, 2, "YT", Qt::ToolTipRole)));
    // No speech in a tone: Netflix cannot be judged, and says why.
    QCOMPARE(cell(dialog, 2, "NFLX"), QStringLiteral("?"));
    // Undetermined is a third state with its own grey text and no background, so it cannot be
    // taken for a pass or a fail.
    QCOMPARE(cell(dialog, 2, "NFLX", Qt::ForegroundRole), QStringLiteral("#888888"));
    QCOMPARE(cell(dialog, 2, "NFLX", Qt::BackgroundRole), QString());
    // A screen reader is given a word here, because the question mark on screen says little when
    // read aloud.
    QCOMPARE(cell(dialog, 2, "NFLX", Qt::AccessibleTextRole), QStringLiteral("undetermined"));
    QCOMPARE(cell(dialog, 2, "NFLX", Qt::ToolTipRole), QStringLiteral("no speech detected"));
    QCOMPARE(header_tip(dialog, "EBU"),
             QStringLiteral("EBU R128: −24.0 to −22.0 LUFS, TP ≤ −1.0 dBTP, LRA ≤ 20.0 LU"));
    QCOMPARE(header_tip(dialog, "TRLR"), QStringLiteral("Cinema Trailer: Leq(m) ≤ 85.0 dB"));

    // The line under the table names the fixed limits the colours use.
    QVERIFY(peer(dialog).limits_label->isVisible());
    // The text is built from the columns actually shown, so a measurement that was not run does
    // not leave its limit behind in the line.
    QCOMPARE(peer(dialog).limits_label->text(), colour_limits_text(peer(dialog).columns()));
    QVERIFY(peer(dialog).limits_label->text().contains("LUFS I −24.0 to −22.0 LUFS"));

    QVERIFY(peer(dialog).save_btn->isEnabled());
    QVERIFY(peer(dialog).csv_btn->isEnabled());
    QCOMPARE(peer(dialog).session_name(), QStringLiteral("Reel 1"));
    peer(dialog).close_btn->click();
    // The report has nothing to accept, so the Close button ends it with the same result as
    // Escape.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void ReportDialogsTest::report_without_optional_measurements() {
    const std::string clip = write_clip("Tone.wav", test::tone(2.0, -20.0));
    // Neither EBU R128 nor YouTube makes these options run the speech-gated or the Leq(m)
    // measurement, so both columns are left out altogether instead of being filled with dashes.
    LoudnessReportDialog dialog({{"Tone", "Dx", {clip}, 0}}, "S", std::nullopt,
                                make_analysis_opts({"EBU R128", "YouTube"}, 1));
    // The dialog is not shown in this test: the analysis starts with the constructor, and the
    // results arrive as long as the event loop runs.
    QVERIFY(wait_for_results(dialog));
    QCOMPARE(headers(dialog), (QStringList{"Clip", "Track", "Dur", "SR / Bit / Ch", "LUFS I", "dBTP", "LRA",
                                           "Max M", "Max S", "Dialnorm", "Clips", "EBU", "YT"}));
    QVERIFY(!peer(dialog).limits_label->text().contains("DG LUFS"));
    QVERIFY(!peer(dialog).limits_label->text().contains("Leq(m)"));
    QVERIFY(std::isnan(peer(dialog).results()[0].dialog_lufs));
    // Speech was not looked for, so there is no explanation either. When the search runs and finds
    // none, as in the test before, dialog_info holds the reason.
    QVERIFY(peer(dialog).results()[0].dialog_info.empty());
    QVERIFY(std::isnan(peer(dialog).results()[0].leqm));
    dialog.reject();
}

void ReportDialogsTest::report_sizes_itself_to_the_table() {
    ClipFileMap map;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Clip_" + std::to_string(i);
        map.push_back({name, "Dx", {write_clip(name + ".wav", test::tone(0.5, -24.0))}, 0});
    }
    LoudnessReportDialog dialog(map, "S", std::nullopt, std::nullopt);
    // The small size for the progress view, before there is a table. Its height of 160 is the base
    // of the height worked out below.
    QCOMPARE(dialog.size(), QSize(520, 160));
    dialog.show();
    QVERIFY(wait_for_results(dialog));
    QHeaderView* header = peer(dialog).results_table->horizontalHeader();
    // Rows share one height, taken from the vertical header, so the table's height can be
    // calculated without measuring each row. The next check ensures that this height is enough for
    // the content.
    const int h = peer(dialog).results_table->verticalHeader()->defaultSectionSize();
    // The cast is needed because sizeHintForRow() is public in QAbstractItemView but protected in
    // QTableView.
    QVERIFY(h >= static_cast<QAbstractItemView*>(peer(dialog).results_table)->sizeHintForRow(2));
    // For example, a 24 px header and 30 px rows give 24 + 90 + 4 = 118. From 14 such rows on the
    // sum would be 448, so the cap of 420 applies and the table scrolls.
    const int table_h = std::min(header->height() + h * 3 + 4, 420);
    // Never wider than the screen: the table scrolls instead.
    const int screen_w = dialog.screen()->availableGeometry().width() -
                         (dialog.frameGeometry().width() - dialog.geometry().width());
    // The table is as wide as its columns and 40 px, the dialog that and its margins.
    QCOMPARE(dialog.width(), std::min(std::max(680, header->length() + 40 + 2 * 16), screen_w));
    // Columns 700 px wide give a dialog of 700 + 40 + 32 = 772; with 600 px the sum is 672 and the
    // minimum of 680 applies. A horizontal scroll bar is accepted just when the screen limits the
    // width.
    QVERIFY(dialog.width() == screen_w || !peer(dialog).results_table->horizontalScrollBar()->isVisible());
    // The label wraps, so its height depends on the width it gets: the dialog's less two margins
    // of 16.
    const int legend_h = peer(dialog).limits_label->heightForWidth(dialog.width() - 32) + 10;
    QCOMPARE(dialog.height(), 160 + table_h + 20 + legend_h);
    // Checks the height at the label's real width, so no wrapped line of the limits is cut off.
    QVERIFY(peer(dialog).limits_label->height() >=
            peer(dialog).limits_label->heightForWidth(peer(dialog).limits_label->width()));
    // Columns fit their contents: no clip name is cut.
    QVERIFY(header->sectionSize(0) >=
            static_cast<QAbstractItemView*>(peer(dialog).results_table)->sizeHintForColumn(0));
    // With a stretched last section the header would fill the viewport, and its length would no
    // longer be the width of the contents on which the dialog's width is based.
    QVERIFY(!header->stretchLastSection());
    dialog.reject();
}

// A long clip name far below the rows the view measures itself still widens its column.
void ReportDialogsTest::long_name_far_down_is_not_cut() {
    // Handmade results keep this fast; no audio is needed to test column widths.
    QList<LoudnessResult> results;
    for (int i = 0; i < 3000; ++i) {
        LoudnessResult r;
        r.name = "C" + std::to_string(i);
        r.track = "T";
        // Row 2500 lies well past the 1000 rows that QHeaderView looks at by default when it fits
        // a column to its contents.
        if (i == 2500) r.name = "Scene_104_Alternate_Take_With_A_Very_Long_Descriptive_Name_v12";
        results.push_back(r);
    }
    LoudnessReportDialog dialog({}, "S", std::nullopt, std::nullopt);
    dialog.show();
    QVERIFY(wait_for_results(dialog));  // the empty analysis
    peer(dialog)._on_finished(results);
    QAbstractItemView* view = peer(dialog).results_table;
    const QModelIndex long_name = view->model()->index(2500, 0);
    // Asks for the hint of that very cell, since a hint for the whole column may again leave out
    // rows far from the visible area.
    QVERIFY(peer(dialog).results_table->horizontalHeader()->sectionSize(0) >=
            view->sizeHintForIndex(long_name).width());
    QCOMPARE(peer(dialog).status_label->text(), QStringLiteral("Done — 3000 clip(s) analysed."));
    dialog.reject();
}

void ReportDialogsTest::close_after_finish_ends_idle_thread_at_once() {
    const std::string clip = write_clip("Short.wav", test::tone(0.5, -20.0));
    LoudnessReportDialog dialog({{"Short", "Dx", {clip}, 0}}, "S", std::nullopt, std::nullopt);
    QVERIFY(wait_for_results(dialog));
    QVERIFY(peer(dialog).worker_running());  // idles until told to quit
    QElapsedTimer clock;
    clock.start();
    // Escape reaches QDialog::reject(), so this also covers closing without the button.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Staying below the stop limit shows that the thread really quit, and that the wait did not
    // merely run out.
    QVERIFY2(clock.elapsed() < LoudnessReportDialogPeer::STOP_WAIT_MS,
             "an idle worker must not be waited for");
    QVERIFY(!peer(dialog).worker_running());
    // Nothing was set aside to finish later: the thread ended together with the dialog.
    QCOMPARE(WorkerThread::parked_count(), 0);
}

// Long clips keep ffmpeg busy; closing the window kills it and returns in time, and nothing the
// cancelled worker still reports reaches the closed dialog.
void ReportDialogsTest::close_mid_analysis_kills_ffmpeg_within_five_seconds() {
    ClipFileMap map;
    // Four minutes per clip, so that the analysis is still running when the window closes. The
    // files are written once and used for both ways of closing.
    const auto noise = test::tone(240.0, -20.0);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Long_" + std::to_string(i);
        map.push_back({name, "Dx", {write_clip(name + ".wav", noise)}, 0});
    }
    // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
    // types, and the list in the loop needs one common type.
    for (auto close : {+[](LoudnessReportDialog& d) { peer(d).close_btn->click(); },
                       +[](LoudnessReportDialog& d) { d.close(); }}) {
        LoudnessReportDialog dialog(map, "S", std::nullopt, make_analysis_opts(known_standards(), 2));
        dialog.show();
        // Waits until ffmpeg really runs; closing earlier would pass without having anything to
        // kill.
        QVERIFY(QTest::qWaitFor([] { return test::ffmpeg_children() > 0; }, 10000));
        // No events are handled between here and the closing, so this is the last text the open
        // dialog showed.
        const QString label = peer(dialog).status_label->text();
        QElapsedTimer clock;
        clock.start();
        close(dialog);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!dialog.isVisible());
        // Allows a short time for the killed processes to disappear from the list of children.
        QVERIFY(QTest::qWaitFor([] { return test::ffmpeg_children() == 0; }, 500));
        // Gives signals that were still queued the chance to arrive, so the comparisons that
        // follow would notice a handler that reacts to them.
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QCOMPARE(peer(dialog).status_label->text(), label);
        QVERIFY(!peer(dialog).save_btn->isEnabled());
        QVERIFY(peer(dialog).results().isEmpty());
    }
}

// Signals the worker queued before the dialog began to close are still delivered; the closed
// dialog must not take them. Also a real race: a worker that finishes while the GUI thread is busy.
void ReportDialogsTest::handlers_do_nothing_once_closing() {
    const std::string clip = write_clip("Tiny.wav", test::tone(0.2, -20.0));
    LoudnessReportDialog dialog({{"Tiny", "Dx", {clip}, 0}}, "S", std::nullopt, std::nullopt);
    // qSleep blocks without running the event loop. qWait would deliver the signals here and the
    // dialog would take the results before it closes.
    QTest::qSleep(1500);  // the worker ends meanwhile; its signals wait in the queue
    dialog.done(QDialog::Rejected);
    // Delivers the signals that piled up during the sleep, now that the dialog is closing.
    QCoreApplication::processEvents();
    QVERIFY(peer(dialog).results().isEmpty());

    // The first half depends on the worker finishing within the sleep. Calling the handlers
    // directly tests the same rule without any timing.
    LoudnessResult late;
    late.name = "Late";
    peer(dialog)._on_progress(0, 1);
    peer(dialog)._on_finished({late});
    peer(dialog)._on_worker_error("late failure");  // no box: the driver-less test would hang on one
    QVERIFY(peer(dialog).results().isEmpty());
    QVERIFY(peer(dialog).results_table->isHidden());
    QVERIFY(!peer(dialog).save_btn->isEnabled());
    // The bar and the label still show the state set by the constructor, so neither the queued
    // signals nor the direct calls got through.
    QCOMPARE(peer(dialog).progress_bar->value(), 0);
    QCOMPARE(peer(dialog).status_label->text(), QStringLiteral("Analysing 1 clip(s)…"));
    QVERIFY(!log_has("ERROR", "Loudness analysis failed: late failure"));
}

void ReportDialogsTest::worker_failure_is_shown_and_nothing_can_be_saved() {
    LoudnessReportDialog dialog({}, "S", std::nullopt, std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return peer(dialog).save_btn->isEnabled(); }, 5000));  // empty map: at once
    // A long clip keeps the worker busy while the failure is shown.
    LoudnessReportDialog failing({{"Long", "Dx", {write_clip("Long.wav", test::tone(120.0, -20.0))}, 0}}, "S",
                                 std::nullopt, std::nullopt);
    // Uses its own dialog, because an empty map ends successfully and enables the buttons, which
    // would hide the state this test is about.
    failing.show();
    // Must exist before the handler is called: the error box is modal, and the call does not
    // return until something answers it.
    test::FlowDriver driver;
    peer(failing)._on_worker_error("The measuring pool could not start.");
    QCOMPARE(driver.boxes.size(), std::size_t(1));
    QCOMPARE(driver.boxes[0].title, QStringLiteral("Analysis Error"));
    QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(driver.boxes[0].text, QStringLiteral("The measuring pool could not start."));
    QCOMPARE(peer(failing).status_label->text(), QStringLiteral("Analysis failed."));
    QVERIFY(log_has("ERROR", "Loudness analysis failed: The measuring pool could not start."));
    // No partial table is shown after a failure, and both export buttons stay disabled because
    // there are no results to write.
    QVERIFY(peer(failing).results_table->isHidden());
    QVERIFY(!peer(failing).save_btn->isEnabled());
    QVERIFY(!peer(failing).csv_btn->isEnabled());
    // The real worker is still measuring the long clip, so this also stops it.
    failing.reject();
}

// The status line is read out as it reads, before the analysis, during it and when it is done.
void ReportDialogsTest::report_labels_read_out_as_shown() {
    // One file serves for both entries, since the label depends on their number and not on their
    // sound.
    const std::string clip = write_clip("Tone.wav", test::tone(1.0, -20.0));
    LoudnessReportDialog dialog({{"Tone", "Dx", {clip}, 0}, {"Tone 2", "Dx", {clip}, 0}}, "S", std::nullopt,
                                make_analysis_opts({"EBU R128"}, 1));
    QCOMPARE(test::accessible_name(peer(dialog).status_label), QStringLiteral("Analysing 2 clip(s)…"));
    QCOMPARE(test::labels_named_otherwise(&dialog), QStringList());
    // The first argument counts from zero, so (1, 2) reads "clip 2 of 2". It is called before the
    // event loop has run, so the worker's own progress cannot change the label in between.
    peer(dialog)._on_progress(1, 2);
    QCOMPARE(test::accessible_name(peer(dialog).status_label), QStringLiteral("Analysing clip 2 of 2…"));
    QVERIFY(wait_for_results(dialog));
    QCOMPARE(test::accessible_name(peer(dialog).status_label), QStringLiteral("Done — 2 clip(s) analysed."));
    QCOMPARE(test::labels_named_otherwise(&dialog), QStringList());
    dialog.reject();
}

// A floating-point file whose second channel is silent: the table names the format instead of a
// width of 0, and the silent channel's peak reads as minus infinity.
void ReportDialogsTest::float_file_and_silent_channel_read_plainly() {
    // Two channels of the same tone, of which the second is overwritten with zeros; the length
    // stays equal, as a sound file requires.
    std::vector<std::vector<float>> audio = test::tone(1.0, -6.0, 2);
    std::fill(audio[1].begin(), audio[1].end(), 0.0f);
    const std::string path = media_->filePath("Float.wav").toStdString();
    test::write_audio(path, audio, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::string doubles = media_->filePath("Double.wav").toStdString();
    test::write_audio(doubles, audio, 48000, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    LoudnessReportDialog dialog({{"Float", "Dx", {path}, 0}, {"Double", "Dx", {doubles}, 0}}, "S",
                                std::nullopt, make_analysis_opts({"EBU R128"}, 1));
    QVERIFY(wait_for_results(dialog));
    // The bit width alone would not tell 32-bit float from 32-bit integer samples, so the cell
    // spells the format out.
    QCOMPARE(cell(dialog, 0, "SR / Bit / Ch"), QStringLiteral("48000 / 32-bit float / 2ch"));
    QCOMPARE(cell(dialog, 1, "SR / Bit / Ch"), QStringLiteral("48000 / 64-bit float / 2ch"));
    for (const LoudnessResult& r : peer(dialog).results()) {
        QCOMPARE(r.ch_peaks_db.size(), std::size_t(2));
        // A bound and not an exact value: the tone was written at -6 dB, and this merely has to
        // tell it from the silent channel.
        QVERIFY(r.ch_peaks_db[0] > -10.0);  // the tone
        // The level of a zero peak is minus infinity, and the text writes it with the typographic
        // minus U+2212.
        QCOMPARE(peak_text(r.ch_peaks_db[1]), std::string("\u2212inf"));
    }
    dialog.reject();
}

// A custom standard ticked for the analysis gets its own verdict column, judged by its own limits.
void ReportDialogsTest::verdict_columns_of_a_custom_spec() {
    // Sets just a loudness range and a short-term maximum. Limits left unset are not judged and do
    // not appear in the header's tooltip.
    StandardSpec web;
    web.lufs = LufsRange{-18.0, -14.0};
    web.max_short_term = -10.0;
    // The three texts have separate uses: "Web Promo" is the key the options name, "Web promo"
    // begins the tooltip and "WEB" heads the column. It must be registered before the dialog is
    // made.
    set_custom_standards({DeliveryStandard{"Web Promo", "Web promo", "WEB", web, true}});
    QList<LoudnessResult> results = {measured("Fits", -16.0), measured("Too quiet", -23.0),
                                     measured("Too hot", -16.0)};
    // The first clip keeps both limits, the second misses the loudness range, and the third has
    // the loudness of the first but a short-term maximum above -10.
    results[0].max_short_term = -12.0;
    results[1].max_short_term = -20.0;
    results[2].max_short_term = -8.5;
    LoudnessReportDialog dialog({}, "S", std::nullopt, make_analysis_opts({"EBU R128", "Web Promo"}, 1));
    set_custom_standards({});  // the dialog keeps the specs it was opened with
    show_results(dialog, results);
    // Verdicts come last, in the order of the standards in the options, with the custom one after
    // the built-in one.
    QCOMPARE(headers(dialog).mid(headers(dialog).size() - 4),
             (QStringList{"Dialnorm", "Clips", "EBU", "WEB"}));
    QCOMPARE(header_tip(dialog, "WEB"), QStringLiteral("Web promo: −18.0 to −14.0 LUFS, max S ≤ −10.0 LUFS"));
    QCOMPARE(cell(dialog, 0, "WEB"), QStringLiteral("PASS"));
    // The gain leads to -16 LUFS, the middle of -18 to -14. This clip is there already, so the
    // gain is 0.0 and its peak stays at -16 + 12 = -4.
    QCOMPARE(cell(dialog, 0, "WEB", Qt::ToolTipRole),
             QStringLiteral("gain 0.0 dB, true peak after −4.0 dBTP"));
    QCOMPARE(cell(dialog, 1, "WEB"), QStringLiteral("FAIL"));
    // From -23 to -16 is +7 dB, and the peak of -11 rises by the same 7 dB to -4.
    QCOMPARE(cell(dialog, 1, "WEB", Qt::ToolTipRole),
             QStringLiteral("integrated −23.0 LUFS below −18.0; gain +7.0 dB, true peak after −4.0 dBTP"));
    QCOMPARE(cell(dialog, 2, "WEB"), QStringLiteral("FAIL"));
    // The loudness is on target, so the suggested gain is 0.0 although the clip fails: the gain
    // follows the integrated loudness and not the limit that was missed.
    QCOMPARE(cell(dialog, 2, "WEB", Qt::ToolTipRole),
             QStringLiteral("max short-term −8.5 LUFS above −10.0; gain 0.0 dB, true peak after −4.0 dBTP"));
    // Table cells use a plain hyphen for negative numbers, the tooltips the typographic minus; a
    // comparison has to use the right one.
    QCOMPARE(cell(dialog, 2, "Max S"), QStringLiteral("-8.5"));
    QCOMPARE(cell(dialog, 0, "EBU"), QStringLiteral("FAIL"));
    dialog.reject();
}

// Two analysed clips, one too loud: the button's file holds them in table order with their
// verdicts, and is the writer's file for the dialog's results.
void ReportDialogsTest::export_csv_writes_the_analysed_clips() {
    // Qt's own file dialog is a widget the driver can find and fill in; a native one belongs to
    // the platform and would not be reachable.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const std::string loud = write_clip("Loud.wav", test::tone(4.0, -6.0, 2));
    // The level is chosen so that a stereo tone lands between -24 and -22 LUFS and passes EBU
    // R128, while the other clip is far above.
    const std::string fine = write_clip("Fine.wav", test::tone(4.0, -22.2, 2));
    LoudnessReportDialog dialog({{"Promo_Loud", "Mx", {loud}, 0}, {"Promo_Fine", "Mx", {fine}, 0}}, "Reel 1",
                                std::nullopt, make_analysis_opts({"EBU R128", "YouTube"}, 2));
    dialog.show();
    QVERIFY(wait_for_results(dialog));
    QCOMPARE(peer(dialog).csv_btn->text(), QStringLiteral("Export CSV…"));
    QCOMPARE(test::accessible_name(peer(dialog).csv_btn), QStringLiteral("Export CSV…"));
    QTemporaryDir dir;
    // The dialog opens in the user's documents, not in the working folder.
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir("Documents"));
    // Documents is looked up through these variables. The config folder is redirected as well, so
    // the user's own folder settings cannot point the dialog elsewhere.
    test::ScopedEnv home_env("HOME", home.path().toUtf8());
    test::ScopedEnv xdg_env("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    QString proposed, opened_in;
    // The step runs while the click further down is blocked in the modal dialog. It reads the
    // proposed name and the folder first, because file_step then types over them and accepts.
    test::ModalDriver driver({[&](QWidget* w) {
        auto* chooser = qobject_cast<QFileDialog*>(w);
        QVERIFY(chooser);
        // "fileNameEdit" is the object name of the name field inside Qt's own file dialog.
        proposed = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        opened_in = chooser->directory().absolutePath();
        // Typed without a suffix on purpose; the file is expected as levels.csv.
        test::file_step(dir.filePath("levels"), QStringLiteral("Export CSV"))(w);
    }});
    peer(dialog).csv_btn->click();
    // True once the planned steps have been used up, so a file dialog that did not open is
    // noticed.
    QVERIFY(driver.done());
    QCOMPARE(opened_in, home.filePath("Documents"));
    QCOMPARE(proposed, proposed_csv_name("Reel 1", QDate::currentDate()));
    // The line before checks that the button uses the naming function, this one what that function
    // produces.
    QCOMPARE(proposed, "Reel 1 Loudness Report " + QDate::currentDate().toString("yyyy-MM-dd") + ".csv");
    const std::string written = read_file(dir.filePath("levels.csv"));
    QCOMPARE(written, loudness_csv(peer(dialog).results(), peer(dialog).standards()));
    const auto records = test::read_csv(written);
    // One header record and two clips. The first operand guards against text that could not be
    // parsed as CSV.
    QVERIFY(records && records->size() == 3);
    QCOMPARE((*records)[0].back(), std::string("YT_gain_db"));
    QCOMPARE((*records)[1][0], std::string("Promo_Loud"));
    QCOMPARE((*records)[1][17], std::string("fail"));  // EBU
    QCOMPARE((*records)[2][0], std::string("Promo_Fine"));
    QCOMPARE((*records)[2][17], std::string("pass"));
    // The file keeps two decimals where the table shows one.
    QCOMPARE((*records)[2][7], QString::number(peer(dialog).results()[1].lufs, 'f', 2).toStdString());
    QVERIFY(log_has("INFO", "Loudness CSV written: " + dir.filePath("levels.csv")));
    QVERIFY(dialog.isVisible());
    dialog.reject();
}

void ReportDialogsTest::export_csv_name_and_replacing_data() {
    QTest::addColumn<QString>("typed");  // empty: the file dialog is cancelled
    QTest::addColumn<bool>("existing");  // a levels.csv is there before
    QTest::addColumn<int>("answer");     // to the replace question, or 0 when none is expected
    QTest::addColumn<QString>("want");   // the file written, empty for none
    QTest::newRow("levels becomes levels.csv") << "levels" << false << 0 << "levels.csv";
    // The suffix is recognised whatever its case, so it is not added twice as LEVELS.CSV.csv.
    QTest::newRow("LEVELS.CSV stays") << "LEVELS.CSV" << false << 0 << "LEVELS.CSV";
    // The question must be about levels.csv, the name after the suffix is added. The typed
    // "levels" does not exist, so a check made on it would overwrite the file without asking.
    QTest::newRow("levels over an existing levels.csv, replaced")
        << "levels" << true << int(QMessageBox::Yes) << "levels.csv";
    QTest::newRow("levels over an existing levels.csv, kept")
        << "levels" << true << int(QMessageBox::No) << "";
    QTest::newRow("file dialog cancelled") << "" << false << 0 << "";
}

void ReportDialogsTest::export_csv_name_and_replacing() {
    QFETCH(QString, typed);
    QFETCH(bool, existing);
    QFETCH(int, answer);
    QFETCH(QString, want);
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir dir;
    if (existing) {
        QFile before(dir.filePath("levels.csv"));
        QVERIFY(before.open(QIODevice::WriteOnly));
        before.write("the earlier export");
    }
    LoudnessReportDialog dialog({}, "Reel 2", std::nullopt, make_analysis_opts({"EBU R128"}, 1));
    show_results(dialog, {measured("A", -23.0), measured("=B", -30.0)});
    // The first step answers the file dialog; an empty path makes it cancel.
    std::deque<test::ModalDriver::Step> steps = {
        test::file_step(typed.isEmpty() ? QString() : dir.filePath(typed))};
    QString box_title, box_text;
    // Added just when a question is expected. If the dialog does not ask, this step is left over
    // and driver.done() fails below.
    if (answer) steps.push_back(test::box_step(QMessageBox::StandardButton(answer), &box_title, &box_text));
    test::ModalDriver driver(std::move(steps));
    peer(dialog).csv_btn->click();
    QVERIFY(driver.done());
    if (answer) {
        QCOMPARE(box_title, QStringLiteral("Export CSV"));
        QCOMPARE(box_text, QStringLiteral("\"levels.csv\" already exists.\nDo you want to replace it?"));
    }
    // Lists everything in the folder, so a stray "levels" beside levels.csv would also fail the
    // test.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    if (want.isEmpty()) {
        // With nothing to write, the folder must look as before: the earlier file with its old
        // contents, or no file.
        QCOMPARE(files, existing ? QStringList{"levels.csv"} : QStringList());
        if (existing) QCOMPARE(read_file(dir.filePath("levels.csv")), std::string("the earlier export"));
    } else {
        QCOMPARE(files, QStringList{want});
        QCOMPARE(read_file(dir.filePath(want)),
                 loudness_csv(peer(dialog).results(), peer(dialog).standards()));
    }
    QVERIFY(dialog.isVisible());
    dialog.reject();
}

// A file that cannot be written: the "CSV Error" box with the reason and the log line, as for a
// PDF; the dialog keeps its results and the user can try again.
void ReportDialogsTest::export_csv_failure_is_shown_and_logged() {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir dir;
    // A plain file in the place of the folder makes the write fail under any account, unlike a
    // folder without write permission, which an administrator could still write to.
    QFile blocker(dir.filePath("not a folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LoudnessReportDialog dialog({}, "S", std::nullopt, make_analysis_opts({"EBU R128"}, 1));
    show_results(dialog, {measured("A", -23.0)});
    QString title, text;
    {
        // The inner block ends this driver before the second one is made, so the two do not both
        // try to answer the next dialog.
        test::ModalDriver driver({test::file_step(dir.filePath("not a folder/levels.csv")),
                                  test::box_step(QMessageBox::Ok, &title, &text)});
        peer(dialog).csv_btn->click();
        QVERIFY(driver.done());
    }
    QCOMPARE(title, QStringLiteral("CSV Error"));
    // The reason comes from the system and may differ between platforms, so the test asks for some
    // text and for the same text in the log.
    QVERIFY(!text.isEmpty());
    QVERIFY(log_has("ERROR", "CSV export failed: " + text));
    QVERIFY(dialog.isVisible());
    // The results survive the failure, which is what lets the second attempt work without a new
    // analysis.
    QCOMPARE(peer(dialog).results().size(), 1);
    QVERIFY(peer(dialog).csv_btn->isEnabled());

    // Tried again with a good name, it is written.
    test::ModalDriver again({test::file_step(dir.filePath("levels.csv"))});
    peer(dialog).csv_btn->click();
    QVERIFY(again.done());
    QCOMPARE(read_file(dir.filePath("levels.csv")),
             loudness_csv(peer(dialog).results(), peer(dialog).standards()));
    dialog.reject();
}

// Creates the QApplication that the widgets need and runs the slots. The .moc file is included
// after it because a class with Q_OBJECT in a .cpp file needs its generated code in the same file.
QTEST_MAIN(ReportDialogsTest)
#include "report_dialogs_test.moc"
