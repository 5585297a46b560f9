// Writer of the exported session info text.
#include "session_text.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "common/error.h"
#include "timecode.h"

namespace velmor::standin {

namespace {

// Cell widths of the clip table in characters; a longer value is written whole, unpadded.
constexpr size_t kChannelWidth = 8;
constexpr size_t kEventWidth = 8;
constexpr size_t kNameWidth = 30;
constexpr size_t kTimeWidth = 14;

// The tab is added even after a value that fills or exceeds the width, so columns can still be
// split on tabs. "EVENT" in a width of 8 gets three spaces, then the tab.
std::string cell(const std::string& value, size_t width) {
    std::string out = value;
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out + "\t";
}

std::string table_row(const std::string& channel, const std::string& event, const std::string& name,
                      const std::string& start, const std::string& end, const std::string& duration,
                      const std::string& state) {
    return cell(channel, kChannelWidth) + cell(event, kEventWidth) + cell(name, kNameWidth) +
           cell(start, kTimeWidth) + cell(end, kTimeWidth) + cell(duration, kTimeWidth) + state;
}

// Position and length texts: sample counts, or timecode from the session start timecode.
class TimeWriter {
public:
    // An empty rate_ is what makes position() and length() write sample counts, so the early
    // return is the whole sample mode. In timecode mode both session texts must parse, or the
    // constructor throws.
    TimeWriter(const Session& session, bool timecode) : sample_rate_(session.sample_rate) {
        if (!timecode) return;
        rate_ = parse_timecode_rate(session.timecode_format);
        if (!rate_)
            throw Error("Cannot export timecode: the timecode format \"" + session.timecode_format +
                        "\" names no frame rate");
        const auto start = timecode_to_frames(session.start_timecode, *rate_);
        if (!start)
            throw Error("Cannot export timecode: the session start timecode \"" + session.start_timecode +
                        "\" is not HH:MM:SS:FF");
        start_frames_ = *start;
    }

    // Only positions include the session's start timecode. With a start of 01:00:00:00, sample 0
    // is written as that time.
    std::string position(std::int64_t samples) const {
        if (!rate_) return std::to_string(samples);
        return frames_to_timecode(start_frames_ + samples_to_frames(samples, sample_rate_, *rate_), *rate_);
    }

    // Leaves the start timecode out, since a duration counts from zero; adding it would make each
    // clip look longer by the session's start.
    std::string length(std::int64_t samples) const {
        if (!rate_) return std::to_string(samples);
        return frames_to_timecode(samples_to_frames(samples, sample_rate_, *rate_), *rate_);
    }

private:
    int sample_rate_;
    std::optional<TimecodeRate> rate_;
    std::int64_t start_frames_ = 0;
};

// Has to agree with clip_list, which makes one entry per file of each distinct clip name: a Stereo
// clip placed twice adds 2, not 4.
size_t clip_list_entry_count(const Session& session) {
    std::set<std::string> seen;
    size_t count = 0;
    for (const Track& track : session.tracks)
        for (const Clip& clip : track.clips)
            if (seen.insert(clip.name).second) count += clip.files.size();
    return count;
}

void write_track(const Track& track, const TimeWriter& time,
                 const std::function<void(const std::string&)>& line) {
    const std::vector<std::string> channels = channel_names(track.format);
    line("TRACK NAME:\t" + track.name + (track.format == "Mono" ? "" : " (" + track.format + ")"));
    line("COMMENTS:\t" + track.comments);
    line("USER DELAY:\t" + std::to_string(track.user_delay) + " Samples");
    line("STATE: " + track.state);
    line(table_row("CHANNEL", "EVENT", "CLIP NAME", "START TIME", "END TIME", "DURATION", "STATE"));

    // The timeline lists clips by position; the session file may hold them in any order.
    std::vector<const Clip*> placed;
    for (const Clip& clip : track.clips) placed.push_back(&clip);
    // The sort is stable, so clips with the same start keep their order from the session file and
    // repeated exports come out alike. Sorting pointers leaves the const track untouched.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Clip* a, const Clip* b) { return a->start < b->start; });

    // The whole clip list is written once per channel, and event numbers start again at 1 each
    // time.
    for (size_t ch = 0; ch < channels.size(); ++ch) {
        int event = 0;
        const auto row = [&](const std::string& name, std::int64_t start, std::int64_t end) {
            // Channels and events are numbered from 1. The duration is converted from the length
            // in samples, not worked out from the two printed times.
            line(table_row(std::to_string(ch + 1), std::to_string(++event), name, time.position(start),
                           time.position(end), time.length(end - start), "Unmuted"));
        };
        for (const Clip* clip : placed) {
            // Fades get rows of their own, and the clip's row covers only what lies between. Start
            // 1000, end 5000, fade_in 500 and fade_out 1000 give 1000 to 1500, 1500 to 4000 and
            // 4000 to 5000. The loader's fade check keeps body_end from falling before body_start.
            const std::int64_t body_start = clip->start + clip->fade_in;
            const std::int64_t body_end = clip->end - clip->fade_out;
            if (clip->fade_in > 0) row("(fade in)", clip->start, body_start);
            row(channel_clip_name(clip->name, channels[ch]), body_start, body_end);
            if (clip->fade_out > 0) row("(fade out)", body_end, clip->end);
        }
    }
    line("");
    line("");
}

}  // namespace

std::string session_info_text(const Session& session, const ExportOptions& options) {
    // Built before any text, so an unusable timecode format or start timecode ends the export at
    // once, even when no track listing was asked for.
    const TimeWriter time(session, options.timecode);
    const std::string eol = session.line_endings == "CRLF" ? "\r\n" : "\n";
    std::string text;
    // Every line, including those from write_track, goes through here, so the line ending is the
    // same throughout.
    const auto line = [&](const std::string& l) { text += l + eol; };

    char rate[64];
    // The rate is written with six decimals, so 48000 becomes 48000.000000.
    std::snprintf(rate, sizeof rate, "%.6f", static_cast<double>(session.sample_rate));
    line("SESSION NAME:\t" + session.session_name);
    line(std::string("SAMPLE RATE:\t") + rate);
    line("BIT DEPTH:\t" + std::to_string(session.bit_depth) + "-bit");
    line("SESSION START TIMECODE:\t" + session.start_timecode);
    line("TIMECODE FORMAT:\t" + session.timecode_format);
    // The counts in this header cover the whole session, even if selected_tracks_only leaves some
    // tracks out of the listing below.
    line("# OF AUDIO TRACKS:\t" + std::to_string(session.tracks.size()));
    line("# OF AUDIO CLIPS:\t" + std::to_string(clip_list_entry_count(session)));
    line("# OF AUDIO FILES:\t" + std::to_string(session.files.size()));
    line("");
    line("");
    if (!options.include_track_edls) return text;

    line("T R A C K  L I S T I N G");
    for (const Track& track : session.tracks)
        if (track.selected || !options.selected_tracks_only) write_track(track, time, line);
    return text;
}

}  // namespace velmor::standin
