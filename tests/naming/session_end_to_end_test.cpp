// End to end over the wire: the demo session served by the stand-in Pro Tools service is
// exported as session text for its selected tracks, parsed, named and resolved to its files on
// disk. Expectations come from the session file itself, so they hold whatever the demo contains;
// multichannel clips must resolve to every one of their channel files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>

#include "make_demo_session/demo_session.h"
#include "ptsl_client/media_resolution.h"
#include "session_text_fixtures.h"
#include "standin_server.h"
#include "velmor/naming/edl_export.h"
#include "velmor/naming/edl_header.h"
#include "velmor/naming/edl_parser.h"
#include "velmor/naming/naming_model.h"
#include "common/text.h"

namespace velmor {
namespace {

// Takes one demo session through export, parsing, naming and media lookup, once for each of three
// text forms. SetUp writes the variant's line endings and timecode format into the session file,
// serves that file and connects a client. The test then builds its expectations from the same Json
// the server was given, so both sides describe one session. The file has to be rewritten before
// the server starts, and the client is destroyed before the server stops.
struct Variant {
    const char* name;
    const char* line_endings;
    const char* timecode_format;
    double fps;
};

class SessionEndToEnd : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        ASSERT_TRUE(demo_dir_.isValid() && export_dir_.isValid());
        const QString session_file = demo::make_demo_session(demo_dir_.path()).session_file;
        // The same session in the workstation's other text forms.
        std::ifstream in(session_file.toStdString());
        session_ = Json::parse(in);
        session_["line_endings"] = GetParam().line_endings;
        session_["timecode_format"] = GetParam().timecode_format;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the server is given its path.
        std::ofstream(session_file.toStdString()) << session_.dump(2);

        // Port 0 lets the system choose a free port, so the client has to take the address from
        // the running server.
        server_.start(session_file.toStdString(), "127.0.0.1:0");
        client_ = std::make_unique<PTSLClient>(server_.address());
        client_->connect();
    }
    void TearDown() override {
        client_.reset();
        server_.stop();
    }

    // File paths in the session are relative to the demo folder; a path that is already absolute
    // comes back unchanged.
    std::string absolute(const std::string& relative) const {
        return QDir(demo_dir_.path()).absoluteFilePath(QString::fromStdString(relative)).toStdString();
    }

    QTemporaryDir demo_dir_;
    QTemporaryDir export_dir_;
    Json session_;
    standin::StandinServer server_;
    std::unique_ptr<PTSLClient> client_;
};

