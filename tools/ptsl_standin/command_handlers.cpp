// Command dispatch: registration and session checks, then one small handler per command.
#include "command_handlers.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "atomic_write.h"
#include "clip_rename.h"
#include "command_failure.h"
#include "command_ids.h"
#include "common/error.h"
#include "media_queries.h"
#include "request_fields.h"
#include "session_text.h"

namespace velmor::standin {

namespace fs = std::filesystem;

namespace {

// Runs one request against the open session and turns the outcome into reply text. handle calls
// dispatch and converts whatever it throws into an error document. Under one mutex, dispatch
// checks the registration, parses the body, checks that a session is open and then runs the branch
// for the command. The helpers refuse by throwing CommandFailure, and translate Error from file
// and text work into it so the client gets a fitting failure type. Results are serialised with
// replacement of bytes that are not UTF-8, so an odd file name cannot make a reply fail.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

void check_registration(const Json& body) {
    const RequestFields f(body);
    // A missing name and an empty one are refused alike, and the message names the first key that
    // fails.
    for (const char* key : {"company_name", "application_name"})
        if (f.text(key).value_or("").empty())
            throw CommandFailure(error_type::kInvalidRequest,
                                 std::string("Registration needs a non-empty \"") + key + "\" text");
}

// Returns the value unchanged when it matches, so callers can compare the result or drop it and
// use the call purely as a check. The list of supported values is built only for the failure
// message, in argument order, such as "SelectedTracksOnly, AllTracks".
template <typename... Allowed>
std::string one_of(const std::string& value, const char* key, Allowed... allowed) {
    if (((value == allowed) || ...)) return value;
    std::string list;
    ((list += (list.empty() ? "" : ", ") + std::string(allowed)), ...);
    throw CommandFailure(error_type::kInvalidRequest,
                         "Unsupported " + std::string(key) + " \"" + value + "\" (supported: " + list + ")");
}

// Exported text goes to an absolute path only (a relative one would land wherever the service
// was started), and never over the session's own files: one of its media, or the session file.
void check_export_target(const Session& session, const std::string& output_path) {
    const fs::path target(output_path);
    if (!target.is_absolute())
        throw CommandFailure(error_type::kInvalidRequest,
                             "\"output_path\" must be an absolute path, not \"" + output_path + "\"");
    // Resolves "." and ".." on the text alone, so it also works for a target that does not exist
    // yet: /a/b/../c.wav becomes /a/c.wav.
    const fs::path normal = target.lexically_normal();
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing; the check then
    // rests on comparing paths.
    const bool exists = fs::exists(target, ec);
    // The same path, or another name (a link, a different spelling) for the same file.
    const auto names = [&](const fs::path& own) {
        std::error_code e;
        // The path comparison comes first and needs nothing on disk, so a media file that is
        // currently missing is still protected. fs::equivalent is tried only for an existing
        // target, and an error there counts as "not the same file".
        return own == normal || (exists && fs::equivalent(target, own, e));
    };
    for (const SessionFile& file : session.files)
        if (names(session.absolute_path(file)))
            throw CommandFailure(error_type::kFileSystem, "Cannot write the session text to " + output_path +
                                                              ": it is one of the session's media files");
    if (names(session.file_path))
        throw CommandFailure(error_type::kFileSystem,
                             "Cannot write the session text to " + output_path + ": it is the session file");
}

// Checks every option and the target before producing text, and produces the whole text before
// writing, so a refused request leaves the output file untouched.
Json export_session_info(const Session& session, const Json& body) {
    const RequestFields f(body);
    ExportOptions options;
    options.selected_tracks_only = one_of(f.required_text("track_list_type"), "track_list_type",
                                          "SelectedTracksOnly", "AllTracks") == "SelectedTracksOnly";
    options.include_track_edls = f.flag("include_track_edls", true);
    options.timecode = one_of(f.text("location_type").value_or("TLType_Samples"), "location_type",
                              "TLType_Samples", "TLType_TimeCode") == "TLType_TimeCode";
    // Only one value is supported for each of these two, so the result is dropped; the call is
    // there to refuse anything else.
    one_of(f.text("fade_handling_type").value_or("ShowCrossfades"), "fade_handling_type", "ShowCrossfades");
    one_of(f.text("text_as_file_format").value_or("UTF8"), "text_as_file_format", "UTF8");
    // Sections we never write; their switches are still checked for type.
    for (const char* key : {"include_file_list", "include_clip_list", "include_markers",
                            "include_plugin_list", "show_sub_frames", "include_user_timestamps"})
        f.flag(key, false);
    const std::string output_type =
        one_of(f.required_text("output_type"), "output_type", "ESI_File", "ESI_String");
    // The path is required only for ESI_File; an ESI_String request may leave it out.
    const std::string output_path = output_type == "ESI_File" ? f.required_text("output_path") : "";
    if (output_type == "ESI_File" && output_path.empty())
        throw CommandFailure(error_type::kInvalidRequest, "\"output_path\" must not be empty");
    if (output_type == "ESI_File") check_export_target(session, output_path);

    std::string text;
    try {
        // An Error here is reported as an invalid request, while one from the write below is
        // reported as a file system failure.
        text = session_info_text(session, options);
    } catch (const Error& e) {
        throw CommandFailure(error_type::kInvalidRequest, e.what());
    }
    if (output_type == "ESI_String") return {{"session_info", text}};
    try {
        write_file_atomically(output_path, text);
    } catch (const Error& e) {
        throw CommandFailure(error_type::kFileSystem, e.what());
    }
    return Json::object();
}

// The session's session_path_form picks the shape of the answer: "text" gives the path as a plain
// string, and any other value gives an object with the path and an empty "info".
Json session_path_answer(const Session& session) {
    const std::string path = session.file_path.string();
    if (session.session_path_form == "text") return {{"session_path", path}};
    return {{"session_path", {{"path", path}, {"info", Json::object()}}}};
}

void save(const Session& session) {
    try {
        save_session(session);
    } catch (const Error& e) {
        throw CommandFailure(error_type::kFileSystem, e.what());
    }
}

Session open_session(const Json& body) {
    const std::string path = RequestFields(body).required_text("session_path");
    if (path.empty()) throw CommandFailure(error_type::kInvalidRequest, "\"session_path\" must not be empty");
    try {
        return load_session(path);
    } catch (const Error& e) {
        throw CommandFailure(error_type::kFileSystem, std::string("Cannot open the session: ") + e.what());
    }
}

}  // namespace

// The generator is seeded once and then shared by all requests, so it may only be drawn from while
// mutex_ is held.
StandinCore::StandinCore(Session session) : session_(std::move(session)), random_(std::random_device{}()) {}

Reply StandinCore::handle(const RequestRecord& request) {
    try {
        return Reply{dispatch(request.command, request), {}};
    } catch (const CommandFailure& failure) {
        // CommandFailure must be caught before std::exception, from which it derives; otherwise
        // its type and warning flag would be lost and a refusal would read as an internal error.
        // Json::exception precedes std::exception for the same reason.
        return Reply{{}, error_document(failure)};
    } catch (const Json::exception& e) {
        return Reply{
            {},
            error_document(error_type::kInvalidRequest, std::string("Invalid request: ") + e.what(), false)};
    } catch (const std::exception& e) {
        return Reply{
            {}, error_document(error_type::kInternal, std::string("Internal error: ") + e.what(), false)};
    } catch (...) {
        return Reply{{}, error_document(error_type::kInternal, "Internal error", false)};
    }
}

// The copy is made under the lock, so the caller can read it at leisure while other threads go on
// changing the open session.
std::optional<Session> StandinCore::session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

// Formats 128 random bits as hex groups of 8-4-4-4-12 digits. That is 36 characters with the
// dashes, plus the terminator, which fits the 40-byte buffer. The caller must hold mutex_.
std::string StandinCore::fresh_session_id() {
    char id[40];
    // The first draw fills the first three groups (32 + 16 + 16 bits), the second the last two (16
    // + 48 bits), so no bit is used twice.
    const std::uint64_t a = random_(), b = random_();
    std::snprintf(
        id, sizeof id, "%08llx-%04llx-%04llx-%04llx-%012llx", static_cast<unsigned long long>(a >> 32),
        static_cast<unsigned long long>((a >> 16) & 0xffff), static_cast<unsigned long long>(a & 0xffff),
        static_cast<unsigned long long>(b >> 48), static_cast<unsigned long long>(b & 0xffffffffffffULL));
    return id;
}

std::string StandinCore::dispatch(int number, const RequestRecord& request) {
    const auto command = command_from_number(number);
    if (!command)
        throw CommandFailure(error_type::kUnknownCommand, "Unknown command number " + std::to_string(number));

    // Held until the command is finished, file reading and writing included, so commands run one
    // at a time and none sees a half-changed session.
    std::lock_guard lock(mutex_);
    const bool needs_registration =
        *command != Command::RegisterConnection && *command != Command::GetPTSLVersion;
    // Checked before the body is parsed, so a client with an unknown id is told to register even
    // when its body is malformed too.
    if (needs_registration && !registered_.contains(request.session_id))
        throw not_registered_failure(request.session_id);
    const Json body = parse_request_body(request.body);
    // RegisterConnection, GetPTSLVersion and OpenSession pass without an open session. Every
    // branch below that dereferences session_ relies on this check, so a new command that needs no
    // session must be added here.
    const bool works_without_session = !needs_registration || *command == Command::OpenSession;
    if (!works_without_session && !session_)
        throw CommandFailure(error_type::kNoSessionOpen, "No session is open");

    switch (*command) {
        case Command::RegisterConnection: {
            check_registration(body);
            const std::string id = fresh_session_id();
            // The id stays valid when the session is closed or another is opened, as those
            // branches touch only session_.
            registered_.insert(id);
            return dump({{"session_id", id}});
        }
        case Command::GetPTSLVersion:
            return dump({{"version", kServiceVersion}});
        case Command::ExportSessionInfoAsText:
            return dump(export_session_info(*session_, body));
        case Command::RenameTargetClip: {
            const RequestFields f(body);
            rename_clip(*session_, f.required_text("clip_name"), f.required_text("new_name"),
                        f.flag("rename_file", false));
            return dump(Json::object());
        }
        case Command::GetFileLocation:
            return dump(file_locations(*session_, body));
        case Command::GetClipList:
            return dump(clip_list(*session_, body));
        case Command::GetSessionName:
            return dump({{"session_name", session_->session_name}});
        case Command::GetSessionPath:
            return dump(session_path_answer(*session_));
        case Command::SaveSession:
            save(*session_);
            return dump(Json::object());
        case Command::CloseSession:
            // Saving comes before the reset: if it throws, the session stays open and its changes
            // are not lost.
            if (RequestFields(body).flag("save_on_close", false)) save(*session_);
            session_.reset();
            return dump(Json::object());
        case Command::OpenSession:
            // The assignment happens only after loading has succeeded, so a failed open leaves the
            // current session in place.
            session_ = open_session(body);
            return dump(Json::object());
    }
    // Each current Command returns from the switch; this is reached only if one is added to the
    // enum and the name table without a case here.
    throw CommandFailure(error_type::kUnknownCommand, "Unknown command number " + std::to_string(number));
}

}  // namespace velmor::standin
