// The update check against a local HTTPS server whose certificates are made at test time:
// announcements, silence on every fault, the 3 s bound and a prompt stop while a request hangs.
#include "velmor/update/update_checker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "common/worker_thread.h"
#include "local_https_server.h"
#include "temp_env.h"
#include "test_certificates.h"
#include "velmor/update/tls_ca_bundle.h"

using velmor::UpdateChecker;
using velmor::UpdateSettings;
using velmor::test::LocalHttpsServer;
using velmor::test::ServerReply;

namespace {

// Puts the update checker in front of a loopback HTTPS server and judges it by what it announces,
// how long it takes and which requests the server saw. Certificates are made once in initTestCase.
// Tests of a single check start a server with a canned reply and go through run_check, which gives
// the checker its own thread while this one serves; those about stopping and delivery use
// WorkerThread. The server needs this thread's event loop, so waiting must keep that loop turning.
QByteArray manifest(const char* version, const char* url = "https://zanthral.test/velmor") {
    return QStringLiteral(R"({"version": "%1", "download_url": "%2"})")
        .arg(QLatin1String(version), QLatin1String(url))
        .toUtf8();
}

struct CheckOutcome {
    // One entry per signal, holding its arguments: the version at index 0 and the download address
    // at 1.
    QList<QList<QVariant>> announcements;
    qint64 elapsed_ms = 0;
};

}  // namespace

class UpdateCheckerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void announces_only_newer_releases_data();
    void announces_only_newer_releases();
    void sends_the_user_agent_to_the_manifest_path();
    void is_silent_when_the_server_is_not_trusted_data();
    void is_silent_when_the_server_is_not_trusted();
    void gives_up_on_a_slow_server_within_the_deadline_data();
    void gives_up_on_a_slow_server_within_the_deadline();
    void stops_promptly_while_a_request_hangs();
    void trusts_exactly_the_bundle();
    void announcement_arrives_on_the_receivers_thread();
    void installed_trust_applies_to_every_request();

private:
    // Runs one check on its own thread against `server` and waits (serving) until it returns.
    CheckOutcome run_check(LocalHttpsServer& server, const QString& host, const QString& bundle);

    std::unique_ptr<velmor::test::TestCertificates> certs_;
};

void UpdateCheckerTest::initTestCase() {
    try {
        certs_ = std::make_unique<velmor::test::TestCertificates>();
    } catch (const std::exception& e) {
        // A failure in initTestCase keeps the test functions from running, so none of them meets
        // an empty certs_; the message carries openssl's own output.
        QFAIL(e.what());
    }
}

// The server is reached through host and not through the argument, but it must already be
// listening and live on the calling thread, whose events are processed below.
CheckOutcome UpdateCheckerTest::run_check(LocalHttpsServer&, const QString& host, const QString& bundle) {
    UpdateSettings settings;
    settings.update_host = host;
    settings.ca_bundle_path = bundle;
    QThread thread;
    auto* checker = new UpdateChecker(settings);
    checker->moveToThread(&thread);
    QSignalSpy spy(checker, &UpdateChecker::update_available);
    // The new thread emits started and the checker lives there, so check() runs on that thread.
    // quit() follows directly, which relies on check() returning only when the request is over.
    connect(&thread, &QThread::started, checker, [checker] {
        checker->check();
        QThread::currentThread()->quit();
    });
    connect(&thread, &QThread::finished, checker, &QObject::deleteLater);
    QElapsedTimer clock;
    clock.start();
    thread.start();
    // The server lives on this thread: keep its event loop turning until the check returns.
    while (!thread.wait(QDeadlineTimer(10)) && clock.elapsed() < 15000) QCoreApplication::processEvents();
    CheckOutcome outcome;
    outcome.elapsed_ms = clock.elapsed();
    if (!thread.isFinished()) {
        thread.quit();
        thread.wait();
        qFatal("the update check did not return within 15 s");
    }
    outcome.announcements = spy;
    return outcome;
}

void UpdateCheckerTest::announces_only_newer_releases_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("announced");  // empty: nothing announced

    QTest::newRow("patch") << 200 << manifest("1.0.1") << "1.0.1";
    QTest::newRow("minor, two parts") << 200 << manifest("1.1") << "1.1";
    // The first three parts equal the running 1.0.0, so the extra part alone makes it newer.
    QTest::newRow("fourth part") << 200 << manifest("1.0.0.1") << "1.0.0.1";
    QTest::newRow("equal") << 200 << manifest("1.0.0") << "";
    QTest::newRow("older") << 200 << manifest("0.9.9") << "";
    // By its numbers 1.1.0 would be newer; the suffix is what keeps it quiet.
    QTest::newRow("pre-release") << 200 << manifest("1.1.0-beta") << "";
    QTest::newRow("malformed JSON") << 200 << QByteArray(R"({"version": "2.0", )") << "";
    QTest::newRow("missing download_url") << 200 << QByteArray(R"({"version": "2.0"})") << "";
    // The body is a valid newer manifest, so only the status can be the reason for silence.
    QTest::newRow("HTTP error with a newer body") << 500 << manifest("2.0") << "";
    QTest::newRow("not found") << 404 << QByteArray("not here") << "";
}

