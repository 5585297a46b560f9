// Sample width from libsndfile's encoding (a codec's data rate in its name is no width), reading
// a file in pieces, headers outside what can be measured, files cut short and named pipes.
#include "velmor/loudness/audio_file.h"

#include <gtest/gtest.h>

#include <QFile>

#include "blocking_fifo.h"
#include "common/error.h"
#include "file_bytes.h"
#include "test_audio.h"

namespace velmor {
namespace {

// Exercises the audio reader from the format code to the samples. Small files are written to a
// temporary folder and opened with AudioFile, whose constructor refuses headers out of range and
// named pipes by throwing Error. A file that is merely cut short still opens, carries a warning
// and can be read up to its real end. Error and warning texts are compared in full, so a change of
// wording has to be made here too.
TEST(AudioFile, BitDepthFromEncoding) {
    struct Case {
        int format;
        int bits;
    };
    // 0 stands for an encoding without a PCM sample width: floating point, the companded and
    // compressed codecs, and a subtype code that libsndfile does not define. The container makes
    // no difference, as FLAC with 24-bit PCM shows.
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_S8, 8},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 24},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 32},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0},
        {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0},
        {SF_FORMAT_WAV | SF_FORMAT_ULAW, 0},
        {SF_FORMAT_WAV | SF_FORMAT_ALAW, 0},
        {SF_FORMAT_WAV | SF_FORMAT_G721_32, 0},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24},
        {SF_FORMAT_WAV | SF_FORMAT_MPEG_LAYER_III, 0},
        {SF_FORMAT_WAV | 0xffff, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sndfile_subtype_name(c.format));
        EXPECT_EQ(bit_depth_of_format(c.format), c.bits);
    }
}

TEST(AudioFile, ReadsInPiecesAndFailsPastTheEnd) {
    test::AudioDir dir;
    const std::string path = dir.path("a.wav");
    // The samples are powers of two, which floating point holds exactly, so they can be compared
    // without a tolerance.
    test::write_audio(path, {{0.5f, -0.25f, 0.125f}});
    AudioFile f(path);
    EXPECT_EQ(f.frames(), 3);
    float buf[4] = {};
    f.read(buf, 2);
    EXPECT_EQ(buf[0], 0.5f);
    EXPECT_EQ(buf[1], -0.25f);
    try {
        // Two frames are used up and one is left, so asking for two more must fail. The message
        // says frame 3, not 2, because it counts the last frame that could still be had. It names
        // the file without its folder.
        f.read(buf, 2);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Cannot read audio file a.wav after sample frame 3 of 3: unexpected end of file");
    }
}

// The error text of opening `path`, or "" when it opens.
std::string open_error(const std::string& path) {
    // Constructing the object is enough, since the header checks run there. The text is copied
    // into the returned string before the exception goes away.
    try {
        AudioFile f(path);
        return "";
    } catch (const Error& e) {
        return e.what();
    }
}

