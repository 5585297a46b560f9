// Every window the program opens, in the application's look, on the screen ctest gives it (a
// 1440 x 900 laptop and a 1920 x 1080 display): the window lies inside the screen's available
// area with every visible button on screen, its texts are 11 px or larger, and a disabled button
// looks disabled. A grab of each window goes to the build folder for a person to look at.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>

#include "loudness_report_dialog_peer.h"
#include "main_window_peer.h"
#include "make_demo_session/demo_session.h"
#include "preview_panel_peer.h"
#include "rename_test_support.h"
#include "sort_dialog_peer.h"
#include "velmor/app_look.h"
#include "velmor/eula_dialog.h"
#include "velmor/main_window.h"
#include "velmor/naming/panels/preview_panel.h"
#include "velmor/report/analysis_options_dialog.h"
#include "velmor/report/loudness_report_dialog.h"
#include "velmor/report/report_settings_dialog.h"
#include "velmor/sort/sort_dialog.h"
#include "velmor/update/about_dialog.h"

using namespace velmor;
using velmor::test::BoxDriver;
using velmor::test::TrackSpec;

namespace {

// The smallest text a user has to read, in pixels.
constexpr int MIN_TEXT_PX = 11;

QRect global_rect(const QWidget* widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

// The part of `widget` a user can see: inside a scroll area only what its viewport shows.
QRect shown_rect(const QWidget* widget) {
    QRect rect = global_rect(widget);
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
            area && area->viewport() == up)
            rect &= global_rect(up);
    return rect;
}

QString rect_text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString describe(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const auto* label = qobject_cast<const QLabel*>(widget);
    const QString text = button ? button->text() : label ? label->text() : QString();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QLatin1String(widget->metaObject()->className()), text.left(60), widget->accessibleName());
}

double luminance(QColor c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); }

// How a button reads: its most common colour (its ground) and how far its brightest or darkest
// pixel (its text) stands from that ground.
struct Look {
    QColor ground;
    double contrast = 0;
};

Look look_of(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    Look look;
    int most = 0;
    for (const auto& [rgb, n] : counts)
        if (n > most) most = n, look.ground = QColor(rgb);
    for (const auto& [rgb, n] : counts)
        look.contrast = std::max(look.contrast, std::abs(luminance(QColor(rgb)) - luminance(look.ground)));
    return look;
}

// The main window as it opens, over which the dialogs open; its keep-alive requests are stopped.
std::unique_ptr<MainWindow> shown_main_window() {
    auto window = std::make_unique<MainWindow>();
    peer(*window).connect_timer->stop();
    window->show();
    return window;
}

QString screen_name() {
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// A results list as a finished analysis gives it: long names, every column filled.
QList<LoudnessResult> sample_results() {
    QList<LoudnessResult> results;
    for (int i = 0; i < 24; ++i) {
        LoudnessResult r;
        r.name = "Reel2_Sc" + std::to_string(40 + i) + "_Dialogue_Boom_Take_0" + std::to_string(i % 9);
        r.track = i % 2 ? "Dx Boom" : "Dx Lav";
        r.duration = 30.0 + i;
        r.sample_rate = 48000;
        r.bit_depth = 24;
        r.channels = 2;
        r.lufs = -23.0 - (i % 5);
        r.dialog_lufs = -26.0;
        r.true_peak = -1.5 + (i % 3);
        r.lra = 6.0;
        r.leqm = 80.0;
        results.push_back(r);
    }
    return results;
}

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void main_window_and_preview_after_apply();
    void sort_dialog_and_its_transfer_button();
    void report_dialog_with_a_long_table();
    void dialogs_data();
    void dialogs();
    void disabled_buttons_look_disabled();

private:
    // The checks every window passes, and its grab written as `name`.png.
    void check_window(QWidget& window, const QString& name);
    void serve(const QString& session);
    std::unique_ptr<SortToFoldersDialog> scanned_sort_dialog(MainWindow& window);

    std::unique_ptr<test::StandinHarness> harness_;
};

void WindowFitTest::initTestCase() {
    apply_velmor_look(*qApp);
    QVERIFY(QDir().mkpath(QStringLiteral(SCREENSHOT_DIR "/") + screen_name()));
}

void WindowFitTest::init() { harness_ = std::make_unique<test::StandinHarness>(); }

