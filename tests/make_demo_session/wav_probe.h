// Test helpers that read generated WAV files back: format facts and samples through libsndfile,
// the bext TimeReference through a RIFF walk of our own (so a wrongly placed chunk is caught
// even where libsndfile would forgive it), and file digests for byte-for-byte comparisons.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmor::test {

struct WavFacts {
    int major_format = 0;  // SF_FORMAT_TYPEMASK part
    int subtype = 0;       // SF_FORMAT_SUBMASK part
    int sample_rate = 0;
    int channels = 0;
    std::int64_t frames = 0;
};

// Fails the calling test (and returns nothing) when libsndfile cannot open the file.
std::optional<WavFacts> wav_facts(const QString& path);

// All samples of the file's first channel, full scale 1.0.
std::vector<float> first_channel(const QString& path);

// The bext TimeReference (body offsets 338 and 342, little-endian), or nothing when the file
// has no bext chunk of at least 346 bytes.
std::optional<std::uint64_t> bext_time_reference(const QString& path);

// The same field as libsndfile reports it.
std::optional<std::uint64_t> libsndfile_time_reference(const QString& path);

// Relative path (from `folder`) -> SHA-256 of every file below `folder`, hidden ones included.
QMap<QString, QByteArray> digest_tree(const QString& folder);

}  // namespace velmor::test
