// The failure box a user sees: the link is marked down before the box shows, the line goes to
// the diagnostics log, and the box has the classified title and text.
#include "velmor/actions/failure_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "diagnostics_log/diagnostics_log.h"
#include "temp_env.h"

// Lets a FailureReport travel as a test data column, since addColumn and QFETCH go through Qt's
// meta-type system. The macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(velmor::FailureReport)

class FailureBoxTest : public QObject {
    Q_OBJECT
private slots:
    void connection_failure_marks_the_link_down_and_shows_the_box();
    void other_failures_leave_the_link_alone();
    // Qt Test does not run a slot ending in _data as a test; it calls it first to fill the table
    // for the slot of the same name without the ending.
    void a_worded_report_shows_its_kind_of_box_data();
    void a_worded_report_shows_its_kind_of_box();

private:
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Starts as true, the value the connection test must not see, so a box that was never
        // answered cannot pass for a link marked down in time.
        bool connected_when_shown = true;
    };
    // Answers the next modal box through its own OK button and keeps what it showed.
    static void answer_next_box(Seen& seen, const bool& connected);
    // Reports `error` and answers the box through its own OK button.
    Seen report(const std::string& error, bool& connected);
};

FailureBoxTest::Seen FailureBoxTest::report(const std::string& error, bool& connected) {
    velmor::ProToolsLink link;
    // Writes into the caller's flag, so the test can check the link after the box has closed and
    // the answering code can check it while the box is open.
    link.set_connected = [&connected](bool c) { connected = c; };
    velmor::FailureTexts texts;
    texts.action = QStringLiteral("Preview generation failed");
    Seen seen;
    // Must come before the report: the modal box blocks that call until it is answered, so nothing
    // placed after it could click OK.
    answer_next_box(seen, connected);
    velmor::report_action_failure(nullptr, link, error, texts);
    return seen;
}

void FailureBoxTest::answer_next_box(Seen& seen, const bool& connected) {
    // The zero timer fires once an event loop runs, which here is the box's own. The lambda holds
    // references, so seen and connected must outlive the box; they do, because the caller is still
    // waiting inside the report call.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        // Read while the box is still open. A look at the flag after the report returned could not
        // tell whether the link went down before or after the box appeared.
        seen.connected_when_shown = connected;
        box->button(QMessageBox::Ok)->click();
    });
}

void FailureBoxTest::connection_failure_marks_the_link_down_and_shows_the_box() {
    velmor::test::TempSupportDir support;
    bool connected = true;
    const Seen seen = report("UNAVAILABLE: failed to connect to all addresses", connected);
    QCOMPARE(seen.title, QStringLiteral("Pro Tools Not Connected"));
    QCOMPARE(seen.text,
             QStringLiteral("Pro Tools is not connected.\n\nPlease open a Pro Tools session and try again."));
    QVERIFY(!seen.connected_when_shown);
    QVERIFY(velmor::read_log_text().contains(
        QStringLiteral("[WARNING] Preview generation failed: Pro Tools not connected.")));
}

void FailureBoxTest::other_failures_leave_the_link_alone() {
    velmor::test::TempSupportDir support;
    bool connected = true;
    const Seen seen = report("PTSL Error: No session is open", connected);
    QCOMPARE(seen.title, QStringLiteral("Error"));
    QCOMPARE(seen.text, QStringLiteral("PTSL Error: No session is open"));
    // The flag began as true, so this holds only if the link was not told it is down.
    QVERIFY(connected);
    QVERIFY(velmor::read_log_text().contains(
        QStringLiteral("[ERROR] Preview generation failed: PTSL Error: No session is open")));
}

// Level and box are independent: the first row pairs a critical box with a [WARNING] line, the
// second a warning box with an [ERROR] line. The values after newRow must follow the order of the
// columns.
void FailureBoxTest::a_worded_report_shows_its_kind_of_box_data() {
    QTest::addColumn<velmor::FailureReport>("report");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("log_line");
    // Leaves box at its default, which the row expects to give the critical icon.
    velmor::FailureReport space;
    space.log_line = QStringLiteral("File copy not started: 2 GB needed at the destination, 1 GB free.");
    space.level = "warning";
    space.title = QStringLiteral("Not Enough Space");
    space.message = QStringLiteral("The files need 2 GB at the destination, but only 1 GB is free there.");
    // Turning print off must not keep the line out of the diagnostics log, where the test still
    // looks for it.
    space.print = false;
    QTest::newRow("critical") << space << int(QMessageBox::Critical)
                              << QStringLiteral("[WARNING] File copy not started: 2 GB needed");
    // Leaves level unset; the expected [ERROR] tag pins its default.
    velmor::FailureReport reopen;
    reopen.log_line = QStringLiteral("Session reopen after file move failed: disk gone");
    reopen.title = QStringLiteral("Session Reopen Failed");
    reopen.message =
        QStringLiteral("Files were moved, but could not reopen the session automatically:\ndisk gone");
    reopen.box = velmor::FailureBox::Warning;
    QTest::newRow("warning") << reopen << int(QMessageBox::Warning)
                             << QStringLiteral("[ERROR] Session reopen after file move failed: disk gone");
}

void FailureBoxTest::a_worded_report_shows_its_kind_of_box() {
    QFETCH(velmor::FailureReport, report);
    QFETCH(int, icon);
    QFETCH(QString, log_line);
    velmor::test::TempSupportDir support;
    // This overload takes a finished report and no link, so the flag only satisfies
    // answer_next_box and is not checked.
    const bool connected = true;
    Seen seen;
    answer_next_box(seen, connected);
    velmor::report_action_failure(nullptr, report);
    QCOMPARE(seen.title, report.title);
    QCOMPARE(seen.text, report.message);
    QCOMPARE(int(seen.icon), icon);
    // A substring check, so a row may give just the tag and the start of its line.
    QVERIFY(velmor::read_log_text().contains(log_line));
}

QTEST_MAIN(FailureBoxTest)
#include "failure_box_test.moc"
