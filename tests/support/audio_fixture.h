// The one audio-fixture writer of the tests: generated samples written with libsndfile, read
// back whole, and WAV files built byte by byte for headers no encoder would write (absurd rates
// and channel counts, data chunks that promise more than the file holds).
#pragma once

#include <sndfile.h>

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

namespace velmor::test {

// Writes planar channels (equal lengths) as one file. `path` is the name as the system takes it
// (bytes, not necessarily UTF-8). `format` e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_24. Full-scale
// samples are written as they are (+1.0 becomes the largest PCM code). Throws std::runtime_error.
void write_audio(const std::string& path, const std::vector<std::vector<float>>& channels, int rate = 48000,
                 int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT);

// Reads a whole file as planar floats, full scale 1.0; its rate into `rate` when given. Throws
// std::runtime_error.
std::vector<std::vector<float>> read_audio(const std::string& path, int* rate = nullptr);

// A 16-bit PCM RIFF/WAVE file whose "fmt " chunk says `channels` and `rate` (block align and byte
// rate follow from them), holding `data_bytes` bytes of sample data (a quiet ramp) in a "data"
// chunk whose header announces `declared_data_bytes` (the same when negative).
QByteArray wav_bytes(std::uint32_t rate, std::uint16_t channels, std::uint32_t data_bytes,
                     std::int64_t declared_data_bytes = -1);

}  // namespace velmor::test
