// The session text line grammar: track lines, column header rows, fades and clip rows.
#include "velmor/naming/edl_parser.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "common/error.h"
#include "common/text.h"
#include "diagnostics_log/diagnostics_log.h"
#include "ptsl_client/media_resolution.h"

namespace velmor {

namespace {

// Turns exported session text into a list of tracks with their clips. parse_edl reads the file,
// parse_edl_text rejects invalid UTF-8 and feeds the lines in file order to one EdlParser, and
// finish hands over the result. Order matters because a row is understood through state left by
// earlier lines: the current track, the column positions, a waiting fade-in and the clip of the
// last row. Rows that cannot be read as clips are skipped, whereas an unreadable file or bad
// encoding throws Error.
constexpr std::string_view kTrackPrefix = "TRACK NAME:";

// Only the exact value "1" turns the trace on; unset or any other value leaves it off.
bool debug_enabled() {
    const char* value = std::getenv("VELMOR_DEBUG_EDL");
    return value && std::strcmp(value, "1") == 0;
}

// Writes the whole line in one call with an explicit length, so a NUL byte in the session text
// does not cut it short. The flush gets each line out even if the program stops soon after.
void debug_print(const std::string& line) {
    std::string out = "[VELMOR_DEBUG_EDL] ";
    out += line;
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

template <typename Cells>
std::string cell_list(const Cells& cells) {
    std::string out = "[";
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ", ";
        out += text::quoted(cells[i]);
    }
    return out + "]";
}

std::string string_of(std::string_view text) { return std::string(text); }

// Column positions (counted from 0) of the clip name and the two times. A header row changes
// them for the rest of the file, across later tracks.
struct Columns {
    size_t name = 2;
    // These defaults fit rows laid out as channel, event, clip name, start time, end time, and
    // hold until a header row names other positions.
    size_t start = 3;
    size_t end = 4;
    size_t largest() const { return std::max({name, start, end}); }
    std::string describe() const {
        return "{\"name\": " + std::to_string(name) + ", \"start\": " + std::to_string(start) +
               ", \"end\": " + std::to_string(end) + "}";
    }
};

class EdlParser {
public:
    explicit EdlParser(bool debug) : debug_(debug) {}

    // Track and header lines are tested first because they change the state that clip rows depend
    // on. Testing for TRACK NAME: before the shorter TRACK prefix below keeps track lines from
    // being ignored.
    void line(std::string_view raw) {
        const std::string_view line = text::trim(raw);
        if (line.starts_with(kTrackPrefix)) return track_line(line);
        if (line.starts_with("CHANNEL")) return header_row(line);
        // current_ has to be tested before current_name(), which dereferences it. Rows ahead of
        // the first track, or under a track with an empty name, are dropped.
        if (!current_ || current_name().empty() || line.empty()) return;
        if (line.starts_with("TRACK") || line.starts_with("COMMENTS") || line.starts_with("USER DELAY") ||
            line.starts_with("STATE"))
            return;
        clip_row(line);
    }

    // Call once, after the last line: the list is moved out while track_index_ and current_ still
    // hold positions in it, so the parser cannot take more lines.
    ClipData finish() {
        if (debug_) {
            std::string counts = "{";
            for (size_t i = 0; i < clip_data_.size(); ++i) {
                if (i) counts += ", ";
                counts +=
                    text::quoted(clip_data_[i].track) + ": " + std::to_string(clip_data_[i].clips.size());
            }
            counts += "}";
            debug_print("=== parsed result: " + counts + " ===");
            log("EDL parsed result: " + counts, "info");
        }
        return std::move(clip_data_);
    }

private:
    const std::string& current_name() const { return clip_data_[*current_].track; }
    std::vector<ClipRecord>& current_clips() { return clip_data_[*current_].clips; }

