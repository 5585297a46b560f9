// Channel orders and the session file form of the demo session.
#include "make_demo_session/session_model.h"

#include "common/error.h"

namespace velmor::demo {

// Maps a track format to its ordered channel names, and turns the in-memory session into ordered
// JSON. The two functions meet only through the data: a clip's file ids are copied as given, so
// whoever fills a DemoClip must supply one id per name returned here, in the same order. Mono
// yields a list holding one null string, not an empty list, so a loop over the channels still runs
// once.
QStringList channel_names(const QString& format) {
    if (format == QLatin1String("Mono")) return {QString()};
    if (format == QLatin1String("Stereo")) return {QStringLiteral("L"), QStringLiteral("R")};
    if (format == QLatin1String("5.1"))
        return {QStringLiteral("L"),  QStringLiteral("C"),  QStringLiteral("R"),
                QStringLiteral("Ls"), QStringLiteral("Rs"), QStringLiteral("LFE")};
    throw Error("The demo session has no channel order for the track format \"" + format.toStdString() +
                "\".");
}

nlohmann::ordered_json session_to_json(const DemoSession& session) {
    using Json = nlohmann::ordered_json;
    // Json::array() makes an empty list come out as [] where a default-constructed value would be
    // null.
    Json files = Json::array();
    for (const DemoFile& file : session.files)
        files.push_back({{"file_id", file.file_id.toStdString()}, {"path", file.path.toStdString()}});

    Json tracks = Json::array();
    for (const DemoTrack& track : session.tracks) {
        Json clips = Json::array();
        for (const DemoClip& clip : track.clips) {
            Json ids = Json::array();
            for (const QString& id : clip.file_ids) ids.push_back(id.toStdString());
            // A braced list whose entries are all pairs starting with a string becomes a JSON
            // object, here one per clip.
            clips.push_back({{"name", clip.name.toStdString()},
                             {"start", clip.start},
                             {"end", clip.end},
                             {"fade_in", clip.fade_in},
                             {"fade_out", clip.fade_out},
                             {"files", std::move(ids)}});
        }
        tracks.push_back({{"name", track.name.toStdString()},
                          {"format", track.format.toStdString()},
                          {"selected", track.selected},
                          {"comments", track.comments.toStdString()},
                          {"user_delay", 0},
                          {"clips", std::move(clips)}});
    }

    // ordered_json keeps insertion order, so moving an entry here moves it in the file. Samples,
    // bit counts, time references and descriptions of the files are not part of this form.
    return Json{{"session_name", session.session_name.toStdString()},
                {"sample_rate", session.sample_rate},
                {"bit_depth", session.bit_depth},
                {"timecode_format", session.timecode_format.toStdString()},
                {"start_timecode", session.start_timecode.toStdString()},
                {"line_endings", "LF"},
                {"session_path_form", "object"},
                {"files", std::move(files)},
                {"tracks", std::move(tracks)}};
}

}  // namespace velmor::demo