void UpdateCheckerTest::announces_only_newer_releases() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, announced);
    LocalHttpsServer server(certs_->trusted().cert_pem, certs_->trusted().key_pem,
                            {ServerReply::Mode::Answer, status, body});
    const QString host = server.start();

    const CheckOutcome outcome = run_check(server, host, certs_->trusted().ca_pem);

    // Asked in the silent rows too: it shows that the request got through to the server, and that
    // silence did not come from a failed connection.
    QCOMPARE(server.requests().size(), 1);
    if (announced.isEmpty()) {
        QVERIFY(outcome.announcements.isEmpty());
    } else {
        QCOMPARE(outcome.announcements.size(), 1);
        QCOMPARE(outcome.announcements[0][0].toString(), announced);
        QCOMPARE(outcome.announcements[0][1].toString(), QStringLiteral("https://zanthral.test/velmor"));
    }
}

void UpdateCheckerTest::sends_the_user_agent_to_the_manifest_path() {
    LocalHttpsServer server(certs_->trusted().cert_pem, certs_->trusted().key_pem,
                            {ServerReply::Mode::Answer, 200, manifest("1.0.0")});
    const QString host = server.start();
    run_check(server, host, certs_->trusted().ca_pem);

    QCOMPARE(server.requests().size(), 1);
    const QList<QByteArray> lines = server.requests()[0].split('\n');
    QCOMPARE(lines[0].trimmed(), QByteArray("GET /updates/velmor.json HTTP/1.1"));
    QVERIFY2(
        std::any_of(lines.begin(), lines.end(),
                    [](const QByteArray& l) { return l.trimmed().toLower() == "user-agent: velmor/1.0.0"; }),
        server.requests()[0].constData());
}

void UpdateCheckerTest::is_silent_when_the_server_is_not_trusted_data() {
    QTest::addColumn<bool>("server_signed_by_other_ca");
    QTest::addColumn<QString>("bundle");
    // The other CA is in no bundle; the shipped bundle holds public authorities only.
    QTest::newRow("certificate from another CA") << true << QString();
    QTest::newRow("shipped bundle does not hold the test CA") << false << QStringLiteral("shipped");
    QTest::newRow("bundle file missing") << false << QStringLiteral("missing");
}

void UpdateCheckerTest::is_silent_when_the_server_is_not_trusted() {
    QFETCH(bool, server_signed_by_other_ca);
    QFETCH(QString, bundle);
    const auto& identity = server_signed_by_other_ca ? certs_->untrusted() : certs_->trusted();
    // Version 9.0.0 would be announced if the reply got through, so silence has to come from the
    // refused connection.
    LocalHttpsServer server(identity.cert_pem, identity.key_pem,
                            {ServerReply::Mode::Answer, 200, manifest("9.0.0")});
    const QString host = server.start();
    const QString bundle_path = bundle.isEmpty()       ? certs_->trusted().ca_pem
                                : bundle == u"shipped" ? QString(VELMOR_SHIPPED_CA_BUNDLE)
                                                       : QStringLiteral("/nonexistent/ca.pem");

    const CheckOutcome outcome = run_check(server, host, bundle_path);

    QVERIFY(outcome.announcements.isEmpty());
    // The server records a request once it has been decrypted. An empty list therefore shows that
    // the client broke off at the handshake, before sending anything over HTTP.
    QVERIFY2(server.requests().isEmpty(), "the request was sent over an unverified connection");
}

void UpdateCheckerTest::gives_up_on_a_slow_server_within_the_deadline_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("never answers") << int(ServerReply::Mode::Silent);
    // The manifest is 68 bytes long, so at five bytes a second it takes about 13.6 s. A limit on
    // the gap between bytes would not end this; the limit must cover the whole request.
    QTest::newRow("trickles a byte every 200 ms") << int(ServerReply::Mode::Trickle);
}

void UpdateCheckerTest::gives_up_on_a_slow_server_within_the_deadline() {
    QFETCH(int, mode);
    LocalHttpsServer server(certs_->trusted().cert_pem, certs_->trusted().key_pem,
                            {ServerReply::Mode(mode), 200, manifest("9.0.0")});
    const QString host = server.start();

    const CheckOutcome outcome = run_check(server, host, certs_->trusted().ca_pem);

    QVERIFY(outcome.announcements.isEmpty());
    // 3 s deadline; the margin absorbs a loaded 2-core machine, not a second deadline.
    QVERIFY2(outcome.elapsed_ms < 4500, QByteArray::number(outcome.elapsed_ms));
}