TEST_P(SessionEndToEnd, ExportParseNameResolve) {
    const std::string text_path = export_dir_.filePath(SESSION_INFO_FILE_NAME).toStdString();
    export_track_edl(*client_, text_path);
    const ClipData clip_data = parse_edl(text_path);

    // The selected tracks, in session order, each clip with its whole extent (fades included).
    ClipData want;
    std::map<std::string, std::string> path_of_id;
    for (const Json& file : session_["files"])
        path_of_id[file["file_id"].get<std::string>()] = absolute(file["path"].get<std::string>());
    // Keyed by clip name, so placements of one clip on several tracks merge, and the set drops
    // repeated files.
    std::map<std::string, std::set<std::string>> files_of_clip;
    // Filled before the selection check below, so files used only on unselected tracks count as
    // well.
    std::set<std::string> timeline_files;
    for (const Json& track : session_["tracks"]) {
        for (const Json& clip : track["clips"])
            for (const Json& id : clip["files"]) {
                files_of_clip[clip["name"].get<std::string>()].insert(path_of_id.at(id.get<std::string>()));
                timeline_files.insert(id.get<std::string>());
            }
        // A track without a "selected" key counts as selected.
        if (!track.value("selected", true)) continue;
        TrackClips expected{track["name"].get<std::string>(), {}};
        for (const Json& clip : track["clips"]) {
            const std::string name = clip["name"].get<std::string>();
            // Name and raw name are expected to be the same text.
            expected.clips.push_back(
                {name, name, clip["start"].get<std::int64_t>(), clip["end"].get<std::int64_t>()});
        }
        want.push_back(expected);
    }
    // With nothing selected, an empty parse would compare equal and the loops below would check
    // nothing.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(clip_data, want);

    const SessionHeader header = _parse_edl_header(text_path);
    EXPECT_EQ(header.sample_rate, session_["sample_rate"].get<std::int64_t>());
    // This is an exact comparison of doubles, so 23.976 has to arrive as 24000/1001 and not as the
    // rounded decimal.
    EXPECT_EQ(header.fps, GetParam().fps);
    EXPECT_EQ(header.start_tc, session_["start_timecode"].get<std::string>());

    // Names: the track's own name, and no language on the music-and-effects stem.
    NamingInputs inputs;
    // A fixed day gives the constant prefix 260301, whatever day the test runs.
    inputs.today = [] { return QDate(2026, 3, 1); };
    for (const TrackClips& track : clip_data) {
        const bool mne = text::ascii_lower(track.track).find("mne") != std::string::npos;
        for (size_t i = 0; i < track.clips.size(); ++i) {
            // The text stays at 24fps in all three variants because inputs is not filled from the
            // parsed header. It holds no clip number either, so each clip of a track expects the
            // same name.
            const std::string want_name = "260301_Project_V1_LP_Theatrical_" + track.track +
                                          (mne ? "" : "_OV_EN") + "_24fps_24bit_48khz";
            EXPECT_EQ(build_clip_name(inputs, track.track, static_cast<std::int64_t>(i) + 1,
                                      static_cast<std::int64_t>(track.clips.size())),
                      want_name);
        }
    }

    // Resolution: every clip to all of its channel files, sorted; clips placed twice once.
    const auto t0 = std::chrono::steady_clock::now();
    const SessionMedia media = _enumerate_session_media(*client_, SORT_SCAN_TIMEOUT_S);
    const auto [resolved, stats] = _build_resolved_map(clip_data, media, t0);
    // Distinct names in order of first appearance: clips A, B, A give A, B. The resolved list must
    // have this same order.
    std::vector<std::string> display_names;
    std::int64_t clip_count = 0;
    for (const TrackClips& track : clip_data) {
        clip_count += static_cast<std::int64_t>(track.clips.size());
        for (const ClipRecord& clip : track.clips)
            if (std::find(display_names.begin(), display_names.end(), clip.name) == display_names.end())
                display_names.push_back(clip.name);
    }
    // Fatal on a mismatch, because the loop indexes display_names by positions in resolved.
    ASSERT_EQ(resolved.size(), display_names.size());
    bool saw_multichannel = false;
    for (size_t i = 0; i < resolved.size(); ++i) {
        SCOPED_TRACE(display_names[i]);
        EXPECT_EQ(resolved[i].display_name, display_names[i]);
        const std::set<std::string>& group = files_of_clip.at(display_names[i]);
        const PathList files(group.begin(), group.end());  // std::set<std::string>: code-point order
        EXPECT_EQ(resolved[i].files, files);
        saw_multichannel |= files.size() > 1;
    }
    // Fails if the demo has no multichannel clip among the selected tracks, since that case would
    // then go untested.
    EXPECT_TRUE(saw_multichannel);
    EXPECT_EQ(stats.files, static_cast<std::int64_t>(timeline_files.size()));
    // Counts placements, while matched counts distinct names: A, B, A makes 3 clips and 2 matched.
    EXPECT_EQ(stats.clips, clip_count);
    EXPECT_EQ(stats.matched, static_cast<std::int64_t>(resolved.size()));
}

// The variant's name becomes part of the test name, which allows no dots; hence 23976 for 23.976.
INSTANTIATE_TEST_SUITE_P(TextForms, SessionEndToEnd,
                         ::testing::Values(Variant{"LF_24", "LF", "24 Frame", 24.0},
                                           Variant{"CRLF_23976", "CRLF", "23.976 Frame", 24000.0 / 1001.0},
                                           Variant{"CRLF_2997DF", "CRLF", "29.97 Drop Frame",
                                                   30000.0 / 1001.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmor
