// Generators for the test material; espeak-ng and sox run as child processes with argument
// vectors, their output read back with libsndfile.
#include "test_audio.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>

namespace velmor::test {

namespace {

// Runs a tool to its end and turns every failure into an exception: not started within 10 s, not
// finished within 30 s, crashed, or a non-zero exit code. No shell is involved, so spaces and
// quotes in an argument arrive unchanged.
void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        throw std::runtime_error(program.toStdString() + " could not be started");
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
}

// at(0) throws if the file yields no channels.
std::vector<float> read_first_channel(const QString& path) {
    return read_audio(QFile::encodeName(path).toStdString()).at(0);
}

}  // namespace

std::vector<float> speak(const QString& text, const QString& voice, const QString& scratch_dir) {
    // Gives each call in this process its own file names, even from several threads. The count
    // restarts at 0 in every process, so processes running together need separate scratch folders.
    static std::atomic<int> counter{0};
    const QString stem = QDir(scratch_dir).filePath(QStringLiteral("speech-%1").arg(counter++));
    run(QStringLiteral("espeak-ng"),
        {QStringLiteral("-v"), voice, QStringLiteral("-w"), stem + ".raw.wav", text});
    // The rate option stands after the input name, so it applies to the output: sox reads the raw
    // file at its own rate and resamples it to 48 kHz.
    run(QStringLiteral("sox"), {stem + ".raw.wav", QStringLiteral("-R"), QStringLiteral("-r"),
                                QStringLiteral("48000"), stem + ".wav"});
    return read_first_channel(stem + ".wav");
}

std::vector<float> white_noise(std::size_t frames, double rms, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::vector<float> x(frames);
    for (float& v : x) v = gauss(rng);
    // A finite random draw only comes near an RMS of 1, so the signal is scaled by its measured
    // value.
    set_rms(x, rms);
    return x;
}

std::vector<float> pink_noise(std::size_t frames, double rms, std::uint32_t seed) {
    // Paul Kellet's refined filter of white noise: -3 dB per octave within 0.05 dB above 9 Hz.
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    // Filter memories, all starting at rest. They carry over from sample to sample, so they must
    // live outside the loop.
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<float> x(frames);
    for (float& v : x) {
        const double w = gauss(rng);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        v = static_cast<float>(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        // Set after the output is formed, so the next sample adds this white value one step late.
        // Moving it up would change the spectrum.
        b6 = w * 0.115926;
    }
    // The filter sum has no unit gain, so the level is set only here.
    set_rms(x, rms);
    return x;
}

std::vector<float> sustained_chords(ChordVoice voice, double seconds_per_chord, double peak) {
    // MIDI note numbers: C major, A minor, F major, G major around middle C.
    const std::vector<std::vector<int>> chords = {
        {48, 60, 64, 67}, {45, 57, 60, 64}, {41, 57, 60, 65}, {43, 55, 59, 62}};
    // Truncated to whole samples: 0.5 s gives 24000 frames per chord and 96000 in all.
    const std::size_t chord_frames = static_cast<std::size_t>(seconds_per_chord * kRate);
    std::vector<float> out(chord_frames * chords.size(), 0.0f);
    const double attack = 0.03, release = 0.15;  // seconds
    for (std::size_t c = 0; c < chords.size(); ++c) {
        for (int note : chords[c]) {
            // Equal temperament with note 69 at 440 Hz, so note 57, an octave lower, gives 220 Hz.
            const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            // One running phase per harmonic. Adding up small steps lets the vibrato bend the
            // pitch smoothly; multiplying a changing frequency by t would make the deviation grow
            // with time.
            double phase[8] = {};
            for (std::size_t n = 0; n < chord_frames; ++n) {
                const double t = double(n) / kRate;
                // Starts at zero and falls back towards zero over the last 0.15 s, so neighbouring
                // chords join without a click.
                double envelope = std::min(1.0, t / attack);
                envelope *= std::min(1.0, (seconds_per_chord - t) / release);
                if (voice == ChordVoice::Piano) envelope *= std::exp(-t / 1.5);
                const double vibrato =
                    voice == ChordVoice::Strings ? 1.0 + 0.004 * std::sin(2 * M_PI * 5.5 * t) : 1.0;
                double v = 0.0;
                for (int k = 1; k <= 8; ++k) {
                    phase[k - 1] += 2 * M_PI * f0 * k * vibrato / kRate;
                    v += std::sin(phase[k - 1]) / k;
                }
                out[c * chord_frames + n] += static_cast<float>(envelope * v);
            }
        }
    }
    float largest = 0.0f;
    for (float v : out) largest = std::max(largest, std::fabs(v));
    for (float& v : out) v = static_cast<float>(v * peak / largest);
    return out;
}

namespace {

// Silent or empty input is left as it is, which avoids dividing by zero. Otherwise the largest
// magnitude becomes `peak`: with a largest of 2 and a peak of 0.5, a sample of -2 becomes -0.5.
void normalise_peak(std::vector<float>& x, double peak) {
    float largest = 0.0f;
    for (float v : x) largest = std::max(largest, std::fabs(v));
    if (largest <= 0.0f) return;
    for (float& v : x) v = static_cast<float>(v * peak / largest);
}

}  // namespace

std::vector<float> plucked_notes(double notes_per_second, double seconds, double peak, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const int pentatonic[] = {0, 2, 4, 7, 9};
    std::uniform_int_distribution<int> degree(0, 4), octave(0, 2);
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate), 0.0f);
    // By 0.6 s the fundamental has decayed to exp(-4.2), about 1.5%, so cutting the note there is
    // barely audible.
    const std::size_t note_frames = static_cast<std::size_t>(0.6 * kRate);
    const double spacing = kRate / notes_per_second;  // samples between strikes
    // The position stays fractional and is truncated only for indexing, so rounding does not add
    // up: 7 notes per second are 6857.14 samples apart. Notes closer than 0.6 s overlap and are
    // summed.
    for (double at = 0.0; at < double(out.size()); at += spacing) {
        // Ranges from 45 to 45 + 24 + 9 = 78, about 110 to 740 Hz.
        const int midi = 45 + 12 * octave(rng) + pentatonic[degree(rng)];  // A2 upwards
        const double f0 = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
        const std::size_t start = static_cast<std::size_t>(at);
        for (std::size_t n = 0; n < note_frames && start + n < out.size(); ++n) {
            const double t = double(n) / kRate;
            const double attack = std::min(1.0, t / 0.003);  // 3 ms strike
            // Harmonics stop at 8 or below 4 kHz, whichever comes first: a 740 Hz note keeps five,
            // the highest at 3700 Hz.
            double v = 0.0;
            // Higher harmonics die away faster, as on a plucked string.
            for (int k = 1; k <= 8 && k * f0 < 4000.0; ++k)
                v += std::sin(2 * M_PI * f0 * k * t) / k * std::exp(-t * (4.0 + 3.0 * k));
            out[start + n] += static_cast<float>(attack * v);
        }
    }
    normalise_peak(out, peak);
    return out;
}

