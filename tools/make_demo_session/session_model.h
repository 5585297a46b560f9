// The demo session in memory: its audio files (with their samples) and its tracks and clips,
// and its form as a stand-in session file (see tools/ptsl_standin/SESSION_FORMAT.md).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "make_demo_session/audio.h"

namespace velmor::demo {

struct DemoFile {
    QString file_id;
    QString path;  // relative to the session file's folder, "/" separated
    MonoAudio audio;
    int bits = 24;
    std::uint64_t time_reference = 0;  // bext TimeReference: samples since midnight at the file's rate
    QString description;
};

// One placement on the timeline; positions and lengths in session samples.
struct DemoClip {
    QString name;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t fade_in = 0;
    std::int64_t fade_out = 0;
    QStringList file_ids;  // one per channel, in the track format's channel order
};

struct DemoTrack {
    QString name;
    QString format;  // "Mono", "Stereo", "5.1"
    bool selected = true;
    QString comments;
    std::vector<DemoClip> clips;
};

struct DemoSession {
    QString session_name;
    int sample_rate = 48000;
    int bit_depth = 24;
    QString timecode_format;
    QString start_timecode;
    std::vector<DemoFile> files;
    std::vector<DemoTrack> tracks;
};

// Channel names of a track format in its channel order ("Mono" has one unnamed channel).
// Throws velmor::Error for a format the demo does not use.
QStringList channel_names(const QString& format);

// The session file: header, file list and tracks, in the stand-in's key order.
nlohmann::ordered_json session_to_json(const DemoSession& session);

}  // namespace velmor::demo
