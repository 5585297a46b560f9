// Session file reading (with validation), writing, and the channel layouts of track formats.
#include "session_model.h"

#include <QFile>
#include <limits>
#include <map>

#include "atomic_write.h"
#include "common/error.h"
#include "platform/regular_file.h"

namespace velmor::standin {

namespace fs = std::filesystem;

namespace {

// The order of channels is the order in which a clip lists its files, so changing it would assign
// the files of existing sessions to other channels.
struct Layout {
    std::string_view format;
    std::vector<std::string> channels;
};

// Mono has one channel with an empty name, not an empty list: its size of 1 asks for one file per
// clip, and an empty list is what channel_names returns for an unknown format.
const std::vector<Layout>& layouts() {
    static const std::vector<Layout> table{
        {"Mono", {""}},
        {"Stereo", {"L", "R"}},
        {"LCR", {"L", "C", "R"}},
        {"Quad", {"L", "R", "Ls", "Rs"}},
        {"5.0", {"L", "C", "R", "Ls", "Rs"}},
        {"5.1", {"L", "C", "R", "Ls", "Rs", "LFE"}},
        {"7.1", {"L", "C", "R", "Lss", "Rss", "Lrs", "Rrs", "LFE"}},
    };
    return table;
}

// Typed access to one JSON object with messages that say where in the file the fault is.
class Fields {
public:
    // `where` names the object: the file itself (`top`), or "<file>: tracks[0]" inside it.
    Fields(const Json& object, std::string where, bool top = false)
        : object_(object), where_(std::move(where)), top_(top) {
        // Checked once on construction, so the key lookups below can take an object for granted.
        if (!object_.is_object()) fail("must be an object");
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw Error(where_ + (top_ ? ": " : " ") + what);
    }

