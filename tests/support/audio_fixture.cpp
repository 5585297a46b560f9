// libsndfile writing and reading for the tests, and a hand-built WAV header.
#include "audio_fixture.h"

#include <stdexcept>

namespace velmor::test {

// Takes the frame count from the first channel and interleaves all of them into one buffer, so
// every other channel must be at least as long as the first.
void write_audio(const std::string& path, const std::vector<std::vector<float>>& channels, int rate,
                 int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = int(channels.size());
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved(frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    // Has to precede the write: with clipping on, samples beyond an integer format's range
    // saturate instead of wrapping round.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t written = sf_writef_float(f, interleaved.data(), sf_count_t(frames));
    // Closed before the count is checked, so the throw below does not leak the handle.
    sf_close(f);
    if (written != sf_count_t(frames)) throw std::runtime_error("short write to " + path);
}

std::vector<std::vector<float>> read_audio(const std::string& path, int* rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    std::vector<float> interleaved(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    // Sized by the frames actually read, which can be fewer than the header promises.
    std::vector<std::vector<float>> out(std::size_t(info.channels), std::vector<float>(std::size_t(got)));
    for (sf_count_t i = 0; i < got; ++i)
        for (int c = 0; c < info.channels; ++c) out[c][i] = interleaved[i * info.channels + c];
    if (rate) *rate = info.samplerate;
    return out;
}

namespace {

void put16(QByteArray& b, std::uint32_t v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

// Low half first, giving little-endian order: 0x12345678 is appended as 78 56 34 12.
void put32(QByteArray& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

}  // namespace

QByteArray wav_bytes(std::uint32_t rate, std::uint16_t channels, std::uint32_t data_bytes,
                     std::int64_t declared_data_bytes) {
    const std::uint32_t declared = declared_data_bytes < 0 ? data_bytes : std::uint32_t(declared_data_bytes);
    // Kept in 32 bits for the byte rate; the header field takes only the low 16, so 40000 channels
    // give 80000 here but 14464 there.
    const std::uint32_t block_align = 2u * channels;
    QByteArray b("RIFF");
    // 36 is "WAVE" (4), the whole fmt chunk (24) and the data chunk's header (8).
    put32(b, 36 + declared);
    b.append("WAVEfmt ");
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * block_align);  // wraps for absurd rates, as a damaged header would
    put16(b, block_align);
    put16(b, 16);
    b.append("data");
    put32(b, declared);
    // Samples climb from -1600 to 1584 in steps of 16, then restart every 200.
    for (std::uint32_t i = 0; i < data_bytes / 2; ++i)
        put16(b, std::uint16_t(std::int16_t((i % 200) * 16 - 1600)));
    // The loop writes whole samples only; for 5 bytes it writes 4, and this adds the fifth.
    if (data_bytes % 2) b.append('\0');
    return b;
}

}  // namespace velmor::test