void WindowFitTest::cleanup() {
    harness_.reset();
    QTRY_COMPARE_WITH_TIMEOUT(WorkerThread::parked_count(), 0, 10000);
}

void WindowFitTest::serve(const QString& session) { harness_->serve(session); }

void WindowFitTest::check_window(QWidget& window, const QString& name) {
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QRect area = window.screen()->availableGeometry();
    QVERIFY2(area.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("%1: window %2 outside the screen's %3")
                            .arg(name, rect_text(window.frameGeometry()), rect_text(area))));
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisible()) continue;
        const QRect shown = shown_rect(button);
        if (shown.isEmpty()) continue;  // scrolled out of view
        QVERIFY2(area.contains(shown),
                 qPrintable(name + QStringLiteral(": off screen: ") + describe(button)));
    }
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(widget);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!widget->isVisible() || (!label && !button)) continue;
        if ((label ? label->text() : button->text()).trimmed().isEmpty()) continue;
        const int px = QFontInfo(widget->font()).pixelSize();
        QVERIFY2(px >= MIN_TEXT_PX,
                 qPrintable(QStringLiteral("%1: %2 px text: %3").arg(name).arg(px).arg(describe(widget))));
    }
    // Every label's text shows whole: a long one wraps at its words instead of being cut off.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QSize room = label->contentsRect().size();
        const int needed_h =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        const bool whole =
            (label->wordWrap() || label->sizeHint().width() <= label->width()) && needed_h <= label->height();
        QVERIFY2(whole, qPrintable(QStringLiteral("%1: cut off in %2x%3: %4")
                                       .arg(name)
                                       .arg(room.width())
                                       .arg(room.height())
                                       .arg(describe(label))));
    }
    const QString file = QStringLiteral(SCREENSHOT_DIR "/%1/%2.png").arg(screen_name(), name);
    QVERIFY2(window.grab().save(file), qPrintable(file));
}

// The main window as it opens, then with the preview of a batch just applied beside it.
void WindowFitTest::main_window_and_preview_after_apply() {
    // One clip per track: the window's default convention names clips after their track.
    std::vector<TrackSpec> tracks;
    for (int t = 1; t <= 24; ++t)
        tracks.push_back({"Dialogue " + std::to_string(t), {{"Sc" + std::to_string(t) + "_Boom_Take_01"}}});
    serve(test::write_session(harness_->session_path(), tracks));
    auto owner = shown_main_window();
    MainWindow& window = *owner;
    QVERIFY(peer(window).pt_connected());
    check_window(window, QStringLiteral("main_window"));

    QTest::mouseClick(peer(window).preview_btn, Qt::LeftButton);
    PreviewPanel* panel = peer(window).preview_panel;
    QVERIFY(panel->isVisible());
    QVERIFY(peer(panel).apply_btn->isEnabled());
    BoxDriver boxes;
    QTest::mouseClick(peer(panel).apply_btn, Qt::LeftButton);
    QCOMPARE(boxes.seen().size(), std::size_t(1));
    QCOMPARE(boxes.seen()[0].title, QStringLiteral("Done!"));
    QVERIFY(peer(panel).undo_btn->isEnabled());
    check_window(window, QStringLiteral("preview_after_apply"));
}

std::unique_ptr<SortToFoldersDialog> WindowFitTest::scanned_sort_dialog(MainWindow& window) {
    auto dialog = std::make_unique<SortToFoldersDialog>(
        peer(window).pro_tools_link(), [&window] { return peer(window).naming_inputs(); }, &window);
    dialog->show();
    QTest::qWaitFor([&] { return !peer(*dialog).busy(); }, 20000);
    return dialog;
}

// The sort dialog with the demo session scanned: its buttons stay in view at the bottom.
void WindowFitTest::sort_dialog_and_its_transfer_button() {
    serve(demo::make_demo_session(harness_->session_path()).session_file);
    auto owner = shown_main_window();
    MainWindow& window = *owner;
    auto dialog = scanned_sort_dialog(window);
    QVERIFY(!peer(*dialog).busy());
    check_window(*dialog, QStringLiteral("sort_dialog"));
}

