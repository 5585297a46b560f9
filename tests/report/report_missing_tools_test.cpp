// What the report flow does when the program's run-time pieces are missing: the speech-detection
// library (checked first) and the ffmpeg program. The process starts with PATH and the resource
// folder pointing at an empty folder, so the real ffmpeg lookup finds nothing; the ffmpeg path is
// fixed at its first use, which this test makes.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "diagnostics_log/diagnostics_log.h"
#include "log_lines.h"
#include "platform/resources.h"
#include "report_test_support.h"
#include "temp_env.h"
#include "velmor/report/loudness_report_flow.h"

using namespace velmor;

namespace {

QTemporaryDir* g_resources = nullptr;

using velmor::test::log_has;

// A link that must never be used: the checks come before any Pro Tools call.
ProToolsLink unused_link(int& calls) {
    return {nullptr,
            [&calls] {
                ++calls;
                return false;
            },
            [&calls](bool) { ++calls; }};
}

}  // namespace

class ReportMissingToolsTest : public QObject {
    Q_OBJECT

private slots:
    void missing_speech_library_stops_first();
    void missing_ffmpeg_names_its_path();
};

void ReportMissingToolsTest::missing_speech_library_stops_first() {
    test::TempSupportDir support;
    int calls = 0;
    test::FlowDriver driver;
    open_loudness_report(nullptr, unused_link(calls));
    QCOMPARE(calls, 0);
    QCOMPARE(driver.boxes.size(), std::size_t(1));
    QCOMPARE(driver.boxes[0].title, QStringLiteral("Missing Dependencies"));
    QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
    QVERIFY(driver.boxes[0].text.startsWith("The loudness report requires additional packages."));
    QVERIFY(driver.boxes[0].text.endsWith("\nMissing: libdi.dylib"));
    const QString lib = g_resources->filePath("libdi.dylib");
    QVERIFY(log_has("WARNING",
                    "Loudness report unavailable: missing dependency libdi.dylib not found at " + lib));
}

void ReportMissingToolsTest::missing_ffmpeg_names_its_path() {
    test::TempSupportDir support;
    QVERIFY(QFile::copy(LIBDI_PATH, g_resources->filePath("libdi.dylib")));
    const QString ffmpeg = g_resources->filePath("ffmpeg_bin/ffmpeg");
    QCOMPARE(FFMPEG(), ffmpeg);

    for (bool as_folder : {false, true}) {
        // A folder where the program should be is no program either.
        if (as_folder) QVERIFY(QDir().mkpath(ffmpeg));
        int calls = 0;
        test::FlowDriver driver;
        open_loudness_report(nullptr, unused_link(calls));
        QCOMPARE(calls, 0);
        QCOMPARE(driver.boxes.size(), std::size_t(1));
        QCOMPARE(driver.boxes[0].title, QStringLiteral("ffmpeg Not Found"));
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].text,
                 "ffmpeg binary not found at:\n" + ffmpeg +
                     "\n\nDownload a static macOS build from https://evermeet.cx/ffmpeg/\n"
                     "and place it at  ffmpeg_bin/ffmpeg  next to the app.");
        QVERIFY(log_has("WARNING", "Loudness report unavailable: ffmpeg not found at " + ffmpeg));
    }
}

int main(int argc, char** argv) {
    QTemporaryDir resources;
    QTemporaryDir empty_path;
    g_resources = &resources;
    qputenv("VELMOR_RESOURCES", QFile::encodeName(resources.path()));
    qputenv("PATH", QFile::encodeName(empty_path.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ReportMissingToolsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "report_missing_tools_test.moc"
