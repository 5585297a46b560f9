// Writes one mono Broadcast Wave file: RIFF/WAVE PCM with a bext chunk carrying the
// TimeReference (the clip's position as samples since midnight), as a recorder or Pro Tools
// would leave it.
#pragma once

#include <QString>
#include <cstdint>

#include "make_demo_session/audio.h"

namespace velmor::demo {

struct BwfInfo {
    int bits = 24;                     // 16 or 24 (PCM)
    std::uint64_t time_reference = 0;  // samples since midnight, at the file's own rate
    QString description;               // up to 256 bytes of UTF-8 are kept
};

// Writes `audio` to `path`, replacing any file there. Throws velmor::Error on failure.
void write_bwf(const QString& path, const MonoAudio& audio, const BwfInfo& info);

}  // namespace velmor::demo