std::vector<float> drum_pattern(double bpm, double seconds, double peak, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate), 0.0f);
    // Half a beat: at 120 bpm, 30 * 48000 / 120 = 12000 samples, or 0.25 s.
    const double eighth = 30.0 * kRate / bpm;  // samples
    int step = 0;
    for (double at = 0.0; at < double(out.size()); at += eighth, ++step) {
        const std::size_t start = static_cast<std::size_t>(at);
        // Even steps are beats, and these alternate: step 0 is a kick, 2 a snare, 4 a kick again.
        // Odd steps carry the hi-hat alone.
        const bool on_beat = step % 2 == 0;
        const bool kick = on_beat && (step / 2) % 2 == 0, snare = on_beat && (step / 2) % 2 == 1;
        float previous = 0.0f;
        for (std::size_t n = 0; n < static_cast<std::size_t>(0.3 * kRate) && start + n < out.size(); ++n) {
            const double t = double(n) / kRate;
            // Drawn for every sample whatever the drum, and shared by hi-hat and snare.
            const float noise = gauss(rng);
            // First difference: a bright hiss for the hi-hat.
            double v = 0.25 * (noise - previous) * std::exp(-t / 0.02);
            previous = noise;
            // The bracket is the integral of a frequency that falls from 120 Hz to 50 Hz with a
            // 0.03 s time constant, so the pitch glides without phase jumps.
            if (kick)
                v += std::sin(2 * M_PI * (50.0 * t + 70.0 * 0.03 * (1.0 - std::exp(-t / 0.03)))) *
                     std::exp(-t / 0.12);
            if (snare) v += 0.6 * noise * std::exp(-t / 0.06);
            out[start + n] += static_cast<float>(v);
        }
    }
    normalise_peak(out, peak);
    return out;
}

// Empty input gives silence and never reaches the modulo by zero. Repeats are butted together
// without a crossfade: 3 samples tiled to 7 use indices 0 1 2 0 1 2 0.
std::vector<float> tiled(const std::vector<float>& x, std::size_t frames) {
    std::vector<float> out(frames, 0.0f);
    if (x.empty()) return out;
    for (std::size_t n = 0; n < frames; ++n) out[n] = x[n % x.size()];
    return out;
}

// Starts at phase zero. Over whole periods the RMS is the amplitude divided by the square root of
// 2, so 0.5 gives about 0.354.
std::vector<float> sine(std::size_t frames, double frequency_hz, double amplitude) {
    std::vector<float> x(frames);
    for (std::size_t n = 0; n < frames; ++n)
        x[n] = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency_hz * double(n) / kRate));
    return x;
}

double rms_of(const float* x, std::size_t n) {
    // An empty signal counts as silent, which set_rms relies on to leave it alone.
    if (n == 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(n));
}

// Silence cannot be scaled to a level and stays unchanged. Nothing is clipped, so peaks may pass
// 1.0 when a high RMS is asked for.
void set_rms(std::vector<float>& x, double rms) {
    const double now = rms_of(x.data(), x.size());
    if (now <= 0.0) return;
    for (float& v : x) v = static_cast<float>(v * rms / now);
}

}  // namespace velmor::test