    // Unlike RequestFields::find, this returns a null value as present, so "name": null is
    // reported as a wrong type and does not silently take a default.
    const Json* find(const char* key) const {
        const auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    std::string text(const char* key, std::string fallback) const {
        const Json* v = find(key);
        if (!v) return fallback;
        if (!v->is_string()) at(key, "must be a text");
        return v->get<std::string>();
    }

    // The empty fallback is never used, because absence has been ruled out first. An empty text
    // passes; callers that need content check for it themselves.
    std::string required_text(const char* key) const {
        if (!find(key)) at(key, "is missing");
        return text(key, {});
    }

    // Returns the fallback without testing it against min, so only values written in the file are
    // range checked. The unsigned test comes before the signed read, where a value above INT64_MAX
    // would turn negative.
    std::int64_t whole(const char* key, std::int64_t fallback, std::int64_t min) const {
        const Json* v = find(key);
        if (!v) return fallback;
        if (!v->is_number_integer()) at(key, "must be a whole number");
        if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            at(key, "is too large");
        const std::int64_t value = v->get<std::int64_t>();
        if (value < min) at(key, "must be at least " + std::to_string(min));
        return value;
    }

    bool flag(const char* key, bool fallback) const {
        const Json* v = find(key);
        if (!v) return fallback;
        if (!v->is_boolean()) at(key, "must be true or false");
        return v->get<bool>();
    }

    const Json& array(const char* key, bool required) const {
        // Static because the function returns a reference: a local empty list would be gone before
        // the caller looped over it. A list that is found is returned in place, so it lives as
        // long as the document.
        static const Json empty = Json::array();
        const Json* v = find(key);
        if (!v) {
            if (required) at(key, "is missing");
            return empty;
        }
        if (!v->is_array()) at(key, "must be a list");
        return *v;
    }

    std::string sub(const char* key, size_t index) const {
        return path(key) + "[" + std::to_string(index) + "]";
    }

private:
    std::string path(const char* key) const { return where_ + (top_ ? ": " : ".") + key; }

    [[noreturn]] void at(const char* key, const std::string& what) const {
        throw Error(path(key) + " " + what);
    }

    const Json& object_;
    std::string where_;
    bool top_;
};

bool has_control_character(std::string_view text) {
    // Read as unsigned char so that the bytes of non-ASCII UTF-8 letters, 0x80 and up, do not
    // become negative where char is signed and pass for control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// Reads one placement and checks it against its surroundings: the file ids against session.files,
// which must be filled by now, and the number of files against channels, the channel count of the
// track's format.
Clip read_clip(const Json& doc, const std::string& where, const Session& session, size_t channels) {
    const Fields f(doc, where);
    Clip clip;
    clip.name = f.required_text("name");
    // A tab or line break in a clip name would tear the exported text's columns apart.
    if (clip.name.empty() || has_control_character(clip.name))
        f.fail("name must be a non-empty text without tabs or line breaks");
    clip.start = f.whole("start", 0, 0);
    // Tested separately because whole() would fall back to 0 and the message would then blame the
    // order of start and end.
    if (!f.find("end")) f.fail("end is missing");
    clip.end = f.whole("end", 0, 0);
    clip.fade_in = f.whole("fade_in", 0, 0);
    clip.fade_out = f.whole("fade_out", 0, 0);
    if (clip.end <= clip.start) f.fail("end must be after start");
    // Written as a subtraction because fade_in + fade_out could overflow. With start 0, end 100
    // and fade_out 60, a fade_in of 40 passes and 50 fails. Fades may fill the clip completely,
    // leaving an unfaded part of length 0.
    if (clip.fade_in > clip.end - clip.start - clip.fade_out)
        f.fail("fades are longer than the clip (fade_in + fade_out > end - start)");
    const Json& files = f.array("files", true);
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].is_string()) throw Error(f.sub("files", i) + " must be a file id");
        const std::string id = files[i].get<std::string>();
        if (!session.find_file(id))
            throw Error(f.sub("files", i) + " names an unknown file id \"" + id + "\"");
        clip.files.push_back(id);
    }
    // clip_list and write_track pair files with channels by position, so a missing or extra file
    // must be caught here.
    if (clip.files.size() != channels)
        f.fail("has " + std::to_string(clip.files.size()) + " file(s); its track format has " +
               std::to_string(channels) + " channel(s)");
    return clip;
}

// The session is passed half built: its files are complete, its tracks are still being added. Only
// the file table may be relied on here.
Track read_track(const Json& doc, const std::string& where, const Session& session) {
    const Fields f(doc, where);
    Track track;
    track.name = f.required_text("name");
    if (has_control_character(track.name)) f.fail("name must not hold tabs or line breaks");
    track.format = f.text("format", "Mono");
    const size_t channels = channel_names(track.format).size();
    // No known format has zero channels, so an empty list can only mean an unknown name.
    if (channels == 0)
        f.fail("format \"" + track.format + "\" is not one of Mono, Stereo, LCR, Quad, 5.0, 5.1, 7.1");
    track.selected = f.flag("selected", true);
    track.comments = f.text("comments", "");
    // The lowest int64 as minimum lets negative delays through, unlike the clip positions and
    // fades.
    track.user_delay = f.whole("user_delay", 0, std::numeric_limits<std::int64_t>::min());
    track.state = f.text("state", "");
    const Json& clips = f.array("clips", false);
    for (size_t i = 0; i < clips.size(); ++i)
        track.clips.push_back(read_clip(clips[i], f.sub("clips", i), session, channels));
    return track;
}

// Two placements with one name are one clip placed twice: they must share their files.
void check_clip_identity(const Session& session, const std::string& where) {
    // Each name maps to its first placement, and later ones are compared with that. Position and
    // fades may differ; the file list must match in content and order. The pointers stay valid
    // because the session does not change here.
    std::map<std::string, const Clip*> first;
    for (const Track& track : session.tracks)
        for (const Clip& clip : track.clips) {
            const auto [it, fresh] = first.emplace(clip.name, &clip);
            if (!fresh && it->second->files != clip.files)
                throw Error(where + ": clip \"" + clip.name +
                            "\" is placed twice with different files; one name is one clip");
        }
}

// Only a regular file: opening a named pipe would wait for a writer, and the service with it.
std::string read_text_file(const fs::path& path) {
    QFile file(QFile::decodeName(path.c_str()));
    std::string reason;
    if (!open_regular_file(file, QIODevice::ReadOnly, &reason))
        throw Error("Cannot read session file " + path.string() + ": " +
                    (file_kind(path.string()) == FileKind::Missing ? "it is missing or unreadable" : "it " + reason));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so without this check a partly read file
    // would show up as a confusing JSON error.
    if (file.error() != QFileDevice::NoError)
        throw Error("Cannot read session file " + path.string() + ": " + file.errorString().toStdString());
    return bytes.toStdString();
}

}  // namespace

// Returns a pointer into files, or null for an unknown id. Adding to files may move the entries,
// so do not keep the pointer across a push_back.
const SessionFile* Session::find_file(std::string_view file_id) const {
    for (const SessionFile& f : files)
        if (f.file_id == file_id) return &f;
    return nullptr;
}

SessionFile* Session::find_file(std::string_view file_id) {
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting the const away is allowed because this session is itself not const.
    return const_cast<SessionFile*>(std::as_const(*this).find_file(file_id));
}

// Relative paths start at the session file's folder, not the working directory. For /a/s/x.json,
// "../audio/k.wav" becomes /a/audio/k.wav. This is done on the text alone, so the file need not
// exist and symbolic links are not resolved.
fs::path Session::absolute_path(const SessionFile& file) const {
    const fs::path p(file.path);
    if (p.is_absolute()) return p.lexically_normal();
    return (file_path.parent_path() / p).lexically_normal();
}

std::vector<std::string> channel_names(std::string_view format) {
    for (const Layout& layout : layouts())
        if (layout.format == format) return layout.channels;
    return {};
}

std::string channel_clip_name(const std::string& clip_name, const std::string& channel) {
    return channel.empty() ? clip_name : clip_name + "." + channel;
}

