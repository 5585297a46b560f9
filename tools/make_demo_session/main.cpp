// make-demo-session OUT_DIR: writes the demo session for the stand-in Pro Tools service and
// prints the session file's path.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <exception>

#include "common/error.h"
#include "make_demo_session/demo_session.h"

namespace {

// Turns the command line into one call of make_demo_session and its outcome into an exit code: 0
// for success or requested help, 2 for a malformed command line, 1 for an exception. Standard
// output carries just the session path or the requested help, so a script can capture the path;
// the summary, the errors and the usage text after a mistake go to standard error.
constexpr char kUsage[] =
    "usage: make-demo-session OUT_DIR\n"
    "Writes the \"Velmor Demo\" session (OUT_DIR/Velmor Demo.json and OUT_DIR/Audio Files/*.wav)\n"
    "for ptsl-standin --session. OUT_DIR must be new, empty or hold an earlier demo.\n";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 2 && (args[1] == QLatin1String("-h") || args[1] == QLatin1String("--help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A leading dash is refused so that a mistyped option such as "--hlep" does not become the
    // name of a new folder.
    if (args.size() != 2 || args[1].isEmpty() || args[1].startsWith(QLatin1Char('-'))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        QElapsedTimer timer;
        timer.start();
        const velmor::demo::DemoSessionResult result = velmor::demo::make_demo_session(args[1]);
        std::printf("%s\n", QDir::toNativeSeparators(result.session_file).toLocal8Bit().constData());
        std::fprintf(stderr, "make-demo-session: %d audio files, %.1f MB, %.1f s\n", result.audio_files,
                     static_cast<double>(result.bytes) / 1e6, static_cast<double>(timer.elapsed()) / 1000.0);
        return 0;
    } catch (const velmor::Error& error) {
        std::fprintf(stderr, "make-demo-session: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-demo-session: unexpected failure: %s\n", error.what());
    }
    return 1;
}
