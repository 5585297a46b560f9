// Helpers for the rename tests: preview rows written in one line each, undo entries as one short
// text, and a Pro Tools stand-in that answers each rename from a table.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "velmor/naming/rename_batch.h"

namespace velmor::test {

struct RowSpec {
    std::string name;      // as the preview lists it
    std::string raw_name;  // as Pro Tools addresses it; empty: the record has none
    std::string new_name;
    bool skipped = false;
};

inline TrackRows track_rows(std::string track, std::initializer_list<RowSpec> specs) {
    TrackRows rows{std::move(track), {}};
    for (const RowSpec& spec : specs) {
        RenameRow row;
        row.clip = {spec.name, spec.raw_name, 0, 0};
        row.new_name = spec.new_name;
        row.skipped = spec.skipped;
        rows.rows.push_back(std::move(row));
    }
    return rows;
}

// "Dx:a>A1,b>B1|Fx:d>D1"; "" for no entries.
inline std::string summary(const UndoEntries& undo) {
    std::string text;
    for (const TrackUndo& track : undo) {
        if (!text.empty()) text += '|';
        text += track.track + ':';
        for (std::size_t i = 0; i < track.entries.size(); ++i) {
            if (i > 0) text += ',';
            text += track.entries[i].raw_name + '>' + track.entries[i].new_name;
        }
    }
    return text;
}

// How the stand-in answers one rename.
enum class Answer {
    Ok,       // renamed
    Warning,  // refused with a warning, as next to a fade
    Error,    // a PTSL error
    Lost,     // Pro Tools went away
};

inline const char* const PTSL_ERROR_TEXT =
    "PTSL Error: {\"errors\":[{\"command_error_type\":\"PT_UnknownError\"}]}";
inline const char* const LOST_TEXT =
    "UNAVAILABLE: failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:31416: "
    "Failed to connect to remote host: Connection refused";

// Answers the n-th rename with answers[n] (Ok past the table's end) and records what was sent.
// The session questions of a batch are answered apart, from `open_session` (or with
// `session_answer` when set), and counted in `session_questions`.
struct ScriptedProTools {
    explicit ScriptedProTools(std::vector<Answer> answers = {}) : answers(std::move(answers)) {}

    std::vector<Answer> answers;
    std::vector<std::string> commands;
    std::vector<Json> bodies;
    BatchSession open_session{"Film", "/Volumes/Work/Film/Film.ptx"};
    std::optional<Answer> session_answer;
    std::size_t session_questions = 0;

    // "clip_name>new_name" of every command sent, in order.
    std::vector<std::string> renames() const {
        std::vector<std::string> out;
        for (const Json& body : bodies)
            out.push_back(body.at("clip_name").get<std::string>() + '>' +
                          body.at("new_name").get<std::string>());
        return out;
    }

    SendCommand send() {
        return [this](std::string_view command, const Json& body) -> Json {
            if (command == SESSION_NAME_COMMAND || command == SESSION_PATH_COMMAND) {
                ++session_questions;
                if (session_answer) answer(*session_answer);
                if (command == SESSION_NAME_COMMAND) return Json{{"session_name", open_session.name}};
                return Json{{"session_path", {{"path", open_session.path}, {"info", Json::object()}}}};
            }
            const std::size_t n = commands.size();
            commands.emplace_back(command);
            bodies.push_back(body);
            return answer(n < answers.size() ? answers[n] : Answer::Ok);
        };
    }

    static Json answer(Answer kind) {
        switch (kind) {
            case Answer::Ok:
                return Json::object();
            case Answer::Warning:
                return Json{{"_ptsl_warnings", Json::array({"PT_ClipAdjacentToFade"})}};
            case Answer::Error:
                throw Error(PTSL_ERROR_TEXT);
            case Answer::Lost:
                throw Error(LOST_TEXT);
        }
        return Json::object();
    }
};

}  // namespace velmor::test
