// Sample width from libsndfile's encoding (a codec's data rate in its name is no width), and
// reading a file in pieces.
#include "velmor/loudness/audio_file.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "test_audio.h"

namespace velmor {
namespace {

TEST(AudioFile, BitDepthFromEncoding) {
    struct Case {
        int format;
        int bits;
    };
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
    test::write_audio(path, {{0.5f, -0.25f, 0.125f}});
    AudioFile f(path);
    EXPECT_EQ(f.frames(), 3);
    float buf[4] = {};
    f.read(buf, 2);
    EXPECT_EQ(buf[0], 0.5f);
    EXPECT_EQ(buf[1], -0.25f);
    try {
        f.read(buf, 2);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Cannot read audio file a.wav after sample frame 3 of 3: unexpected end of file");
    }
}

}  // namespace
}  // namespace velmor
