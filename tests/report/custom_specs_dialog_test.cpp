// The analysis options with the user's delivery_specs.json: custom specs listed under the
// built-ins and chosen like them, a refused file's message shown (and read out) while the file
// stays as it was, a fixed file seen at the next opening, saved choices that name specs since
// removed or added, and a long list that still fits a small screen. Real dialog, offscreen.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QSpinBox>
#include <QtTest>

#include "accessible_text.h"
#include "analysis_options_dialog_peer.h"
#include "file_bytes.h"
#include "temp_env.h"
#include "velmor/loudness/delivery_standards.h"
#include "velmor/report/analysis_options_dialog.h"

using namespace velmor;

namespace {

const QStringList BUILT_INS{"EBU R128", "Netflix",    "Amazon",        "Broadcast US",
                            "YouTube",  "Theatrical", "Cinema Trailer"};

QStringList keys_of(const AnalysisOptionsDialog& dialog, bool only_ticked) {
    QStringList keys;
    for (const auto& [key, box] : peer(dialog).standard_boxes)
        if (!only_ticked || box->isChecked()) keys << QString::fromStdString(key);
    return keys;
}

QCheckBox* box_of(const AnalysisOptionsDialog& dialog, const std::string& key) {
    for (const auto& [k, box] : peer(dialog).standard_boxes)
        if (k == key) return box;
    return nullptr;
}

QLabel* label_showing(const QWidget& root, const QString& text) {
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

QStringList json_list(const Json& list) {
    QStringList out;
    for (const Json& entry : list) out << QString::fromStdString(entry.get<std::string>());
    return out;
}

}  // namespace

class CustomSpecsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init() { support_ = std::make_unique<test::TempSupportDir>(); }
    void cleanup() {
        support_.reset();
        set_custom_standards({});
    }

    void custom_specs_are_listed_under_the_built_ins_and_chosen_like_them();
    void a_refused_file_is_shown_and_left_alone_until_fixed();
    void saved_choices_name_specs_since_removed_or_added();
    void a_long_list_scrolls_and_the_window_fits_a_small_screen();

private:
    void write_specs(const QByteArray& text) {
        test::write_bytes(support_->file("delivery_specs.json"), text);
    }
    std::unique_ptr<test::TempSupportDir> support_;
};

void CustomSpecsDialogTest::custom_specs_are_listed_under_the_built_ins_and_chosen_like_them() {
    write_specs(
        R"({"Loud TV": {"label": "Loud TV network", "code": "LTV", "lufs": [-24, -22], "dialog_gated": true},
                    "R&B Radio": {"tp_max": -1}})");
    AnalysisOptionsDialog dialog(nullptr, 4);
    QCOMPARE(keys_of(dialog, true), BUILT_INS + QStringList({"Loud TV", "R&B Radio"}));

    // Under their own section label, after the built-ins.
    QLabel* section = label_showing(dialog, "CUSTOM SPECS (delivery_specs.json)");
    QVERIFY(section);
    QVERIFY(dialog.layout()->indexOf(section) > dialog.layout()->indexOf(box_of(dialog, "Cinema Trailer")));
    QVERIFY(!dialog.findChild<QLabel*>("custom_specs_refusal"));

    QCheckBox* tv = box_of(dialog, "Loud TV");
    QCOMPARE(tv->text(), QStringLiteral("Loud TV network"));
    QCOMPARE(tv->toolTip(), QStringLiteral("LTV: \u221224.0 to \u221222.0 LUFS dialog-gated"));
    // "&" is shown as written, not taken as a shortcut marker, and read out as shown.
    QCheckBox* radio = box_of(dialog, "R&B Radio");
    QCOMPARE(radio->text(), QStringLiteral("R&&B Radio"));
    QCOMPARE(test::accessible_name(radio), QStringLiteral("R&B Radio"));
    QCOMPARE(test::labels_named_otherwise(&dialog), QStringList());
    QCOMPARE(test::toggles_unlike_clicks(&dialog), QStringList());

    // A custom standard that judges dialog-gated loudness is what makes it measured.
    for (auto& [key, box] : peer(dialog).standard_boxes)
        if (key != "Loud TV") box->setChecked(false);
    const Json opts = dialog.get_opts();
    QCOMPARE(json_list(opts["enabled_standards"]), QStringList{"Loud TV"});
    QCOMPARE(json_list(opts["known_standards"]), BUILT_INS + QStringList({"Loud TV", "R&B Radio"}));
    QCOMPARE(opts["run_di"], Json(true));
    QCOMPARE(opts["run_leqm"], Json(false));
}