TEST(AudioFile, HeadersOutsideWhatCanBeMeasuredAreRefusedBeforeAnyBuffer) {
    // Buffers are sized from the header's rate and channel count: a damaged header claiming
    // 2^31-1 Hz or a thousand channels must not reach them.
    struct Case {
        const char* what;
        std::uint32_t rate;
        std::uint16_t channels;
        const char* error;  // "" when the file opens
    };
    // The limits are tested from both sides: 7,999 and 8,000 Hz, 768,001 and 768,000 Hz, 65 and 64
    // channels. The limits themselves are allowed.
    const Case cases[] = {
        {"largest 32-bit rate", 2'147'483'647, 1,
         "Audio file h.wav has a sample rate of 2147483647 Hz in its header; only 8000 to 768000 Hz can be "
         "measured"},
        {"100 MHz", 100'000'000, 1,
         "Audio file h.wav has a sample rate of 100000000 Hz in its header; only 8000 to 768000 Hz can be "
         "measured"},
        {"just above the top", 768'001, 1,
         "Audio file h.wav has a sample rate of 768001 Hz in its header; only 8000 to 768000 Hz can be "
         "measured"},
        {"below 8 kHz", 7'999, 1,
         "Audio file h.wav has a sample rate of 7999 Hz in its header; only 8000 to 768000 Hz can be measured"},
        {"1,024 channels", 48'000, 1024,
         "Audio file h.wav has 1024 channels in its header; at most 64 can be measured"},
        {"65 channels", 48'000, 65, "Audio file h.wav has 65 channels in its header; at most 64 can be measured"},
        {"8 kHz", 8'000, 1, ""},
        {"768 kHz", 768'000, 2, ""},
        {"64 channels", 48'000, 64, ""},
    };
    test::AudioDir dir;
    const std::string path = dir.path("h.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::write_bytes(QString::fromStdString(path), test::wav_bytes(c.rate, c.channels, 4096));
        EXPECT_EQ(open_error(path), c.error);
    }
}

TEST(AudioFile, AFileCutShortSaysSoAndStillReads) {
    test::AudioDir dir;
    struct Case {
        const char* what;
        int format;
        const char* name;
    };
    // Written whole by libsndfile, then cut as a copy that stopped would leave it.
    const Case cases[] = {
        {"WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "cut.wav"},
        {"RF64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "cut.rf64.wav"},
        {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "cut.aif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path(c.name);
        // One channel of 2 × kRate frames, which is 2.0 s at that rate.
        test::write_audio(path, {std::vector<float>(test::kRate * 2, 0.25f)}, test::kRate, c.format);
        {
            // A complete file must give no warning. The inner scope closes it again before the
            // file is resized.
            const AudioFile whole(path);
            EXPECT_FALSE(whole.truncation_warning().has_value());
        }
        // With one channel a frame is a single sample: 3 bytes for the 24-bit WAV, 2 for the
        // 16-bit formats. Half of kRate times this is the 0.5 s cut off the end, while the header
        // still announces 2.0 s.
        const int bytes_per_frame = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? 3 : 2;
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.resize(file.size() - qint64(test::kRate) * bytes_per_frame / 2));  // 0.5 s gone
        const AudioFile cut(path);
        ASSERT_TRUE(cut.truncation_warning().has_value());
        EXPECT_EQ(*cut.truncation_warning(),
                  std::string("Audio file ") + c.name +
                      " is cut short: its header announces 2.0 s of audio but holds only 1.5 s; measured what "
                      "is there");
        // frames() has to count what is really there. If it repeated the header's figure, the read
        // below would run past the end and throw. With one channel, frames and samples are the
        // same number.
        std::vector<float> samples(std::size_t(cut.frames()));
        AudioFile reader(path);
        reader.read(samples.data(), samples.size());
        // 0.25 is exact in both 16 and 24 bits, so the last sample left after the cut must come
        // back unchanged.
        EXPECT_EQ(samples.back(), 0.25f);
    }

    // A data chunk holding nothing of what it announces.
    const std::string empty = dir.path("empty.wav");
    // The header announces 96000 bytes and none follow. Opening must still succeed, and the
    // warning gives bytes here instead of seconds.
    test::write_bytes(QString::fromStdString(empty), test::wav_bytes(48000, 1, 0, 96000));
    const AudioFile nothing(empty);
    ASSERT_TRUE(nothing.truncation_warning().has_value());
    EXPECT_EQ(*nothing.truncation_warning(),
              "Audio file empty.wav is cut short: its header announces 96000 bytes of audio but holds only 0; "
              "measured what is there");
}

TEST(AudioFile, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
    test::AudioDir dir;
    const QString pipe = QString::fromStdString(dir.path("pipe.wav"));
    test::make_fifo(pipe);
    std::string error;
    // Nobody opens the pipe for writing, so a plain blocking open would wait for ever. The time
    // limit turns that into a failed test, and the assertion stops before the error text is looked
    // at.
    ASSERT_TRUE(test::finishes_within(pipe, std::chrono::seconds(5),
                                      [&] { error = open_error(pipe.toStdString()); }));
    EXPECT_EQ(error, "Cannot read audio file pipe.wav: is not a regular file (a named pipe, device or socket)");
}

}  // namespace
}  // namespace velmor
