// The streaming clip analysis against a straightforward whole-array computation of the same
// values (peaks, true peak, digital clips, mono mix, peak position, envelope, Leq(m)), on interleaved files
// and channel files of unequal lengths; and the hand-over to dialog-gated loudness.
#include "velmor/loudness/clip_audio.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

#include "common/error.h"
#include "di_loudness/dialog_gated.h"
#include "di_loudness/libdi.h"
#include "leqm_reference.h"
#include "temp_env.h"
#include "test_audio.h"
#include "true_peak_reference.h"
#include "velmor/loudness/channel_files.h"

namespace velmor {
namespace {

using test::AudioDir;
using test::kRate;
using test::write_audio;

// The values of a clip computed on whole arrays: every file read at once, the mix built frame by
// frame, the statistics taken over the finished arrays.
struct Whole {
    // One entry per channel for a single file, one entry per file when the clip is made of
    // several; `labels` runs parallel to it.
    std::vector<double> peaks_db;
    std::vector<std::string> labels;
    std::int64_t clip_count = 0;
    std::vector<float> mix;
    double leqm = 0;
    double true_peak = 0;  // linear
};

// `leqm_cal` holds one calibration per channel for a single file and one per file otherwise, in
// the order of `sorted`.
Whole whole_array(const std::vector<std::string>& sorted, const std::vector<double>& leqm_cal) {
    Whole w;
    std::vector<std::vector<std::vector<float>>> files;
    // Indexed by file, then channel, then frame. The samples are read back from disk, so any
    // rounding or clipping done on writing is in the expected values as well.
    for (const auto& p : sorted) files.push_back(test::read_audio(p));
    // The floor keeps silence finite: a peak of 0 becomes 20 * log10(1e-10) = -200 dB.
    auto db = [](float peak) { return 20.0 * std::log10(std::max(double(peak), 1e-10)); };
    std::vector<std::vector<float>> file_mixes;
    for (const auto& chans : files) {
        // True peak, sample peaks and clip count cover each file to its own end, even the frames
        // beyond the shortest file that the clip's mix leaves out.
        w.true_peak = std::max(w.true_peak, test::reference_true_peak(chans, 4));
        float file_peak = 0;
        std::vector<float> mix(chans[0].size());
        for (std::size_t i = 0; i < mix.size(); ++i) {
            // The sum stays in float and in channel order because the envelope is later compared
            // for exact equality; summing in double could round the last bit differently.
            float sum = 0;
            for (const auto& ch : chans) {
                sum += ch[i];
                // Counts samples, not frames or runs: two channels at full scale in the same frame
                // add 2. Exactly 1.0 counts too.
                w.clip_count += std::fabs(ch[i]) >= 1.0f;
                file_peak = std::max(file_peak, std::fabs(ch[i]));
            }
            mix[i] = sum / float(chans.size());
        }
        file_mixes.push_back(std::move(mix));
        // A file on its own reports its channels separately. In a clip of several files the file
        // is the channel, so the peak over the whole file stands for it.
        if (sorted.size() == 1) {
            for (std::size_t c = 0; c < chans.size(); ++c) {
                float peak = 0;
                for (float x : chans[c]) peak = std::max(peak, std::fabs(x));
                w.peaks_db.push_back(db(peak));
                w.labels.push_back("Ch" + std::to_string(c + 1));
            }
        } else {
            w.peaks_db.push_back(db(file_peak));
        }
    }
    // For a single file Leq(m) is taken over the separate channels with their calibrations, not
    // over the mono mix.
    if (sorted.size() == 1) {
        w.mix = file_mixes[0];
        w.leqm = test::reference_leqm(files[0], leqm_cal, kRate);
    } else {
        // The clip's mix ends with its shortest file: lengths of 95000, 100000 and 88000 frames
        // give 88000. Starting from SIZE_MAX lets the first file set the length.
        std::size_t len = SIZE_MAX;
        for (const auto& m : file_mixes) len = std::min(len, m.size());
        w.mix.resize(len);
        for (std::size_t i = 0; i < len; ++i) {
            float sum = 0;
            for (const auto& m : file_mixes) sum += m[i];
            w.mix[i] = sum / float(file_mixes.size());
        }
        // Cut before Leq(m) is taken, so that the tails of the longer files do not count in it.
        for (auto& m : file_mixes) m.resize(len);
        for (const auto& p : sorted) w.labels.push_back(channel_file_label(p));
        w.leqm = test::reference_leqm(file_mixes, leqm_cal, kRate);
    }
    return w;
}

struct FileSpec {
    std::string name;
    int channels;
    std::size_t frames;
    // Float by default, since it can hold the samples above full scale that `content` puts in.
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
};

// Noise with a few samples at and beyond full scale, so clip counts and peaks are not trivial.
std::vector<std::vector<float>> content(const FileSpec& f, std::uint32_t seed) {
    std::vector<std::vector<float>> chans;
    for (int c = 0; c < f.channels; ++c) {
        // One second more than needed is generated and then cut, so the length is exactly `frames`
        // however the division rounds. The seeds differ between files and channels: the first file
        // uses 10, 11 and so on, the second 20, 21 and so on.
        auto v = test::pink_noise(0.1 * (c + 1), double(f.frames) / kRate + 1, seed * 10 + c);
        v.resize(f.frames);
        // The fixed positions reach a little past 3000, so the 1500-frame clip must skip them or
        // they would write outside the array.
        if (f.frames > 5000) {
            // Shifting the position by the channel puts the overs of different channels on
            // different frames, so they do not add up in one frame of the mix.
            v[1000 + c] = 1.0f;
            v[2000 + 3 * c] = -1.0f;
            // Integer formats cannot hold 1.5, so only float files get it.
            if ((f.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT) v[3000 + c] = 1.5f;
        }
        chans.push_back(std::move(v));
    }
    return chans;
}

TEST(ClipAudio, StreamingEqualsWholeArrays) {
    // Lengths built from the read size put the end of the file on a piece boundary (2 * piece) or
    // a few frames after one (3 * piece + 17), where a streaming reader has to carry its state
    // over or handle a short last read.
    const std::size_t piece = kReadFrames;
    struct Case {
        const char* what;
        std::vector<FileSpec> files;
        std::vector<double> leqm_cal;
    };
    const Case cases[] = {
        {"mono, length not a multiple of a piece", {{"Mono.wav", 1, 3 * piece + 17}}, {0}},
        {"mono surround channel file on its own", {{"Alone.Ls.wav", 1, 2 * piece}}, {-3}},
        {"stereo interleaved with overs", {{"St.wav", 2, 90001}}, {0, 0}},
        {"6 channels interleaved: 5.1 order", {{"Six.wav", 6, 100000}}, {0, 0, 0, 0, -3, -3}},
        {"3 channels interleaved: no order", {{"Three.wav", 3, 70000}}, {0, 0, 0}},
        {"24-bit stereo", {{"P24.wav", 2, 80000, SF_FORMAT_WAV | SF_FORMAT_PCM_24}}, {0, 0}},
        {"channel files of unequal lengths",
         {{"Dia.L.wav", 1, 95000}, {"Dia.R.wav", 1, 100000}, {"Dia.C.wav", 1, 88000}},
         {0, 0, 0}},
        {"5.1 channel files",
         {{"Mx.L.wav", 1, 2 * piece + 5},
          {"Mx.R.wav", 1, 2 * piece + 5},
          {"Mx.C.wav", 1, 2 * piece + 5},
          {"Mx.LFE.wav", 1, 2 * piece},
          {"Mx.Ls.wav", 1, 2 * piece + 5},
          {"Mx.Rs.wav", 1, 2 * piece + 5}},
         {0, 0, 0, 0, -3, -3}},
        {"short clip: envelope of single samples", {{"Short.wav", 1, 1500}}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioDir dir;
        std::vector<std::string> paths;
        std::uint32_t seed = 1;
        for (const FileSpec& f : c.files) {
            paths.push_back(dir.path(f.name));
            write_audio(paths.back(), content(f, seed++), kRate, f.format);
        }
        // Both sides get the same sorted list, so labels and peaks line up by index: Dia.C, Dia.L,
        // Dia.R.
        std::sort(paths.begin(), paths.end());
        // Leq(m) calibration of the case is in the files' sorted order.
        std::vector<double> cal = c.leqm_cal;
        // Sorting moves the files, so the calibration is looked up again from each name: "Mx.Ls"
        // gives the role "Ls". In sorted order the 5.1 files run C, L, LFE, Ls, R, Rs, which puts
        // the surrounds fourth and sixth.
        if (c.files.size() > 1) {
            cal.clear();
            for (const auto& p : paths) {
                const std::string stem = file_stem(p);
                const std::string role = stem.substr(stem.rfind('.') + 1);
                cal.push_back(leqm_channel_calibration_db(role));
            }
        }

        const ClipAudio a = analyse_clip_audio(paths, {true, false});
        const Whole w = whole_array(paths, cal);

        EXPECT_EQ(a.channels, c.files.size() == 1 ? c.files[0].channels : int(c.files.size()));
        EXPECT_EQ(a.ch_labels, w.labels);
        // Peaks are compared exactly: a maximum does not depend on how the samples are split into
        // pieces. True peak and Leq(m) come from longer calculations and get a tolerance.
        EXPECT_EQ(a.ch_peaks_db, w.peaks_db);
        EXPECT_EQ(a.clip_count, w.clip_count);
        EXPECT_NEAR(a.true_peak, 20.0 * std::log10(w.true_peak), 2e-5);
        // At most 2000 columns of equal width, rounded down: 90001 frames give 45 frames a column,
        // and the last frame falls outside the envelope. With 1500 frames there are 1500 columns
        // of one sample, so maximum and minimum are the same.
        const std::size_t n = std::min<std::size_t>(2000, w.mix.size());
        const std::size_t chunk = std::max<std::size_t>(1, w.mix.size() / n);
        std::vector<float> wf_max(n), wf_min(n);
        for (std::size_t g = 0; g < n; ++g) {
            wf_max[g] =
                *std::max_element(w.mix.begin() + long(g * chunk), w.mix.begin() + long((g + 1) * chunk));
            wf_min[g] =
                *std::min_element(w.mix.begin() + long(g * chunk), w.mix.begin() + long((g + 1) * chunk));
        }
        EXPECT_EQ(a.wf_max, wf_max);
        EXPECT_EQ(a.wf_min, wf_min);
        // The strict comparison keeps the earliest of equal peaks. Unlike the envelope, this looks
        // at the mix to its very end.
        std::size_t peak_index = 0;
        for (std::size_t i = 0; i < w.mix.size(); ++i)
            if (std::fabs(w.mix[i]) > std::fabs(w.mix[peak_index])) peak_index = i;
        EXPECT_EQ(a.peak_time, double(peak_index) / kRate);
        // NaN differs from everything, itself included, so EXPECT_NEAR would fail even when both
        // sides agree that there is no value.
        if (std::isnan(w.leqm)) {
            EXPECT_TRUE(std::isnan(a.leqm));
        } else {
            EXPECT_NEAR(a.leqm, w.leqm, 1e-9);
        }
        EXPECT_TRUE(std::isnan(a.dialog_lufs));
        EXPECT_EQ(a.dialog_info, "");
    }
}

TEST(ClipAudio, SixteenBitExtremesAndTheFirstFilesProperties) {
    AudioDir dir;
    const std::string path = dir.path("x.wav");
    std::vector<float> v(48000, 0.25f);
    v[10] = -1.0f;  // -32768: a digital clip
    v[20] = 1.0f;   // clipped on writing to 32767: just under full scale, no clip
    v[30] = 1.0f;
    write_audio(path, {v}, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const ClipAudio a = analyse_clip_audio({path}, {false, false});
    EXPECT_EQ(a.clip_count, 1);
    // Frame 10 reads back as exactly 1.0, while frames 20 and 30 read as 32767/32768, about
    // 0.99997, so the negative peak wins.
    EXPECT_EQ(a.peak_time, 10.0 / 44100);
    EXPECT_EQ(a.sample_rate, 44100);
    EXPECT_EQ(a.frames, 48000);
    EXPECT_EQ(a.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_TRUE(std::isnan(a.leqm));
    EXPECT_DOUBLE_EQ(a.ch_peaks_db[0], 0.0);
}

TEST(ClipAudio, Failures) {
    AudioDir dir;
    write_audio(dir.path("ok.wav"), {std::vector<float>(4800, 0.1f)});
    write_audio(dir.path("empty.wav"), {std::vector<float>{}});
    write_audio(dir.path("Mix.L.wav"), {std::vector<float>(4800, 0.1f)});
    write_audio(dir.path("Mix.R.wav"), {std::vector<float>(4410, 0.1f)}, 44100);
    write_audio(dir.path("Pair.L.wav"), {std::vector<float>(4800, 0.1f), std::vector<float>(4800, 0.1f)});
    write_audio(dir.path("Pair.R.wav"), {std::vector<float>(4800, 0.1f)});
    std::vector<std::string> many;
    for (int i = 0; i < 65; ++i) {
        // Starting at 100 keeps three digits in the names, so alphabetical and numerical order
        // agree and Many.100.wav comes first.
        many.push_back(dir.path("Many." + std::to_string(100 + i) + ".wav"));
        // Only the first two of the 65 files exist. The limit therefore has to be checked before
        // the list is opened to its end, or the message would be about Many.102.wav being
        // unreadable.
        if (i < 2) write_audio(many.back(), {std::vector<float>(480, 0.1f)});
    }
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        // Only the beginning is compared, because the text after "nope.wav: " is the reason given
        // for the failed read.
        const char* message_start;
    };
    const Case cases[] = {
        {"missing file", {dir.path("nope.wav")}, "Cannot read audio file nope.wav: "},
        {"no sample frames", {dir.path("empty.wav")}, "Audio file has no sample frames: empty.wav"},
        {"one channel file without frames",
         {dir.path("empty.wav"), dir.path("ok.wav")},
         "Audio file has no sample frames: empty.wav"},
        // ffmpeg would resample one of them, or mix a stereo file into the clip's channels.
        {"channel files at different rates",
         {dir.path("Mix.L.wav"), dir.path("Mix.R.wav")},
         "Channel files of one clip have different sample rates: Mix.L.wav 48000 Hz, Mix.R.wav 44100 Hz"},
        {"a channel file with two channels",
         {dir.path("Pair.L.wav"), dir.path("Pair.R.wav")},
         "Channel file Pair.L.wav has 2 channels; each channel file of a clip must hold one channel"},
        {"more channel files than channels", many,
         "The clip has 65 channel files, starting with Many.100.wav; at most 64 can be measured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            analyse_clip_audio(c.paths, {true, true});
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            // rfind from position 0 can match only at the very start, so 0 means that the message
            // begins with the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
        }
    }
}

TEST(ClipAudio, CancelStopsBetweenPieces) {
    AudioDir dir;
    const std::string path = dir.path("long.wav");
    // Twenty pieces leave plenty unread at the third, so a cancel that went unnoticed would show
    // as more callbacks.
    write_audio(path, {std::vector<float>(kReadFrames * 20, 0.1f)});
    std::atomic<bool> cancelled{false};
    int pieces = 0;
    try {
        analyse_clip_audio({path}, {true, false}, &cancelled, [&] {
            // The flag is raised from inside the progress callback, which fixes the moment of the
            // cancel without any timing.
            if (++pieces == 3) cancelled = true;
        });
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Cancelled");
    }
    // Still 3 after the error: no further piece was reported once the flag was set.
    EXPECT_EQ(pieces, 3);
}

// Speech from espeak-ng at 48 kHz (byte-identical between runs), or empty when it is missing.
std::vector<float> speech(const AudioDir& dir) {
    if (QStandardPaths::findExecutable("espeak-ng").isEmpty() ||
        QStandardPaths::findExecutable("sox").isEmpty())
        return {};
    const QString out = QString::fromStdString(dir.path("speech.wav"));
    QProcess sh;
    // A shell is needed for the pipe. Its exit code is that of sox, the last command; sox runs
    // with -R so that its dither repeats from run to run.
    sh.start("sh", {"-c",
                    "espeak-ng --stdout 'The quick brown fox jumps over the lazy dog. "
                    "We measure the loudness of dialogue in this scene, block by block.' | "
                    "sox -t wav - -R -r 48000 -b 24 '" +
                        out + "'"});
    // A timeout or a failed command also returns an empty vector, which the caller treats as
    // missing tools and skips the test.
    if (!sh.waitForFinished(30000) || sh.exitCode() != 0) return {};
    return test::read_audio(out.toStdString())[0];
}

TEST(ClipAudio, DialogGatedHandOverEqualsTheWholeMeasurement) {
    // The library is loaded up front so that its absence skips the test here instead of showing up
    // later as a NaN loudness.
    if (_libdi_load_count() == 0) {
        try {
            _get_lib();
        } catch (const std::exception& e) {
            GTEST_SKIP() << "speech-detection library not available: " << e.what();
        }
    }
    AudioDir dir;
    std::vector<float> voice = speech(dir);
    if (voice.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
    std::vector<float> quiet = test::white_noise(0.01, double(voice.size()) / kRate, 5);
    // Both channels need the same number of frames; the duration in seconds may round to one more
    // or one less.
    quiet.resize(voice.size());

    // A stereo file hands L and R; channel files hand their own mixes with their roles.
    write_audio(dir.path("Scene.wav"), {voice, quiet});
    write_audio(dir.path("Scene.C.wav"), {voice});
    write_audio(dir.path("Scene.L.wav"), {quiet});
    write_audio(dir.path("Scene.Ls.wav"), {quiet});
    write_audio(dir.path("Voice.wav"), {voice});
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        // What the analysis has to hand over, role by role. Ls is handed over too, although the
        // description of that case names only C and L.
        std::vector<DialogChannel> expected_channels;
        const char* info_start;
    };
    const Case cases[] = {
        {"stereo file", {dir.path("Scene.wav")}, {{"L", voice, kRate}, {"R", quiet, kRate}}, "DI on L, R | "},
        {"mono file without a role suffix: L", {dir.path("Voice.wav")}, {{"L", voice, kRate}}, "DI on L | "},
        {"channel files",
         {dir.path("Scene.C.wav"), dir.path("Scene.L.wav"), dir.path("Scene.Ls.wav")},
         {{"C", voice, kRate}, {"L", quiet, kRate}, {"Ls", quiet, kRate}},
         "DI on C, L | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClipAudio a = analyse_clip_audio(c.paths, {false, true});
        // The same measurement fed with the arrays in one go; the streamed hand-over must lead to
        // the same description and value.
        const DialogGatedResult whole = measure_dialog_gated_lufs(c.paths, c.expected_channels);
        EXPECT_EQ(a.dialog_info, whole.description);
        // Checked apart from the equality above, which would also hold if both sides named the
        // wrong channels.
        EXPECT_EQ(a.dialog_info.rfind(c.info_start, 0), 0u) << a.dialog_info;
        // A NaN on either side fails here, so speech has to produce a real loudness.
        EXPECT_NEAR(a.dialog_lufs, whole.lufs, 1e-9);
    }
}

TEST(ClipAudio, DialogGatedNeverFailsTheClip) {
    AudioDir dir;
    write_audio(dir.path("Slow.wav"), {test::white_noise(0.1, 2, 1, 44100)}, 44100);
    write_audio(dir.path("Quad.wav"), std::vector<std::vector<float>>(4, test::white_noise(0.1, 2, 2)));
    // An unsupported rate is no error: the clip is still returned, with NaN for the dialog value
    // and the reason in `dialog_info`.
    const ClipAudio slow = analyse_clip_audio({dir.path("Slow.wav")}, {true, true});
    EXPECT_TRUE(std::isnan(slow.dialog_lufs));
    EXPECT_EQ(slow.dialog_info, "Sample rate 44100 Hz not supported (need 48 kHz)");
    const ClipAudio quad = analyse_clip_audio({dir.path("Quad.wav")}, {true, true});
    EXPECT_EQ(quad.dialog_info, "Unknown channel layout — specify interleave order");
    // Four channels have no known order for dialog gating, yet Leq(m) is still measured.
    EXPECT_FALSE(std::isnan(quad.leqm));
}

TEST(ClipAudio, MissingSpeechLibrary) {
    // Once loaded the library stays loaded for the process; ctest runs each test on its own.
    if (_libdi_load_count() > 0) GTEST_SKIP() << "library already loaded in this process";
    QTemporaryDir empty;
    // An empty resources folder must be in place before the analysis, which looks for the library
    // when dialog gating is asked for.
    test::ScopedEnv resources("VELMOR_RESOURCES", empty.path().toUtf8());
    AudioDir dir;
    write_audio(dir.path("St.wav"), {test::white_noise(0.1, 2, 1), test::white_noise(0.1, 2, 2)});
    const ClipAudio a = analyse_clip_audio({dir.path("St.wav")}, {true, true});
    EXPECT_TRUE(std::isnan(a.dialog_lufs));
    EXPECT_EQ(a.dialog_info, "libdi.dylib not found");
    EXPECT_FALSE(std::isnan(a.leqm));
}

}  // namespace
}  // namespace velmor
