// The first-run gate: what is shown, logged and recorded for each answer.
#include "velmor/eula_gate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "diagnostics_log/diagnostics_log.h"
#include "eula_manager/eula_manager.h"
#include "file_bytes.h"
#include "temp_env.h"
#include "velmor/eula_dialog.h"

using namespace velmor;
using velmor::test::write_bytes;

namespace {

// Acts on the agreement dialog once it is the active modal window. `seen` tells whether it ever
// appeared; after `limit_ms` any modal window is rejected so a broken gate cannot hang the test.
class ModalDriver {
public:
    // The gate blocks while its dialog is open, so the driver has to exist before the gate is
    // called; its timer then fires inside the dialog's own event loop. The action runs again on
    // each tick until the dialog is no longer visible, so it must tolerate being repeated.
    ModalDriver(std::function<void(EulaDialog&)> action, int limit_ms = 10000) : action_(std::move(action)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* dialog = dynamic_cast<EulaDialog*>(QApplication::activeModalWidget());
            if (!dialog || done_) return;
            seen_ = true;
            action_(*dialog);
            done_ = !dialog->isVisible();
        });
        poll_.start(10);
        // Passing the timer as context cancels this call when the driver is destroyed, so it
        // cannot close a window that belongs to a later test.
        QTimer::singleShot(limit_ms, &poll_, [] {
            if (auto* w = QApplication::activeModalWidget()) w->close();
        });
    }
    bool seen() const { return seen_; }

private:
    std::function<void(EulaDialog&)> action_;
    QTimer poll_;
    bool seen_ = false;
    bool done_ = false;
};

// One call may achieve nothing, because the button can still be off before the text is laid out.
// The driver's next tick then scrolls and tries again.
void press_agree_when_possible(EulaDialog& dialog) {
    QScrollBar* bar = dialog.findChild<QTextBrowser*>("agreement_text")->verticalScrollBar();
    bar->setValue(bar->maximum());
    auto* agree = dialog.findChild<QPushButton*>("agree_btn");
    if (agree->isEnabled()) agree->click();
}

// A log that does not exist or cannot be opened gives an empty list, the same as an empty log;
// tests that care about the difference check for the file.
QStringList log_lines() {
    QFile f(log_file_path());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    // The final newline leaves an empty last part after the split: "a\n" becomes "a" and "".
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // The prefix is 22 characters: bracket 1, date 10, space 1, time 8, bracket 1, space 1.
    for (QString& line : lines) line = line.mid(22);  // drop "[YYYY-MM-DD HH:MM:SS] "
    return lines;
}

}  // namespace

// Each test starts with its own temporary support folder, so neither a record nor a log is left
// over from the one before.
class EulaGateTest : public QObject {
    Q_OBJECT

private slots:
    void alreadyAcceptedShowsAndLogsNothing() {
        test::TempSupportDir support;
        write_bytes(EulaManager::record_path(), R"({"accepted": true, "eula_version": "1.0"})");
        // Should the dialog appear after all, it is rejected at once, which would also make the
        // gate's answer false.
        ModalDriver driver([](EulaDialog& d) { d.reject(); });
        QVERIFY(run_eula_gate(EulaManager()));
        // Leaves room for several of the driver's 10 ms ticks, so a dialog that was left open
        // would be noticed.
        QTest::qWait(50);
        QVERIFY(!driver.seen());
        QVERIFY(!QFile::exists(log_file_path()));
    }

    void declining_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Decline button") << "decline";
        QTest::newRow("Escape key") << "escape";
    }

    void declining() {
        QFETCH(QString, how);
        test::TempSupportDir support;
        ModalDriver driver([how](EulaDialog& d) {
            if (how == "decline")
                d.findChild<QPushButton*>("decline_btn")->click();
            else
                QTest::keyClick(&d, Qt::Key_Escape);
        });
        QVERIFY(!run_eula_gate(EulaManager()));
        QVERIFY(driver.seen());
        QCOMPARE(log_lines(), QStringList{QString::fromUtf8("[WARNING] EULA declined — exiting.")});
        QVERIFY(!QFile::exists(EulaManager::record_path()));
    }

    void acceptingLogsBeforeRecording() {
        test::TempSupportDir support;
        // Both flags start as false, so the test also fails if the clock is never read.
        bool logged_first = false;
        bool record_absent = false;
        // The clock is read by accept() just before it writes: observe the order there.
        const EulaManager manager([&] {
            logged_first = log_lines() == QStringList{"[INFO] EULA accepted."};
            record_absent = !QFile::exists(EulaManager::record_path());
            return std::chrono::system_clock::now();
        });
        ModalDriver driver(&press_agree_when_possible);
        QVERIFY(run_eula_gate(manager));
        QVERIFY(driver.seen());
        QVERIFY(logged_first);
        QVERIFY(record_absent);
        QVERIFY(manager.is_accepted());
        // Recording the answer successfully adds no further line to the log.
        QCOMPARE(log_lines(), QStringList{"[INFO] EULA accepted."});
    }

    void recordThatCannotBeWrittenDoesNotStopTheProgram() {
        test::TempSupportDir support;
        QDir().mkpath(EulaManager::record_path());  // a folder where the record should go
        ModalDriver driver(&press_agree_when_possible);
        // The user did agree, so the gate lets the program go on; only the log tells of the failed
        // record.
        QVERIFY(run_eula_gate(EulaManager()));
        const QStringList lines = log_lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QString("[INFO] EULA accepted."));
        QVERIFY2(lines[1].startsWith("[WARNING] Could not record the agreement"), qPrintable(lines[1]));
        QVERIFY(!EulaManager().is_accepted());  // asked again at the next start
    }
};

QTEST_MAIN(EulaGateTest)
#include "eula_gate_test.moc"
