// One audio file opened with libsndfile for reading in pieces as 32-bit floats (full scale 1.0),
// and the sample width of its encoding.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmor {

// What the analysis accepts from a file's header: rates outside these bounds or more channels
// come from a damaged or hostile header, and buffers sized from them could take gigabytes.
inline constexpr int kMinSampleRate = 8000;
inline constexpr int kMaxSampleRate = 768000;
inline constexpr int kMaxChannels = 64;

class AudioFile {
public:
    // `path` holds the bytes of the file name as the system takes them (any bytes on Linux, valid
    // UTF-8 or not). Only a regular file is opened, never blocking on a named pipe. Throws
    // velmor::Error "Cannot read audio file <name>: <reason>" when it is missing, not a regular
    // file or libsndfile cannot open it, and "Audio file <name> ..." when its header's sample
    // rate or channel count is outside the limits above.
    explicit AudioFile(const std::string& path);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // As the constructor, except that a missing file and a regular file libsndfile cannot make
    // sense of give null instead of an error: for a caller whose ffmpeg measurement reports such
    // files first, in its own words.
    static std::unique_ptr<AudioFile> open_unless_left_to_ffmpeg(const std::string& path);

    const std::string& path() const { return path_; }
    std::int64_t frames() const { return info_.frames; }
    int channels() const { return info_.channels; }
    int sample_rate() const { return info_.samplerate; }
    int format() const { return info_.format; }

    // When the header announces more sample data than the file holds (libsndfile then reads only
    // what is there): what a measurement of it should say, naming the file and both lengths.
    const std::optional<std::string>& truncation_warning() const { return truncation_warning_; }

    // Reads exactly `frames` frames, interleaved, into `out` (frames x channels floats). Throws
    // velmor::Error when the file ends early or cannot be decoded.
    void read(float* out, std::size_t frames);

private:
    // With `left_to_ffmpeg`, a missing file or a libsndfile failure sets it instead of throwing.
    AudioFile(const std::string& path, bool* left_to_ffmpeg);

    std::string path_;
    int fd_ = -1;
    SF_INFO info_{};
    SNDFILE* handle_ = nullptr;
    std::int64_t position_ = 0;
    std::optional<std::string> truncation_warning_;
};

// libsndfile's name of the encoding in `sf_format` ("PCM_24", "FLOAT", "ULAW", ...); empty when
// unknown.
std::string sndfile_subtype_name(int sf_format);

// The sample width of the encoding: PCM_S8 and PCM_U8 give 8, PCM_16 16, PCM_24 24, PCM_32 32
// (likewise the other fixed-width encodings: DPCM, DWVW, ALAC); FLOAT, DOUBLE, ULAW, ALAW, the
// ADPCM and lossy codecs and unknown encodings give 0.
int bit_depth_of_format(int sf_format);

}  // namespace velmor
