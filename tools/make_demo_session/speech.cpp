// Runs espeak-ng and sox for one dialogue line and reads the result back with libsndfile.
#include "make_demo_session/speech.h"

#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>

#include "common/error.h"

namespace velmor::demo {

namespace {

// Makes the audio of one spoken line by way of two scratch files: speak has espeak-ng write the
// first, sox convert it into the second, and read_mono load that one into memory. Both tools go
// through run_tool, which turns a missing program, a failed start, a timeout or a bad exit into an
// Error, so each step can rely on the one before. The limit below applies to each tool run
// separately, not to the line as a whole.
constexpr int kToolTimeoutMs = 30000;

QString find_tool(const QString& name) {
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        throw Error(QStringLiteral("%1 was not found on the PATH; the dialogue clips need it (install the "
                                   "Debian package %1).")
                        .arg(name)
                        .toStdString());
    return path;
}

// Arguments reach the program as a list with no shell between, so spaces and quotes in a spoken
// line arrive unchanged.
void run_tool(const QString& name, const QStringList& arguments) {
    QProcess process;
    process.setProgram(find_tool(name));
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted())
        throw Error(QStringLiteral("Could not start %1: %2").arg(name, process.errorString()).toStdString());
    if (!process.waitForFinished(kToolTimeoutMs)) {
        // The second wait lets the killed child end before the QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        throw Error(QStringLiteral("%1 did not finish within %2 s.")
                        .arg(name)
                        .arg(kToolTimeoutMs / 1000)
                        .toStdString());
    }
    // A crash is tested apart from the exit code, which means something only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString detail = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        throw Error(QStringLiteral("%1 failed (exit code %2)%3")
                        .arg(name)
                        .arg(process.exitCode())
                        .arg(detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail)
                        .toStdString());
    }
}

MonoAudio read_mono(const QString& path) {
    SF_INFO info{};
    // libsndfile wants the format field zero when opening a file to read, hence the zeroed info.
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr)
        throw Error(QStringLiteral("Could not read the speech file \"%1\": %2")
                        .arg(path, QString::fromUtf8(sf_strerror(nullptr)))
                        .toStdString());
    // sf_readf_float counts frames, not values: 100 frames of 2 channels need room for 200 floats.
    // The result is later sized by the frames really read, and frame 3 would then come from index
    // 6.
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) *
                                   static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    MonoAudio audio;
    audio.sample_rate = info.samplerate;
    audio.samples.resize(static_cast<std::size_t>(read));
    // espeak-ng speaks in mono; should a build ever give more channels, keep the first.
    for (sf_count_t n = 0; n < read; ++n)
        audio.samples[static_cast<std::size_t>(n)] = interleaved[static_cast<std::size_t>(n * info.channels)];
    return audio;
}

}  // namespace

MonoAudio speak(const SpeechLine& line, int sample_rate, const QString& scratch_dir) {
    // One pair of scratch files per call; the caller's scratch folder is private to one run.
    static std::atomic<int> counter{0};
    // The atomic counter gives each call its own number even across threads, for example
    // line-0-espeak.wav and line-0-48000.wav.
    const QString stem = QDir(scratch_dir).filePath(QStringLiteral("line-%1").arg(counter++));
    const QString spoken = stem + QStringLiteral("-espeak.wav");
    const QString converted = stem + QStringLiteral("-%1.wav").arg(sample_rate);

    run_tool(QStringLiteral("espeak-ng"),
             {QStringLiteral("-v"), line.voice, QStringLiteral("-s"), QString::number(line.words_per_minute),
              QStringLiteral("-w"), spoken, line.text});
    // 32-bit float keeps sox from quantising (and so from dithering) on the way out.
    run_tool(QStringLiteral("sox"),
             {QStringLiteral("-R"), spoken, QStringLiteral("-r"), QString::number(sample_rate),
              QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"),
              QStringLiteral("32"), converted});
    MonoAudio audio = read_mono(converted);
    // Removed before the empty check, so a line that yields no audio leaves no scratch files
    // either.
    QFile::remove(spoken);
    QFile::remove(converted);
    if (audio.samples.empty())
        throw Error(QStringLiteral("espeak-ng produced no audio for \"%1\".").arg(line.text).toStdString());
    return audio;
}

}  // namespace velmor::demo
