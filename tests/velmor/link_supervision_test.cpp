// Connection supervision beside the user's actions, in the real window against the in-process
// stand-in: Pro Tools restarted quicker than a supervision step notices (the next action
// registers again and succeeds; a refusal that persists shows Pro Tools' message, not its JSON),
// and a long call on a Pro Tools that answers one request at a time (supervision neither sends
// its liveness request beside the call nor closes the client under it).
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "log_lines.h"
#include "main_window_peer.h"
#include "private_loopback.h"
#include "ptsl_client/media_resolution.h"
#include "ptsl_client/ptsl_client.h"
#include "rename_test_support.h"
#include "standin_harness.h"
#include "velmor/main_window.h"
#include "velmor/naming/panels/preview_panel.h"

using namespace velmor;

namespace {

constexpr int kGetPTSLVersion = 55;
constexpr int kRegisterConnection = 70;

int count_of(const std::vector<standin::RequestRecord>& log, int command) {
    return int(std::count_if(log.begin(), log.end(), [&](const auto& r) { return r.command == command; }));
}

}  // namespace

class LinkSupervisionTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void restarted_pro_tools_is_registered_again_by_the_next_action();
    void persisting_not_registered_shows_the_message_without_json();
    void long_call_on_a_serial_pro_tools_keeps_the_link();
    void held_client_is_not_closed_when_the_link_is_replaced();

private:
    std::unique_ptr<test::StandinHarness> standin_;
    QString session_file_;
};

void LinkSupervisionTest::init() {
    standin_ = std::make_unique<test::StandinHarness>();
    session_file_ = test::write_session(standin_->session_path(), {{"Dx", {{"Line_01"}, {"Line_02"}}}});
}

void LinkSupervisionTest::cleanup() { standin_.reset(); }

void LinkSupervisionTest::restarted_pro_tools_is_registered_again_by_the_next_action() {
    standin_->serve(session_file_, {}, test::private_loopback_host() + ":0");
    const std::string address = standin_->server().address();
    MainWindow window;
    window.show();
    QVERIFY(peer(window).pt_connected());
    const std::shared_ptr<PTSLClient> connected = peer(window).current_client();

    // Pro Tools quits and is back before the next supervision step: it knows no registration.
    standin_->serve(session_file_, {}, address);

    test::BoxDriver boxes;
    QTest::mouseClick(peer(window).preview_btn, Qt::LeftButton);
    QVERIFY(boxes.seen().empty());
    QVERIFY(peer(window).right_panel->isVisible());
    QVERIFY(peer(window).current_client() == connected);  // no reconnection: the same client registered again
    QCOMPARE(peer(window)._pt_status_lbl->text(), QString("Connected to Pro Tools"));
    QVERIFY(!test::log_has("WARNING", "Waiting for Pro Tools..."));
    QCOMPARE(count_of(standin_->server().recent_requests(), kRegisterConnection), 1);
}

void LinkSupervisionTest::persisting_not_registered_shows_the_message_without_json() {
    standin::FaultOptions faults;
    standin::add_not_registered_option(faults, "CId_ExportSessionInfoAsText");
    standin_->serve(session_file_, faults);
    MainWindow window;
    window.show();
    QVERIFY(peer(window).pt_connected());

    test::BoxDriver boxes;
    QTest::mouseClick(peer(window).preview_btn, Qt::LeftButton);
    QCOMPARE(boxes.seen().size(), std::size_t(1));
    const test::BoxDriver::Seen& box = boxes.seen()[0];
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QString("Error"));
    QVERIFY2(box.text.startsWith("PTSL Error: Unknown session_id \""), qPrintable(box.text));
    QVERIFY2(box.text.endsWith("\": register with CId_RegisterConnection first"), qPrintable(box.text));
    QVERIFY2(!box.text.contains('{') && !box.text.contains("command_error"), qPrintable(box.text));
    // The log line says the same; the link stays up (Pro Tools answered).
    QVERIFY(test::log_has("ERROR", "Preview generation failed: " + box.text));
    QCOMPARE(peer(window)._pt_status_lbl->text(), QString("Connected to Pro Tools"));
    // One fresh registration, then the command once more: connect, export, register, export.
    QCOMPARE(count_of(standin_->server().recent_requests(), kRegisterConnection), 2);
}

void LinkSupervisionTest::long_call_on_a_serial_pro_tools_keeps_the_link() {
    standin::FaultOptions faults;
    faults.serial = true;
    standin::add_delay_option(faults, "CId_GetClipList=6000");
    standin_->serve(session_file_, faults);
    MainWindow window;
    QVERIFY(peer(window).pt_connected());
    const std::shared_ptr<PTSLClient> connected = peer(window).current_client();
    const ProToolsLink link = peer(window).pro_tools_link();

    // The long call runs on a worker thread with the client the link gives, as the sort scan's
    // (joined on every way out of the test).
    std::atomic<bool> done{false};
    std::string failure;
    std::jthread worker([&] {
        try {
            const std::shared_ptr<PTSLClient> client = link.current_client();
            client->send_command("CId_GetClipList", {{"pagination_request", {{"limit", 0}, {"offset", 0}}}},
                                 SORT_SCAN_TIMEOUT_S);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        done = true;
    });
    // The enumeration has Pro Tools' turn once the stand-in has it (after the registration).
    QTRY_COMPARE(standin_->server().recent_requests().size(), std::size_t(2));
    peer(window).try_connect();  // a supervision step, as the timer's; the timer fires on its own too
    QVERIFY(peer(window).pt_connected());
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 15000);
    worker.join();
    QVERIFY2(failure.empty(), failure.c_str());
    QCOMPARE(peer(window)._pt_status_lbl->text(), QString("Connected to Pro Tools"));
    QVERIFY(!test::log_has("WARNING", "Waiting for Pro Tools..."));
    QVERIFY(peer(window).current_client() == connected);
    QCOMPARE(count_of(standin_->server().recent_requests(), kGetPTSLVersion), 0);

    // Once the action lets go, supervision checks the link again.
    peer(window).try_connect();
    QCOMPARE(count_of(standin_->server().recent_requests(), kGetPTSLVersion), 1);
    QVERIFY(peer(window).pt_connected());
}

void LinkSupervisionTest::held_client_is_not_closed_when_the_link_is_replaced() {
    standin_->serve(session_file_);
    MainWindow window;
    const ProToolsLink link = peer(window).pro_tools_link();
    const std::shared_ptr<PTSLClient> held = link.current_client();
    link.set_connected(false);  // an operation saw a failure; the next step connects afresh
    peer(window).try_connect();
    QVERIFY(peer(window).pt_connected());
    QVERIFY(peer(window).current_client() != held);
    // The action's client still answers: replacing the link did not cancel or close it.
    QVERIFY(held->send_command("CId_GetSessionName", Json::object(), 5.0)["session_name"] == "Rename Test");
}

QTEST_MAIN(LinkSupervisionTest)
#include "link_supervision_test.moc"