    void track_line(std::string_view line) {
        std::string name;
        // Every occurrence of the prefix goes, not only the leading one.
        for (size_t at = 0; at < line.size();) {
            const size_t found = line.find(kTrackPrefix, at);
            // When no further prefix is found, the oversized count makes substr take the rest of
            // the line, and the loop ends just below.
            name.append(line.substr(at, found - at));
            if (found == std::string_view::npos) break;
            at = found + kTrackPrefix.size();
        }
        name = string_of(text::trim(name));

        multichannel_ = false;
        // Only the last " (" starts the layout: "Amb (ext) (Stereo)" becomes track "Amb (ext)" and
        // counts as multichannel, while "Amb (Mono)" becomes "Amb" and does not. Empty brackets
        // are removed too but do not make the track multichannel.
        const size_t paren = name.rfind(" (");
        if (paren != std::string::npos) {
            std::string_view layout = std::string_view(name).substr(paren + 2);
            while (layout.ends_with(')')) layout.remove_suffix(1);
            const std::string lowered = text::ascii_lower(text::trim(layout));
            multichannel_ = !lowered.empty() && lowered != "mono";
            name.resize(paren);
        }

        // The size passed here is the index the new entry gets from the push_back that follows;
        // for a known name the stored index stays.
        const auto [it, added] = track_index_.try_emplace(name, clip_data_.size());
        if (added) clip_data_.push_back({name, {}});
        // A later block of the same track replaces its clips and keeps its place.
        clip_data_[it->second].clips.clear();
        current_ = it->second;
        // A fade-in without a clip must not move the first clip of the next track, and the stored
        // clip indexes are meaningless once the list is cleared. columns_ is deliberately left as
        // it is.
        pending_fade_in_.reset();
        clip_of_last_row_.reset();
        clip_by_name_and_start_.clear();
    }

    void header_row(std::string_view line) {
        std::vector<std::string> cells;
        for (std::string_view cell : text::split_tabs(line)) {
            const std::string_view trimmed = text::trim(cell);
            // Unicode upper-casing, so the titles match however the workstation cased them.
            cells.push_back(QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size()))
                                .toUpper()
                                .toStdString());
        }
        // A title that is absent keeps its earlier position, and if a title occurs twice the
        // rightmost cell wins.
        for (size_t i = 0; i < cells.size(); ++i) {
            if (cells[i] == "CLIP NAME") columns_.name = i;
            if (cells[i] == "START TIME") columns_.start = i;
            if (cells[i] == "END TIME") columns_.end = i;
        }
        if (debug_) {
            const std::string text = cell_list(cells) + " -> resolved columns: " + columns_.describe();
            debug_print("header row: " + text);
            log("EDL header row: " + text, "info");
        }
    }

    void clip_row(std::string_view line) {
        const std::vector<std::string_view> cells = text::split_tabs(line);
        // Guards the three cell accesses below: with the default columns a row needs at least five
        // cells.
        if (cells.size() < columns_.largest() + 1) {
            if (debug_)
                debug_print("SKIPPED (too few columns, need >" + std::to_string(columns_.largest()) +
                            ") under " + text::quoted(current_name()) + ": " + text::quoted(line) + " -> " +
                            cell_list(cells));
            return;
        }
        const std::string_view name = text::trim(cells[columns_.name]);
        const std::string_view start_text = text::trim(cells[columns_.start]);
        const std::string_view end_text = text::trim(cells[columns_.end]);
        const std::optional<std::int64_t> start = text::parse_whole_number(start_text);
        const std::optional<std::int64_t> end = text::parse_whole_number(end_text);
        // This comes before the fade checks, so a fade row with an unreadable time is ignored as
        // well.
        if (!start || !end) {
            if (debug_) {
                const std::string error =
                    "not a whole number: " + text::quoted(!start ? start_text : end_text);
                debug_print("FAILED to parse clip line under " + text::quoted(current_name()) + ": " +
                            text::quoted(line) + " -> " + cell_list(cells) + " (" + error + ")");
                log("EDL parse failure under " + text::quoted(current_name()) + ": " + text::quoted(line) +
                        " (" + error + ")",
                    "warning");
            }
            return;
        }

        const std::string lowered = text::ascii_lower(name);
        if (lowered == "(fade in)") {
            // Held until add_clip uses it: a fade-in of 0-1000 followed by a clip at 1000-5000
            // gives one clip at 0-5000. A second fade-in before any clip replaces the first.
            pending_fade_in_ = *start;
            if (debug_)
                debug_print("fade-in " + std::to_string(*start) + "-" + std::to_string(*end) + " under " +
                            text::quoted(current_name()) + " -> pending start");
            return;
        }
        if (lowered == "(fade out)") {
            // The fade belongs to the clip of the clip row just before it. On a multichannel track
            // that row may have been dropped as another channel of a clip listed earlier: the fade
            // then extends that clip, not whichever clip happens to be last in the list.
            if (clip_of_last_row_) {
                // Continuing that example, a fade-out of 5000-6000 moves the clip's end to 6000.
                // Without an earlier clip row on this track the fade is dropped.
                current_clips()[*clip_of_last_row_].end = *end;
                if (debug_)
                    debug_print("fade-out " + std::to_string(*start) + "-" + std::to_string(*end) +
                                " under " + text::quoted(current_name()) + " -> merged into previous clip");
            }
            return;
        }
        add_clip(name, *start, *end);
    }