// The order matters: the file table comes first because clips look their ids up in it, then the
// tracks, then the check across all tracks. Any fault throws, so a caller never gets a partly read
// session.
Session session_from_json(const Json& doc, const fs::path& file_path) {
    const std::string where = file_path.string();
    const Fields f(doc, where, true);
    Session s;
    // Made absolute now, so that a later change of working directory cannot alter where relative
    // audio paths lead.
    s.file_path = fs::absolute(file_path).lexically_normal();
    // The fallback here and in the optional settings below is the member's own default, so
    // defaults are kept in one place, the Session struct.
    s.session_name = f.text("session_name", s.session_name);
    s.sample_rate = static_cast<int>(f.whole("sample_rate", s.sample_rate, 1));
    if (s.sample_rate > 10'000'000) f.fail("sample_rate is not a plausible rate in Hz");
    s.bit_depth = static_cast<int>(f.whole("bit_depth", s.bit_depth, 1));
    if (s.bit_depth > 64) f.fail("bit_depth is not a plausible bit depth");
    s.timecode_format = f.text("timecode_format", s.timecode_format);
    s.start_timecode = f.text("start_timecode", s.start_timecode);
    s.line_endings = f.text("line_endings", s.line_endings);
    if (s.line_endings != "LF" && s.line_endings != "CRLF") f.fail("line_endings must be \"LF\" or \"CRLF\"");
    s.session_path_form = f.text("session_path_form", s.session_path_form);
    if (s.session_path_form != "object" && s.session_path_form != "text")
        f.fail("session_path_form must be \"object\" or \"text\"");

    // A session may leave out files but not tracks. Without files, any clip with a file id fails
    // as unknown.
    const Json& files = f.array("files", false);
    for (size_t i = 0; i < files.size(); ++i) {
        const Fields ff(files[i], f.sub("files", i));
        SessionFile file{ff.required_text("file_id"), ff.required_text("path")};
        if (file.file_id.empty() || file.path.empty()) ff.fail("needs a non-empty file_id and path");
        // The new entry is not in s.files yet, so a match can only be an earlier one. Unique ids
        // matter because find_file stops at the first match.
        if (s.find_file(file.file_id)) ff.fail("repeats the file_id \"" + file.file_id + "\"");
        s.files.push_back(std::move(file));
    }
    const Json& tracks = f.array("tracks", true);
    for (size_t i = 0; i < tracks.size(); ++i)
        s.tracks.push_back(read_track(tracks[i], f.sub("tracks", i), s));
    check_clip_identity(s, where);
    if (const Json* faults = f.find("faults")) {
        // The fault parser is not told the file name, so it is put in front of its message here.
        try {
            s.faults = faults_from_json(*faults);
        } catch (const Error& e) {
            throw Error(where + ": " + e.what());
        }
    }
    return s;
}

Session load_session(const fs::path& path) {
    const std::string bytes = read_text_file(path);
    Json doc;
    try {
        doc = Json::parse(bytes);
    } catch (const Json::exception& e) {
        throw Error("Session file " + path.string() + " is not valid JSON: " + e.what());
    }
    return session_from_json(doc, path);
}

// Mirrors session_from_json key by key; a field added to one has to be added to the other or it is
// lost on saving. File paths go out as they were read, so relative ones stay relative.
Json session_to_json(const Session& s) {
    Json doc = Json::object();
    doc["session_name"] = s.session_name;
    doc["sample_rate"] = s.sample_rate;
    doc["bit_depth"] = s.bit_depth;
    doc["timecode_format"] = s.timecode_format;
    doc["start_timecode"] = s.start_timecode;
    doc["line_endings"] = s.line_endings;
    doc["session_path_form"] = s.session_path_form;
    Json files = Json::array();
    for (const SessionFile& f : s.files) files.push_back({{"file_id", f.file_id}, {"path", f.path}});
    doc["files"] = std::move(files);
    Json tracks = Json::array();
    for (const Track& t : s.tracks) {
        Json track = Json::object();
        track["name"] = t.name;
        track["format"] = t.format;
        track["selected"] = t.selected;
        track["comments"] = t.comments;
        track["user_delay"] = t.user_delay;
        // Left out when empty, which reads back the same, since a missing state defaults to an
        // empty text.
        if (!t.state.empty()) track["state"] = t.state;
        Json clips = Json::array();
        for (const Clip& c : t.clips)
            clips.push_back({{"name", c.name},
                             {"start", c.start},
                             {"end", c.end},
                             {"fade_in", c.fade_in},
                             {"fade_out", c.fade_out},
                             {"files", c.files}});
        track["clips"] = std::move(clips);
        tracks.push_back(std::move(track));
    }
    doc["tracks"] = std::move(tracks);
    if (!s.faults.empty()) doc["faults"] = faults_to_json(s.faults);
    return doc;
}

void save_session(const Session& session) {
    const std::string text =
        session_to_json(session).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    write_file_atomically(session.file_path, text);
}

}  // namespace velmor::standin
