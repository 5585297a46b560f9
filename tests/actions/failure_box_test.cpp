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

class FailureBoxTest : public QObject {
    Q_OBJECT
private slots:
    void connection_failure_marks_the_link_down_and_shows_the_box();
    void other_failures_leave_the_link_alone();

private:
    struct Seen {
        QString title, text;
        bool connected_when_shown = true;
    };
    // Reports `error` and answers the box through its own OK button.
    Seen report(const std::string& error, bool& connected);
};

FailureBoxTest::Seen FailureBoxTest::report(const std::string& error, bool& connected) {
    velmor::ProToolsLink link;
    link.set_connected = [&connected](bool c) { connected = c; };
    velmor::FailureTexts texts;
    texts.action = QStringLiteral("Preview generation failed");
    Seen seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.connected_when_shown = connected;
        box->button(QMessageBox::Ok)->click();
    });
    velmor::report_action_failure(nullptr, link, error, texts);
    return seen;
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
    QVERIFY(connected);
    QVERIFY(velmor::read_log_text().contains(
        QStringLiteral("[ERROR] Preview generation failed: PTSL Error: No session is open")));
}

QTEST_MAIN(FailureBoxTest)
#include "failure_box_test.moc"