void UpdateCheckerTest::stops_promptly_while_a_request_hangs() {
    LocalHttpsServer server(certs_->trusted().cert_pem, certs_->trusted().key_pem,
                            {ServerReply::Mode::Silent, 200, {}});
    UpdateSettings settings;
    settings.update_host = server.start();
    settings.ca_bundle_path = certs_->trusted().ca_pem;

    velmor::WorkerThread worker;
    auto* checker = new UpdateChecker(settings);
    QSignalSpy spy(checker, &UpdateChecker::update_available);
    worker.start(checker, &UpdateChecker::check);
    // Without this wait the stop could come before anything was sent and would prove nothing about
    // a hanging request. The macro also runs the event loop that the server needs.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 2000);  // the request is in flight

    QElapsedTimer clock;
    clock.start();
    QVERIFY(worker.stop(velmor::UPDATE_THREAD_STOP_WAIT_MS));
    // One second is well below the 3 s deadline, so a stop that just waited for the request to
    // time out would fail.
    QVERIFY2(clock.elapsed() < 1000, QByteArray::number(clock.elapsed()));
    QVERIFY(spy.isEmpty());
}

void UpdateCheckerTest::trusts_exactly_the_bundle() {
    const QList<QSslCertificate> test_ca = QSslCertificate::fromPath(certs_->trusted().ca_pem);
    QCOMPARE(test_ca.size(), 1);
    // Equality, not membership: authorities of the system left in the list would make this fail.
    QCOMPARE(velmor::tls_configuration_with_bundle(certs_->trusted().ca_pem).caCertificates(), test_ca);
    // A bundle that cannot be read must leave nothing trusted, without falling back on the
    // system's authorities.
    QVERIFY(velmor::tls_configuration_with_bundle(QStringLiteral("/nonexistent/ca.pem"))
                .caCertificates()
                .isEmpty());

    // The shipped bundle: public authorities only, every one of them read, the test CA absent.
    const QList<QSslCertificate> shipped =
        velmor::tls_configuration_with_bundle(QStringLiteral(VELMOR_SHIPPED_CA_BUNDLE)).caCertificates();
    QFile pem(QStringLiteral(VELMOR_SHIPPED_CA_BUNDLE));
    QVERIFY(pem.open(QIODevice::ReadOnly));
    // A certificate the parser skipped would leave fewer entries than there are BEGIN lines in the
    // file.
    QCOMPARE(shipped.size(), pem.readAll().count("-----BEGIN CERTIFICATE-----"));
    QVERIFY(shipped.size() > 100);
    QVERIFY(!shipped.contains(test_ca[0]));
}

void UpdateCheckerTest::announcement_arrives_on_the_receivers_thread() {
    LocalHttpsServer server(certs_->trusted().cert_pem, certs_->trusted().key_pem,
                            {ServerReply::Mode::Answer, 200, manifest("1.0.1")});
    UpdateSettings settings;
    settings.update_host = server.start();
    settings.ca_bundle_path = certs_->trusted().ca_pem;

    QThread* receiver_thread = nullptr;
    QString version;
    velmor::WorkerThread worker;
    auto* checker = new UpdateChecker(settings);
    // Passing this as context has Qt queue the call to the thread of the test object, since the
    // signal comes from the worker's thread. The lambda then runs inside the event loop below, so
    // both variables are touched by one thread only.
    connect(checker, &UpdateChecker::update_available, this, [&](const QString& v, const QString&) {
        receiver_thread = QThread::currentThread();
        version = v;
    });
    worker.start(checker, &UpdateChecker::check);
    QTRY_COMPARE_WITH_TIMEOUT(version, QStringLiteral("1.0.1"), 5000);
    QCOMPARE(receiver_thread, QThread::currentThread());

    QPointer<UpdateChecker> gone(checker);
    QVERIFY(worker.stop());
    QTRY_VERIFY(gone.isNull());  // the checker goes with its thread
}

void UpdateCheckerTest::installed_trust_applies_to_every_request() {
    // A resource folder whose shipped bundle is the test CA.
    QTemporaryDir resources;
    QVERIFY(QFile::copy(certs_->trusted().ca_pem, resources.filePath("ca-bundle.pem")));
    velmor::test::ScopedEnv env("VELMOR_RESOURCES", resources.path().toUtf8());
    // The default configuration belongs to the whole process, so it is saved here and put back
    // once the reply is in. That comes before the checks on the reply, which may return early.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    // Must follow the change of VELMOR_RESOURCES, which is what makes the test CA the shipped
    // bundle.
    velmor::install_shipped_tls_trust();

    LocalHttpsServer server(certs_->trusted().cert_pem, certs_->trusted().key_pem,
                            {ServerReply::Mode::Answer, 200, QByteArray("{}")});
    const QString host = server.start();
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl("https://" + host + "/any"))));  // no own TLS setup
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QSslConfiguration::setDefaultConfiguration(before);
    QCOMPARE(server.requests().size(), 1);
    // The server's certificate is signed by the test CA alone, so success shows that a plain
    // request picked up the installed default.
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("{}"));
}

// No windows are involved, so a QCoreApplication is enough; it supplies the event loop for sockets
// and queued signals.
QTEST_GUILESS_MAIN(UpdateCheckerTest)
#include "update_checker_test.moc"
