// One audio file opened with libsndfile for reading in pieces as 32-bit floats (full scale 1.0),
// and the sample width of its encoding.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor {

class AudioFile {
public:
    // Throws velmor::Error "Cannot read audio file <name>: <reason>" when libsndfile cannot open it.
    explicit AudioFile(const std::string& path);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    const std::string& path() const { return path_; }
    std::int64_t frames() const { return info_.frames; }
    int channels() const { return info_.channels; }
    int sample_rate() const { return info_.samplerate; }
    int format() const { return info_.format; }

    // Reads exactly `frames` frames, interleaved, into `out` (frames x channels floats). Throws
    // velmor::Error when the file ends early or cannot be decoded.
    void read(float* out, std::size_t frames);

private:
    std::string path_;
    SF_INFO info_{};
    SNDFILE* handle_ = nullptr;
    std::int64_t position_ = 0;
};

// libsndfile's name of the encoding in `sf_format` ("PCM_24", "FLOAT", "ULAW", ...); empty when
// unknown.
std::string sndfile_subtype_name(int sf_format);

// The sample width of the encoding: PCM_S8 and PCM_U8 give 8, PCM_16 16, PCM_24 24, PCM_32 32
// (likewise the other fixed-width encodings: DPCM, DWVW, ALAC); FLOAT, DOUBLE, ULAW, ALAW, the
// ADPCM and lossy codecs and unknown encodings give 0.
int bit_depth_of_format(int sf_format);

}  // namespace velmor
