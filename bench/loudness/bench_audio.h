// Test material for the loudness benchmarks: long noise files written piece by piece, so making
// them costs little memory.
#pragma once

#include <cstdint>
#include <string>

namespace velmor::bench {

// Writes `seconds` of band-limited noise at about -20 dBFS RMS with a slow level swing, mono,
// 48 kHz, 24-bit WAV (16-bit when `sixteen_bit`). Throws std::runtime_error when it cannot.
void write_noise_file(const std::string& path, double seconds, std::uint32_t seed, bool sixteen_bit = false);

// Writes `seconds` of pink noise (power falling 3 dB per octave) at about -20 dBFS RMS, steady,
// mono, 48 kHz, 24-bit WAV: the test signal of a mix. Throws std::runtime_error when it cannot.
void write_pink_noise_file(const std::string& path, double seconds, std::uint32_t seed);

// Peak resident memory of this process so far, in bytes (VmHWM), or 0 when unknown.
std::uint64_t peak_rss_bytes();

}  // namespace velmor::bench