// The report dialog grown to a long, wide table: it stays inside the screen.
void WindowFitTest::report_dialog_with_a_long_table() {
    auto owner = shown_main_window();
    MainWindow& window = *owner;
    LoudnessReportDialog dialog({}, QStringLiteral("Demo"), std::nullopt, std::nullopt, &window);
    dialog.show();
    QVERIFY(QTest::qWaitFor([&] { return peer(dialog).save_btn->isEnabled(); }, 30000));
    peer(dialog)._on_finished(sample_results());
    check_window(dialog, QStringLiteral("report_dialog"));
    // Where the screen has room for the whole table, its last column is not cut off.
    if (dialog.frameGeometry().width() < dialog.screen()->availableGeometry().width())
        QVERIFY(!peer(dialog).results_table->horizontalScrollBar()->isVisible());
}

void WindowFitTest::dialogs_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("analysis options") << "analysis_options";
    QTest::newRow("report settings") << "report_settings";
    QTest::newRow("about") << "about";
    QTest::newRow("agreement") << "agreement";
}

void WindowFitTest::dialogs() {
    QFETCH(QString, name);
    auto owner = shown_main_window();
    MainWindow& window = *owner;
    const std::map<QString, std::function<std::unique_ptr<QDialog>()>> make = {
        {"analysis_options", [&] { return std::make_unique<AnalysisOptionsDialog>(&window); }},
        {"report_settings", [&] { return std::make_unique<ReportSettingsDialog>(&window); }},
        {"about", [&] { return std::make_unique<AboutDialog>(&window); }},
        {"agreement", [] { return std::make_unique<EulaDialog>(true); }},
    };
    std::unique_ptr<QDialog> dialog = make.at(name)();
    dialog->show();
    check_window(*dialog, name);
}

// Every push button of the windows reads dimmer when disabled than when enabled, the sort
// dialog's transfer button in particular, whose own colours would otherwise hide its state.
void WindowFitTest::disabled_buttons_look_disabled() {
    serve(demo::make_demo_session(harness_->session_path()).session_file);
    auto owner = shown_main_window();
    MainWindow& window = *owner;
    auto sort = scanned_sort_dialog(window);

    // The transfer button as the user meets it, then with Move chosen.
    QPushButton* transfer = nullptr;
    for (QPushButton* button : sort->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Choose Copy or Move")) transfer = button;
    QVERIFY(transfer);
    QVERIFY(!transfer->isEnabled());
    const Look waiting = look_of(transfer);
    QRadioButton* move = nullptr;
    for (QRadioButton* radio : sort->findChildren<QRadioButton*>())
        if (radio->text() == QStringLiteral("Move")) move = radio;
    QVERIFY(move);
    QTest::mouseClick(move, Qt::LeftButton, {}, QPoint(8, move->height() / 2));
    QCOMPARE(transfer->text(), QStringLiteral("Move Files"));
    QVERIFY(!transfer->isEnabled());  // no destination yet
    const Look move_disabled = look_of(transfer);
    transfer->setEnabled(true);
    const Look move_enabled = look_of(transfer);
    transfer->setEnabled(false);
    QCOMPARE(waiting.ground, move_disabled.ground);
    QVERIFY(move_enabled.ground != move_disabled.ground);
    QVERIFY2(move_disabled.contrast < move_enabled.contrast / 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(move_disabled.contrast).arg(move_enabled.contrast)));

    // The other windows open over it, as they would one after the other.
    LoudnessReportDialog report({}, QStringLiteral("Demo"), std::nullopt, std::nullopt, &window);
    report.show();
    QVERIFY(QTest::qWaitFor([&] { return peer(report).save_btn->isEnabled(); }, 30000));
    AnalysisOptionsDialog options(&window);
    options.show();
    ReportSettingsDialog settings(&window);
    settings.show();
    AboutDialog about(&window);
    about.show();
    for (QWidget* top :
         std::initializer_list<QWidget*>{&window, sort.get(), &report, &options, &settings, &about})
        for (QPushButton* button : top->findChildren<QPushButton*>()) {
            if (!button->isVisible() || button->isCheckable()) continue;
            const bool was = button->isEnabled();
            button->setEnabled(true);
            const Look enabled = look_of(button);
            button->setEnabled(false);
            const Look disabled = look_of(button);
            button->setEnabled(was);
            QVERIFY2(disabled.contrast < enabled.contrast,
                     qPrintable(QStringLiteral("%1: disabled %2, enabled %3")
                                    .arg(describe(button))
                                    .arg(disabled.contrast)
                                    .arg(enabled.contrast)));
        }
}

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