void CustomSpecsDialogTest::a_refused_file_is_shown_and_left_alone_until_fixed() {
    const QByteArray broken = "{\"Loud TV\": {\"code\": \"LTV\", \"lufs\": [-22, -24]}}\n";
    write_specs(broken);
    AnalysisOptionsDialog dialog(nullptr, 4);
    QCOMPARE(keys_of(dialog, false), BUILT_INS);
    QVERIFY(label_showing(dialog, "CUSTOM SPECS (delivery_specs.json)"));
    auto* message = dialog.findChild<QLabel*>("custom_specs_refusal");
    QVERIFY(message);
    QCOMPARE(
        message->text(),
        QStringLiteral("delivery_specs.json refused: standard \"Loud TV\", field \"lufs\": low -22 is above high "
                       "-24. No custom standard is used until the file is fixed; it is read again each time this "
                       "window opens."));
    QVERIFY(message->wordWrap());
    QCOMPARE(test::accessible_name(message), message->text());

    // Running the analysis saves the options; the specs file is not touched or copied.
    AnalysisOptionsDialog::save_opts(dialog.get_opts());
    QCOMPARE(test::read_bytes(support_->file("delivery_specs.json")), broken);
    QCOMPARE(QDir(support_->path()).entryList(QDir::Files),
             (QStringList{"analysis_opts.json", "delivery_specs.json", "diagnostics.log"}));

    // Fixed while the program runs: the next opening lists the standard, ticked as new.
    write_specs(R"({"Loud TV": {"code": "LTV", "lufs": [-24, -22]}})");
    AnalysisOptionsDialog fixed(nullptr, 4);
    QVERIFY(!fixed.findChild<QLabel*>("custom_specs_refusal"));
    QCOMPARE(keys_of(fixed, true), BUILT_INS + QStringList({"Loud TV"}));
}

void CustomSpecsDialogTest::saved_choices_name_specs_since_removed_or_added() {
    test::write_bytes(support_->file("analysis_opts.json"), R"({
      "enabled_standards": ["EBU R128", "Gone", "Kept"],
      "known_standards": ["EBU R128", "Netflix", "Amazon", "Broadcast US", "YouTube", "Theatrical",
                          "Cinema Trailer", "Gone", "Kept", "Unticked"],
      "run_di": false, "run_leqm": false, "max_workers": 2})");
    write_specs(R"({"Kept": {"tp_max": -1}, "Unticked": {"tp_max": -2}, "Added": {"tp_max": -3}})");
    AnalysisOptionsDialog dialog(nullptr, 4);
    QCOMPARE(keys_of(dialog, false), BUILT_INS + QStringList({"Kept", "Unticked", "Added"}));
    QCOMPARE(keys_of(dialog, true), (QStringList{"EBU R128", "Kept", "Added"}));
    QCOMPARE(peer(dialog).workers_spin->value(), 2);
    const Json opts = dialog.get_opts();
    QCOMPARE(json_list(opts["enabled_standards"]), (QStringList{"EBU R128", "Kept", "Added"}));
    QCOMPARE(json_list(opts["known_standards"]), BUILT_INS + QStringList({"Kept", "Unticked", "Added"}));

    // Saved, then the specs file removed: the built-ins keep their ticks, the rest is forgotten.
    AnalysisOptionsDialog::save_opts(opts);
    QVERIFY(QFile::remove(support_->file("delivery_specs.json")));
    AnalysisOptionsDialog without(nullptr, 4);
    QCOMPARE(keys_of(without, false), BUILT_INS);
    QCOMPARE(keys_of(without, true), QStringList{"EBU R128"});
    QVERIFY(!label_showing(without, "CUSTOM SPECS (delivery_specs.json)"));
}

void CustomSpecsDialogTest::a_long_list_scrolls_and_the_window_fits_a_small_screen() {
    QByteArray specs = "{";
    for (int i = 1; i <= 32; ++i)
        specs += (i > 1 ? ", " : "") + QStringLiteral("\"Client %1\": {\"code\": \"C%1\", \"tp_max\": -1}")
                                           .arg(i, 2, 10, QLatin1Char('0'))
                                           .toUtf8();
    write_specs(specs + "}");
    AnalysisOptionsDialog dialog(nullptr, 4);
    QCOMPARE(peer(dialog).standard_boxes.size(), std::size_t(7 + 32));
    auto* scroll = dialog.findChild<QScrollArea*>("custom_specs_scroll");
    QVERIFY(scroll);
    QVERIFY(scroll->isAncestorOf(box_of(dialog, "Client 32")));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A 1440 x 900 screen keeps some 860 px for a window under its title bar and the menu bar.
    QVERIFY2(dialog.height() <= 760, qPrintable(QString::number(dialog.height())));
    QCOMPARE(dialog.width(), 380);
    // Opened at its minimum height (it is over two thirds of the screen), the wrapped note still
    // sits below the list.
    const QLabel* note =
        label_showing(dialog, QStringLiteral("     Measurements are chosen automatically based on "
                                             "selected standards.\n     (Netflix / Amazon → "
                                             "Dialog-gated LUFS, Cinema Trailer → Leq(m))"));
    QVERIFY(note);
    QVERIFY(note->geometry().top() > scroll->geometry().bottom());
    QVERIFY(box_of(dialog, "Client 32")->visibleRegion().isEmpty());  // below the fold at first
    scroll->ensureWidgetVisible(box_of(dialog, "Client 32"));
    QVERIFY(!box_of(dialog, "Client 32")->visibleRegion().isEmpty());
}

QTEST_MAIN(CustomSpecsDialogTest)
#include "custom_specs_dialog_test.moc"