    // name is the listed name without a short letter suffix, and raw_name keeps the listed form
    // unless the suffix is a channel role on a multichannel track. "Take.wav" gives name "Take"
    // and raw_name "Take.wav".
    void add_clip(std::string_view listed, std::int64_t start, std::int64_t end) {
        ClipRecord clip{string_of(listed), string_of(listed), start, end};
        const size_t dot = listed.rfind('.');
        if (dot != std::string_view::npos) {
            const std::string_view suffix = listed.substr(dot + 1);
            const std::optional<size_t> letters = text::letter_count(suffix);
            if (letters && *letters >= 1 && *letters <= 4) {
                clip.name = string_of(listed.substr(0, dot));
                // Pro Tools addresses a channel of a multichannel clip without its channel role.
                if (multichannel_ && CHANNEL_ROLE_TOKENS.contains(text::ascii_lower(suffix)))
                    clip.raw_name = clip.name;
            }
        }
        // The fade start has to be applied before the key is built. Each channel's row then
        // carries the same extended start, and the channels still match as one clip.
        if (pending_fade_in_) {
            clip.start = *pending_fade_in_;
            pending_fade_in_.reset();
        }

        // Another channel of a clip already listed: same name, same start.
        std::string key = clip.name;
        // The separator keeps name and start apart: without it "Take1" at 0 and "Take" at 10 would
        // both give the key "Take10".
        key.push_back('\0');
        key.append(std::to_string(clip.start));
        const auto [it, added] = clip_by_name_and_start_.try_emplace(std::move(key), current_clips().size());
        if (added) current_clips().push_back(std::move(clip));
        // Set even when the row was dropped as a duplicate, so that a following fade-out reaches
        // the clip that was kept.
        clip_of_last_row_ = it->second;
    }

    const bool debug_;
    ClipData clip_data_;
    // Maps a track name to its index in clip_data_. Indexes stay valid while the vector grows,
    // where pointers would not.
    std::unordered_map<std::string, size_t> track_index_;
    std::optional<size_t> current_;  // index into clip_data_
    bool multichannel_ = false;
    Columns columns_;
    std::optional<std::int64_t> pending_fade_in_;
    // Index of the clip the last clip row of this track became (or merged into).
    std::optional<size_t> clip_of_last_row_;
    std::unordered_map<std::string, size_t> clip_by_name_and_start_;  // this track's clips
};

}  // namespace

// The encoding is checked over the whole text before any line is parsed, so bad input yields an
// error naming the first bad byte and no partial result. The source is used only in messages and
// the trace.
ClipData parse_edl_text(std::string_view text, std::string_view source) {
    if (const std::optional<size_t> bad = text::first_invalid_utf8(text)) {
        char detail[64];
        std::snprintf(detail, sizeof detail, "byte 0x%02x at offset %zu",
                      static_cast<unsigned char>(text[*bad]), *bad);
        throw Error("The session info file " + text::quoted(source) + " is not valid UTF-8 (" + detail +
                    ").");
    }
    const bool debug = debug_enabled();
    if (debug) {
        const std::vector<std::string_view> raw_lines = text::split_lines(text, true);
        debug_print("=== raw file: " + string_of(source) + " (" + std::to_string(raw_lines.size()) +
                    " lines) ===");
        for (std::string_view raw : raw_lines) debug_print(text::quoted(raw));
        debug_print("=== end raw file ===");
    }
    EdlParser parser(debug);
    for (std::string_view line : text::split_lines(text)) parser.line(line);
    return parser.finish();
}

ClipData parse_edl(const std::string& filepath) {
    QFile file(QString::fromStdString(filepath));
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot read the session info file " + text::quoted(filepath) + ": " +
                    file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so the error state is checked afterwards;
    // otherwise a read that broke off would pass as a shorter session with clips missing.
    if (file.error() != QFileDevice::NoError)
        throw Error("Cannot read the session info file " + text::quoted(filepath) + ": " +
                    file.errorString().toStdString());
    return parse_edl_text(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), filepath);
}

}  // namespace velmor
