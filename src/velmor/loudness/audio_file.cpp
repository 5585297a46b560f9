// libsndfile reading for the streaming analyser. libsndfile scales integer PCM by 1/2^(bits-1),
// so the most negative code reads exactly -1.0 and the most positive just under +1.0.
#include "velmor/loudness/audio_file.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <utility>

#include "common/error.h"
#include "platform/regular_file.h"
#include "velmor/loudness/audio_data_extent.h"
#include "velmor/loudness/channel_files.h"

namespace velmor {

namespace {

// Opens one audio file, checks its header, hands out its samples as floats and names encodings.
// The constructor works in a fixed order: open the descriptor, let libsndfile parse the header,
// refuse values out of range, then compare the announced data with the data present, where a
// shortfall becomes a warning and not an error. After that, read() moves forward through the open
// handle. The encoding lookups at the end need only a format code, not an open file.
std::string one_decimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

AudioFile::AudioFile(const std::string& path) : AudioFile(path, nullptr) {}

// With a null left_to_ffmpeg, a file that cannot be opened throws. Otherwise a missing file, or
// one libsndfile cannot open, sets the flag and returns an object without an open file; the header
// refusals further down throw in both cases.
AudioFile::AudioFile(const std::string& path, bool* left_to_ffmpeg) : path_(path) {
    const std::string name = file_base_name(path);
    const OpenedFile opened = open_regular_file(path);
    if (!opened.ok()) {
        if (left_to_ffmpeg && opened.kind == FileKind::Missing) {
            *left_to_ffmpeg = true;
            return;
        }
        throw Error("Cannot read audio file " + name + ": " + opened.reason());
    }
    fd_ = opened.fd;
    // SF_FALSE means sf_close does not close the descriptor, so it is closed separately
    // everywhere. The paths that throw do so by hand, because the destructor does not run for a
    // constructor that throws.
    handle_ = sf_open_fd(fd_, SFM_READ, &info_, SF_FALSE);
    if (!handle_) {
        const std::string reason = sf_strerror(nullptr);
        ::close(fd_);
        fd_ = -1;
        if (left_to_ffmpeg) {
            *left_to_ffmpeg = true;
            return;
        }
        throw Error("Cannot read audio file " + name + ": " + reason);
    }
    // Every buffer of the analysis is sized from these: refuse them before anything is allocated.
    std::string refusal;
    if (info_.samplerate < kMinSampleRate || info_.samplerate > kMaxSampleRate)
        refusal = "Audio file " + name + " has a sample rate of " + std::to_string(info_.samplerate) +
                  " Hz in its header; only " + std::to_string(kMinSampleRate) + " to " +
                  std::to_string(kMaxSampleRate) + " Hz can be measured";
    else if (info_.channels < 1 || info_.channels > kMaxChannels)
        refusal = "Audio file " + name + " has " + std::to_string(info_.channels) +
                  " channels in its header; at most " + std::to_string(kMaxChannels) + " can be measured";
    else if (info_.frames < 0)
        refusal = "Cannot read audio file " + name + ": its header gives a negative length";
    if (!refusal.empty()) {
        sf_close(handle_);
        handle_ = nullptr;
        ::close(fd_);
        fd_ = -1;
        throw Error(refusal);
    }
    if (const auto extent = audio_data_extent_of_fd(fd_); extent && extent->truncated()) {
        // Seconds from the bytes per frame the file really has; the byte counts where it has none.
        std::string lengths;
        if (extent->present > 0 && info_.frames > 0) {
            // With 720000 of 2880000 bytes present and 120000 frames at 48000 Hz, present_s is 2.5
            // and declared_s is 2.5 * 2880000 / 720000 = 10.0.
            const double present_s = double(info_.frames) / info_.samplerate;
            const double declared_s = present_s * double(extent->declared) / double(extent->present);
            lengths = one_decimal(declared_s) + " s of audio but holds only " + one_decimal(present_s) + " s";
        } else {
            lengths = std::to_string(extent->declared) + " bytes of audio but holds only " +
                      std::to_string(extent->present);
        }
        truncation_warning_ = "Audio file " + name + " is cut short: its header announces " + lengths +
                              "; measured what is there";
    }
}

// Has three outcomes: an open file, null when the flag was set, or an Error for a file that was
// refused.
std::unique_ptr<AudioFile> AudioFile::open_unless_left_to_ffmpeg(const std::string& path) {
    bool left_to_ffmpeg = false;
    std::unique_ptr<AudioFile> file(new AudioFile(path, &left_to_ffmpeg));
    if (left_to_ffmpeg) return nullptr;
    return file;
}

AudioFile::~AudioFile() {
    if (handle_) sf_close(handle_);
    if (fd_ >= 0) ::close(fd_);
}

// `out` needs room for frames times channels floats, interleaved. It is all or nothing: a short
// read throws, so callers must not ask for more frames than remain. With 96000 frames already
// read, a request that yields only 1000 reports sample frame 97000.
void AudioFile::read(float* out, std::size_t frames) {
    const sf_count_t got = sf_readf_float(handle_, out, sf_count_t(frames));
    if (got != sf_count_t(frames)) {
        // A file that simply ends early can give a short read without any libsndfile error, hence
        // the fallback text.
        const std::string reason =
            sf_error(handle_) != SF_ERR_NO_ERROR ? sf_strerror(handle_) : "unexpected end of file";
        throw Error("Cannot read audio file " + file_base_name(path_) + " after sample frame " +
                    std::to_string(position_ + (got > 0 ? got : 0)) + " of " + std::to_string(info_.frames) +
                    ": " + reason);
    }
    position_ += got;
}

namespace {

// libsndfile's encodings with their names and sample widths. Only encodings that store samples of
// a fixed width have one; for the codecs the number in the name is a data rate ("G721_32" is
// 32 kbit/s ADPCM), not a width, and they count as having none.
struct Encoding {
    int code;
    const char* name;
    int width;
};

// The array size must match the number of rows: a larger one would add zeroed entries with a null
// name.
constexpr std::array<Encoding, 34> kEncodings = {{
    {SF_FORMAT_PCM_S8, "PCM_S8", 8},
    {SF_FORMAT_PCM_16, "PCM_16", 16},
    {SF_FORMAT_PCM_24, "PCM_24", 24},
    {SF_FORMAT_PCM_32, "PCM_32", 32},
    {SF_FORMAT_PCM_U8, "PCM_U8", 8},
    {SF_FORMAT_FLOAT, "FLOAT", 0},
    {SF_FORMAT_DOUBLE, "DOUBLE", 0},
    {SF_FORMAT_ULAW, "ULAW", 0},
    {SF_FORMAT_ALAW, "ALAW", 0},
    {SF_FORMAT_IMA_ADPCM, "IMA_ADPCM", 0},
    {SF_FORMAT_MS_ADPCM, "MS_ADPCM", 0},
    {SF_FORMAT_GSM610, "GSM610", 0},
    {SF_FORMAT_VOX_ADPCM, "VOX_ADPCM", 0},
    {SF_FORMAT_NMS_ADPCM_16, "NMS_ADPCM_16", 0},
    {SF_FORMAT_NMS_ADPCM_24, "NMS_ADPCM_24", 0},
    {SF_FORMAT_NMS_ADPCM_32, "NMS_ADPCM_32", 0},
    {SF_FORMAT_G721_32, "G721_32", 0},
    {SF_FORMAT_G723_24, "G723_24", 0},
    {SF_FORMAT_G723_40, "G723_40", 0},
    {SF_FORMAT_DWVW_12, "DWVW_12", 12},
    {SF_FORMAT_DWVW_16, "DWVW_16", 16},
    {SF_FORMAT_DWVW_24, "DWVW_24", 24},
    {SF_FORMAT_DWVW_N, "DWVW_N", 0},
    {SF_FORMAT_DPCM_8, "DPCM_8", 8},
    {SF_FORMAT_DPCM_16, "DPCM_16", 16},
    {SF_FORMAT_VORBIS, "VORBIS", 0},
    {SF_FORMAT_OPUS, "OPUS", 0},
    {SF_FORMAT_ALAC_16, "ALAC_16", 16},
    {SF_FORMAT_ALAC_20, "ALAC_20", 20},
    {SF_FORMAT_ALAC_24, "ALAC_24", 24},
    {SF_FORMAT_ALAC_32, "ALAC_32", 32},
    {SF_FORMAT_MPEG_LAYER_I, "MPEG_LAYER_I", 0},
    {SF_FORMAT_MPEG_LAYER_II, "MPEG_LAYER_II", 0},
    {SF_FORMAT_MPEG_LAYER_III, "MPEG_LAYER_III", 0},
}};

const Encoding* find_encoding(int sf_format) {
    // The format code also carries the container and byte order; masking reduces SF_FORMAT_WAV |
    // SF_FORMAT_PCM_24 to SF_FORMAT_PCM_24.
    const int subtype = sf_format & SF_FORMAT_SUBMASK;
    for (const Encoding& e : kEncodings)
        if (e.code == subtype) return &e;
    return nullptr;
}

}  // namespace

std::string sndfile_subtype_name(int sf_format) {
    const Encoding* e = find_encoding(sf_format);
    return e ? e->name : std::string();
}

// 0 stands both for an encoding without a fixed width, FLOAT included, and for an unknown one;
// only sndfile_subtype_name tells them apart, being empty for the unknown.
int bit_depth_of_format(int sf_format) {
    const Encoding* e = find_encoding(sf_format);
    return e ? e->width : 0;
}

}  // namespace velmor
