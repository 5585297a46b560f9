// The session the stand-in serves: tracks of clip placements over audio files on disk, as
// described in SESSION_FORMAT.md. Loading validates everything the command handlers rely on
// (known file ids, one file per channel, fades inside their clip), so the handlers never meet
// an inconsistent session. Saving writes the same shape back, atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "fault_options.h"

namespace velmor::standin {

struct SessionFile {
    std::string file_id;
    std::string path;  // as written in the session file: relative to its folder, or absolute
};

// One placement on the timeline. Positions and lengths in samples from the session start;
// [start, end) is the whole extent, fades included.
struct Clip {
    std::string name;  // without channel suffix
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t fade_in = 0;
    std::int64_t fade_out = 0;
    std::vector<std::string> files;  // one file id per channel, in the format's channel order
};

struct Track {
    std::string name;
    std::string format = "Mono";
    bool selected = true;
    std::string comments;
    std::int64_t user_delay = 0;  // samples
    std::string state;            // e.g. "Inactive"; empty for a plain track
    std::vector<Clip> clips;
};

struct Session {
    std::string session_name = "Untitled";
    int sample_rate = 48000;  // Hz
    int bit_depth = 24;
    std::string timecode_format = "24 Frame";
    std::string start_timecode = "00:00:00:00";
    std::string line_endings = "LF";           // "LF" or "CRLF"
    std::string session_path_form = "object";  // "object" or "text"
    std::vector<SessionFile> files;
    std::vector<Track> tracks;
    FaultOptions faults;

    std::filesystem::path file_path;  // absolute path of the session file; not written

    const SessionFile* find_file(std::string_view file_id) const;
    SessionFile* find_file(std::string_view file_id);
    // Absolute, lexically normal path of a session file entry.
    std::filesystem::path absolute_path(const SessionFile& file) const;
};

// Channel names of a track format in channel order ("Stereo" → L, R; "Mono" → one empty
// name); empty for an unknown format.
std::vector<std::string> channel_names(std::string_view format);

// "Music_A" on channel "L" → "Music_A.L"; a mono channel (empty name) leaves the name alone.
std::string channel_clip_name(const std::string& clip_name, const std::string& channel);

// Reads and validates a session file. Throws velmor::Error naming the file and the bad field.
Session load_session(const std::filesystem::path& path);

// Parses and validates a session document; `file_path` is where it lives (for relative paths).
Session session_from_json(const Json& doc, const std::filesystem::path& file_path);

Json session_to_json(const Session& session);

// Writes the session to session.file_path through a temporary file in the same folder, so a
// crash never leaves half a session file. Throws velmor::Error.
void save_session(const Session& session);

}  // namespace velmor::standin
