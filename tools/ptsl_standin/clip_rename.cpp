// Clip renaming, with the file renames and their rollback.
#include "clip_rename.h"

#include <QString>
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "command_failure.h"

namespace velmor::standin {

namespace fs = std::filesystem;

namespace {

// Channel suffixes Pro Tools puts on the files of multichannel clips; matched case-sensitively.
constexpr std::array<std::string_view, 20> kChannelSuffixes{
    ".L",   ".R",   ".C",   ".Ls", ".Rs", ".LFE", ".Lfe", ".Lrs", ".Rrs", ".Lss",
    ".Rss", ".Ltm", ".Rtm", "_L",  "_R",  "_C",   "_Ls",  "_Rs",  "_LFE", "_Lfe"};

std::string folded(const std::string& name) {
    return QString::fromStdString(name).toCaseFolded().toStdString();
}

// Every name a clip answers to on a track of `format`: its own, and on a multichannel track each
// channel clip's ("Music_A.L", "Music_A.R").
std::vector<std::string> names_on_track(const std::string& clip_name, const std::string& format) {
    std::vector<std::string> names{clip_name};
    for (const std::string& ch : channel_names(format))
        if (!ch.empty()) names.push_back(channel_clip_name(clip_name, ch));
    return names;
}

struct Found {
    std::string name;                   // the clip's name without channel suffix
    std::vector<std::string> file_ids;  // its files, one per channel
    bool has_fade = false;              // any placement has a fade in or out
};

// Finds the clip by its name, or by one of its channel clip names ("Music_A.L"). An exact clip
// name wins over a channel name that happens to spell the same text.
std::optional<Found> find_clip(const Session& session, const std::string& clip_name) {
    const Clip* match = nullptr;
    for (const Track& track : session.tracks)
        for (const Clip& clip : track.clips)
            if (!match && clip.name == clip_name) match = &clip;
    for (const Track& track : session.tracks)
        for (const Clip& clip : track.clips)
            for (const std::string& ch : channel_names(track.format))
                if (!match && !ch.empty() && channel_clip_name(clip.name, ch) == clip_name) match = &clip;
    if (!match) return std::nullopt;
    Found found{match->name, match->files, false};
    for (const Track& track : session.tracks)
        for (const Clip& clip : track.clips)
            if (clip.name == found.name && (clip.fade_in > 0 || clip.fade_out > 0)) found.has_fade = true;
    return found;
}

void check_new_name(const std::string& new_name) {
    const bool bad_char = std::any_of(new_name.begin(), new_name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == ':' || u < 0x20 || u == 0x7f;
    });
    if (new_name.empty() || bad_char)
        throw CommandFailure(
            error_type::kInvalidRequest,
            "Invalid clip name \"" + new_name +
                "\": a clip name must not be empty or hold \"/\", \":\" or control characters");
}

// Refuses a new name when any name the clip would answer to under it (the name itself and its
// channel clip names, on every track it is placed on) is one another clip already answers to,
// ignoring case. A mono clip renamed to a stereo clip's name would otherwise hide that clip,
// and the session file would hold one name for two clips.
void check_name_free(const Session& session, const std::string& own_name, const std::string& new_name) {
    std::set<std::string> wanted;  // case-folded
    for (const Track& track : session.tracks)
        for (const Clip& clip : track.clips)
            if (clip.name == own_name)
                for (const std::string& name : names_on_track(new_name, track.format))
                    wanted.insert(folded(name));
    for (const Track& track : session.tracks)
        for (const Clip& clip : track.clips) {
            if (clip.name == own_name) continue;
            for (const std::string& taken : names_on_track(clip.name, track.format))
                if (wanted.contains(folded(taken)))
                    throw CommandFailure(error_type::kAlreadyExists,
                                         "A clip named \"" + taken + "\" already exists");
        }
}

// "Music_A.L.wav" → (".L", ".wav"); "Dx_01.wav" → ("", ".wav").
std::pair<std::string, std::string> channel_suffix_and_extension(const fs::path& file) {
    const std::string name = file.filename().string();
    const auto dot = name.rfind('.');
    const bool has_ext = dot != std::string::npos && dot > 0;
    const std::string stem = has_ext ? name.substr(0, dot) : name;
    const std::string ext = has_ext ? name.substr(dot) : "";
    for (std::string_view suffix : kChannelSuffixes)
        if (stem.size() > suffix.size() && stem.ends_with(suffix)) return {std::string(suffix), ext};
    return {"", ext};
}

struct FileMove {
    std::string file_id;
    fs::path from;
    fs::path to;
};

std::vector<FileMove> plan_file_moves(const Session& session, const Found& clip,
                                      const std::string& new_name) {
    std::vector<FileMove> moves;
    for (const std::string& id : clip.file_ids) {
        const SessionFile* file = session.find_file(id);
        const fs::path from = session.absolute_path(*file);
        const auto [suffix, ext] = channel_suffix_and_extension(from);
        moves.push_back({id, from, from.parent_path() / (new_name + suffix + ext)});
    }
    for (size_t i = 0; i < moves.size(); ++i) {
        const FileMove& m = moves[i];
        std::error_code ec;
        if (!fs::exists(m.from, ec))
            throw CommandFailure(error_type::kFileSystem, "Cannot rename the file of clip \"" + clip.name +
                                                              "\": " + m.from.string() + " is missing");
        if (m.from == m.to) continue;
        for (size_t j = 0; j < i; ++j)
            if (moves[j].to == m.to)
                throw CommandFailure(error_type::kFileSystem,
                                     "Cannot rename the files of clip \"" + clip.name +
                                         "\": two of them would both be named " + m.to.string());
        // A case-only rename on a case-insensitive volume finds the file itself at the target.
        const bool exists_elsewhere = fs::exists(m.to, ec) && !fs::equivalent(m.from, m.to, ec);
        bool taken_in_session = false;
        for (const SessionFile& other : session.files)
            if (other.file_id != m.file_id && session.absolute_path(other) == m.to) taken_in_session = true;
        if (exists_elsewhere || taken_in_session)
            throw CommandFailure(error_type::kAlreadyExists,
                                 "A file named " + m.to.string() + " already exists");
    }
    return moves;
}

// Renames the files in order; if one fails, the ones before it go back to their old names.
void move_files(const std::vector<FileMove>& moves) {
    for (size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].from == moves[i].to) continue;
        std::error_code ec;
        fs::rename(moves[i].from, moves[i].to, ec);
        if (!ec) continue;
        std::string message = "Cannot rename " + moves[i].from.string() + " to " +
                              moves[i].to.filename().string() + ": " + ec.message();
        for (size_t j = i; j-- > 0;) {
            if (moves[j].from == moves[j].to) continue;
            std::error_code back;
            fs::rename(moves[j].to, moves[j].from, back);
            if (back)
                message += "; and " + moves[j].to.string() + " could not be renamed back to " +
                           moves[j].from.filename().string() + ": " + back.message();
        }
        throw CommandFailure(error_type::kFileSystem, message);
    }
}

}  // namespace

void rename_clip(Session& session, const std::string& clip_name, const std::string& new_name,
                 bool rename_file) {
    const auto clip = find_clip(session, clip_name);
    if (!clip) throw CommandFailure(error_type::kNotFound, "Clip not found: " + clip_name);
    if (clip->has_fade)
        throw CommandFailure(error_type::kRefused, "Cannot rename clip adjacent to a fade: " + clip->name,
                             true);
    check_new_name(new_name);
    check_name_free(session, clip->name, new_name);

    std::vector<FileMove> moves;
    if (rename_file) {
        moves = plan_file_moves(session, *clip, new_name);
        move_files(moves);
    }
    for (const FileMove& m : moves) {
        SessionFile* file = session.find_file(m.file_id);
        // Keep the path's form: a relative path stays relative to the session folder.
        file->path = fs::path(file->path).replace_filename(m.to.filename()).string();
    }
    for (Track& track : session.tracks)
        for (Clip& c : track.clips)
            if (c.name == clip->name) c.name = new_name;
}

}  // namespace velmor::standin
