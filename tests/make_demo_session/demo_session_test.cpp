// The generated demo session read back as the stand-in service and the program will read it:
// the session file, every file's format, lengths, bext TimeReference and content, and the
// behaviour of a second run over the same folder.
#include "make_demo_session/demo_session.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "common/error.h"
#include "temp_env.h"
#include "wav_probe.h"

namespace velmor::demo {
namespace {

using Json = nlohmann::ordered_json;
using test::wav_facts;

// Clip positions, lengths and fades in the session file are counted in samples at this rate, even
// for a clip whose audio file has another rate.
constexpr std::int64_t kRate = 48000;
// 172,800,000 samples. It is 64-bit because the TimeReference test multiplies it by a sample rate,
// which gives about 7.6e12 at 44.1 kHz.
constexpr std::int64_t kHourSamples = 3600 * kRate;  // 01:00:00:00

// Channel files of a clip, in the stand-in's channel order for each track format.
const std::map<std::string, std::vector<std::string>> kChannels = {
    {"Mono", {""}}, {"Stereo", {"L", "R"}}, {"5.1", {"L", "C", "R", "Ls", "Rs", "LFE"}}};

// Does not throw on bad input: a file that cannot be opened gives a null value, and invalid JSON
// gives a discarded one. Neither is an object, so callers check is_object() before going on.
Json read_json(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Json();
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

// QSaveFile replaces the old file at commit(), which also fails if an earlier write did, so the
// write itself needs no check.
void write_json(const QString& path, const Json& json) {
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(json.dump(2)));
    ASSERT_TRUE(file.commit());
}

// The caller must pass a non-zero count and a range that lies inside s; neither is checked here.
double rms(const std::vector<float>& s, std::size_t from, std::size_t count) {
    double sum = 0.0;
    for (std::size_t n = from; n < from + count; ++n) sum += static_cast<double>(s[n]) * s[n];
    return std::sqrt(sum / static_cast<double>(count));
}

// The floor keeps digital silence finite: 0.0 gives -240 dB instead of minus infinity. A level of
// 1.0 gives 0 dB and 0.1 gives -20 dB.
double db(double linear) { return 20.0 * std::log10(std::max(linear, 1e-12)); }

// One demo generated for the whole suite; the tests only read it.
class GeneratedDemo : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. An Error is stored rather than reported here,
    // so that SetUp can show its text in the tests that depend on the demo.
    static void SetUpTestSuite() {
        root_ = std::make_unique<QTemporaryDir>();
        try {
            result_ = make_demo_session(root_->filePath(QStringLiteral("demo")));
            session_ = read_json(result_.session_file);
        } catch (const Error& error) {
            failure_ = error.what();
        }
    }
    // Deletes the generated folder from disk. The other static members stay in memory, but the
    // paths they hold no longer lead anywhere.
    static void TearDownTestSuite() { root_.reset(); }

    // A fatal failure here makes GoogleTest skip the test body, so the bodies can index session_
    // without checking it again.
    void SetUp() override {
        ASSERT_EQ(failure_, "");
        ASSERT_TRUE(session_.is_object()) << "the session file does not parse";
    }

    // Resolves the listed path against the session file's folder, not the working directory. An
    // unknown id records a failure and gives an empty path, so the calling test carries on and its
    // next check fails too.
    static QString path_of(const std::string& file_id) {
        for (const Json& file : session_["files"])
            if (file["file_id"] == file_id)
                return QFileInfo(result_.session_file).dir().filePath(QString::fromStdString(file["path"]));
        ADD_FAILURE() << "no file " << file_id;
        return {};
    }

    // The pointers lead into session_ and stay valid as long as nothing modifies it. A clip placed
    // twice appears twice, once per placement.
    static std::vector<const Json*> clips() {
        std::vector<const Json*> out;
        for (const Json& track : session_["tracks"])
            for (const Json& clip : track["clips"]) out.push_back(&clip);
        return out;
    }

    // Returns the first placement when a name occurs more than once. The static null value gives
    // the failure path something to refer to after the function returns.
    static const Json& clip_named(const std::string& name) {
        for (const Json* clip : clips())
            if ((*clip)["name"] == name) return *clip;
        static const Json none;
        ADD_FAILURE() << "no clip " << name;
        return none;
    }

    static inline std::unique_ptr<QTemporaryDir> root_;
    static inline DemoSessionResult result_;
    static inline Json session_;
    static inline std::string failure_;
};

TEST_F(GeneratedDemo, HeaderAndTracksAreTheDemoScene) {
    EXPECT_EQ(QFileInfo(result_.session_file).fileName(), QStringLiteral("Velmor Demo.json"));
    EXPECT_EQ(session_["session_name"], "Velmor Demo");
    EXPECT_EQ(session_["start_timecode"], "01:00:00:00");
    EXPECT_EQ(session_["timecode_format"], "24 Frame");
    EXPECT_EQ(session_["sample_rate"], 48000);
    EXPECT_EQ(session_["bit_depth"], 24);

    struct TrackCase {
        std::string name;
        std::string format;
        bool selected;
    };
    // The order matters, since tracks are compared by index. Index 1 is Guide, the one unselected
    // track, which the last check of this test relies on.
    const std::vector<TrackCase> expected = {{"Dx", "Mono", true}, {"Guide", "Mono", false},
                                             {"FX", "Mono", true}, {"Music", "Stereo", true},
                                             {"Amb", "5.1", true}, {"MnE", "Stereo", true}};
    ASSERT_EQ(session_["tracks"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Json& track = session_["tracks"][i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(track["name"], expected[i].name);
        EXPECT_EQ(track["format"], expected[i].format);
        EXPECT_EQ(track["selected"], expected[i].selected);
        EXPECT_FALSE(track["clips"].empty());
    }
    EXPECT_EQ(session_["tracks"][1]["clips"].size(), 1u) << "the unselected track is meant to be small";
}

TEST_F(GeneratedDemo, EveryListedFileIsAMonoBroadcastWaveOfTheStatedKind) {
    std::set<std::string> ids;
    int at_44k1 = 0;
    int pcm_16 = 0;
    for (const Json& file : session_["files"]) {
        const std::string rel = file["path"];
        SCOPED_TRACE(rel);
        EXPECT_TRUE(ids.insert(file["file_id"].get<std::string>()).second) << "file id used twice";
        EXPECT_FALSE(QDir::isAbsolutePath(QString::fromStdString(rel)));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(rel.rfind("Audio Files/", 0), 0u);
        EXPECT_EQ(rel.find(".."), std::string::npos);

        const auto facts = wav_facts(path_of(file["file_id"]));
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->major_format, SF_FORMAT_WAV);
        EXPECT_EQ(facts->channels, 1);
        EXPECT_TRUE(facts->sample_rate == 48000 || facts->sample_rate == 44100) << facts->sample_rate;
        EXPECT_TRUE(facts->subtype == SF_FORMAT_PCM_24 || facts->subtype == SF_FORMAT_PCM_16)
            << facts->subtype;
        // Adds 1 when the comparison holds. The totals below must both be exactly 1; whether the
        // two odd formats fall on the same file is not checked.
        at_44k1 += facts->sample_rate == 44100;
        pcm_16 += facts->subtype == SF_FORMAT_PCM_16;
    }
    EXPECT_EQ(at_44k1, 1);
    EXPECT_EQ(pcm_16, 1);
    // The count includes the take that no clip uses, because it comes from the file list and not
    // from the tracks.
    EXPECT_EQ(result_.audio_files, static_cast<int>(session_["files"].size()));
}

// Ties three things together: the clip's span, the number and names of its channel files, and
// their length in time. For example, a 44.1 kHz file of 132,300 frames lasts 3 s and must fill a
// clip of 144,000 session samples.
TEST_F(GeneratedDemo, ClipsSpanTheirChannelFilesInTrackOrder) {
    for (const Json& track : session_["tracks"]) {
        // A format outside kChannels makes at() throw, which fails the test instead of silently
        // passing over the track.
        const std::vector<std::string>& channels = kChannels.at(track["format"]);
        std::int64_t previous_end = 0;
        for (const Json& clip : track["clips"]) {
            const std::string name = clip["name"];
            SCOPED_TRACE(track["name"].get<std::string>() + " / " + name);
            const std::int64_t start = clip["start"], end = clip["end"];
            const std::int64_t length = end - start;
            // Equality is allowed, so one clip may begin exactly where the previous one ends. The
            // JSON order must also be the timeline order.
            EXPECT_GE(start, previous_end) << "clips on one track overlap or are out of order";
            previous_end = end;
            EXPECT_GE(length, 2 * kRate);
            EXPECT_LE(length, 10 * kRate);
            // Neither fade may be negative, and together they may not exceed the clip, so a
            // fade-in ends no later than the fade-out begins.
            EXPECT_GE(clip["fade_in"].get<std::int64_t>(), 0);
            EXPECT_GE(clip["fade_out"].get<std::int64_t>(), 0);
            EXPECT_LE(clip["fade_in"].get<std::int64_t>() + clip["fade_out"].get<std::int64_t>(), length);

            // Fatal, because the loop below indexes the clip's files by channel: one for Mono, two
            // for Stereo, six for 5.1.
            ASSERT_EQ(clip["files"].size(), channels.size());
            std::optional<std::int64_t> frames;
            for (std::size_t c = 0; c < channels.size(); ++c) {
                const QString path = path_of(clip["files"][c]);
                // A mono clip named X has the file X.wav; a stereo one has X.L.wav and X.R.wav, in
                // that order.
                const std::string expected_name =
                    channels[c].empty() ? name + ".wav" : name + "." + channels[c] + ".wav";
                EXPECT_EQ(QFileInfo(path).fileName().toStdString(), expected_name);
                const auto facts = wav_facts(path);
                ASSERT_TRUE(facts);
                if (frames) {
                    EXPECT_EQ(facts->frames, *frames) << "channel files differ in length";
                }
                frames = facts->frames;
                // A file at another rate plays converted: its length is measured on the session clock.
                EXPECT_EQ(length,
                          std::llround(static_cast<double>(facts->frames) * kRate / facts->sample_rate));
            }
        }
    }
}

TEST_F(GeneratedDemo, BextTimeReferenceIsTheClipStartSinceMidnight) {
    // Where each file sits first on the timeline; the alternate take belongs to line 3's spot.
    std::map<std::string, std::int64_t> first_start;
    for (const Json* clip : clips())
        for (const Json& id : (*clip)["files"]) {
            const std::int64_t start = (*clip)["start"];
            // try_emplace leaves an existing entry alone, so a file used by two placements keeps
            // its first start until the min below lowers it. The result does not depend on the
            // order of tracks or clips.
            auto [it, inserted] = first_start.try_emplace(id.get<std::string>(), start);
            if (!inserted) it->second = std::min(it->second, start);
        }
    for (const Json& file : session_["files"]) {
        const std::string id = file["file_id"];
        const QString path = path_of(id);
        SCOPED_TRACE(file["path"].get<std::string>());
        // A file that no clip uses has no start of its own and takes that of Dx_Line_03.
        const std::int64_t start =
            first_start.count(id) ? first_start[id] : clip_named("Dx_Line_03")["start"].get<std::int64_t>();
        // The file's own rate drives the conversion below, and adding kRate / 2 before the integer
        // division rounds to the nearest sample. A 44.1 kHz file starting at 48,000 sits 3601 s
        // after midnight, which gives 158,804,100.
        const auto facts = wav_facts(path);
        ASSERT_TRUE(facts);
        // Samples since midnight at the file's own rate; at 48 kHz exactly start + 01:00:00:00.
        const auto expected =
            static_cast<std::uint64_t>(((kHourSamples + start) * facts->sample_rate + kRate / 2) / kRate);
        // The value is read in two ways, so a chunk that only one reader understands still fails.
        EXPECT_EQ(test::bext_time_reference(path), expected);
        EXPECT_EQ(test::libsndfile_time_reference(path), expected);
        if (facts->sample_rate == kRate) {
            // At the session rate the multiplication and division cancel and the rounding term
            // drops out, so this confirms the formula itself.
            EXPECT_EQ(expected, static_cast<std::uint64_t>(kHourSamples + start));
        }
    }
}

TEST_F(GeneratedDemo, HoldsTheCasesTheProgramMustHandle) {
    bool faded_in = false;
    bool faded_out = false;
    std::map<std::string, std::vector<const Json*>> by_name;
    std::set<std::string> used;
    for (const Json* clip : clips()) {
        faded_in |= (*clip)["fade_in"].get<std::int64_t>() > 0;
        faded_out |= (*clip)["fade_out"].get<std::int64_t>() > 0;
        // Grouped by name across all tracks, so the two placements of a clip need not be on the
        // same track.
        by_name[(*clip)["name"]].push_back(clip);
        for (const Json& id : (*clip)["files"]) used.insert(id);
    }
    EXPECT_TRUE(faded_in);
    EXPECT_TRUE(faded_out);

    const auto twice =
        std::find_if(by_name.begin(), by_name.end(), [](const auto& e) { return e.second.size() == 2; });
    ASSERT_NE(twice, by_name.end()) << "no clip is placed twice";
    // Both placements must refer to the same file ids in the same channel order, at different
    // starts: one recording reused, not a copy.
    EXPECT_EQ((*twice->second[0])["files"], (*twice->second[1])["files"]);
    EXPECT_NE((*twice->second[0])["start"], (*twice->second[1])["start"]);

    std::vector<std::string> off_timeline;
    for (const Json& file : session_["files"])
        if (!used.count(file["file_id"])) off_timeline.push_back(file["path"]);
    // Comparing the whole list means that a second unused file fails the test just as a missing
    // alternate take does.
    EXPECT_EQ(off_timeline, std::vector<std::string>{"Audio Files/Dx_Line_03_Alt.wav"});

    // The 44.1 kHz file is a dialogue line on a selected track, so an analysis meets it.
    EXPECT_EQ(wav_facts(path_of(clip_named("Dx_Line_05")["files"][0]))->sample_rate, 44100);
}

TEST_F(GeneratedDemo, SpeechIsSpokenAndEveryOtherFileHasSound) {
    for (const Json& file : session_["files"]) {
        const std::string rel = file["path"];
        SCOPED_TRACE(rel);
        const auto facts = wav_facts(path_of(file["file_id"]));
        ASSERT_TRUE(facts);
        const std::vector<float> s = test::first_channel(path_of(file["file_id"]));
        ASSERT_FALSE(s.empty());
        // The file name decides which limits apply, so a new dialogue or guide file needs one of
        // these name parts to be measured as speech.
        const bool speech = rel.find("Dx_") != std::string::npos || rel.find("Guide_") != std::string::npos;
        if (!speech) {
            // -45 dB is an RMS of about 0.0056 of full scale, enough to rule out a silent or
            // nearly silent file.
            EXPECT_GT(db(rms(s, 0, s.size())), -45.0);
            continue;
        }
        // Words and pauses: 100 ms windows range from speech level down to room tone.
        const std::size_t window = static_cast<std::size_t>(facts->sample_rate / 10);
        // The starting values are the opposite extremes, so the first window replaces both as long
        // as it is neither silent nor at full-scale RMS.
        double loudest = 0.0;
        double quietest = 1.0;
        // Takes whole windows only, 4800 samples at 48 kHz or 4410 at 44.1 kHz. A shorter tail is
        // left out, which keeps rms inside the data.
        for (std::size_t from = 0; from + window <= s.size(); from += window) {
            loudest = std::max(loudest, rms(s, from, window));
            quietest = std::min(quietest, rms(s, from, window));
        }
        EXPECT_GT(db(rms(s, 0, s.size())), -35.0);
        EXPECT_GT(db(loudest), -25.0);
        // 30 dB is an amplitude ratio of about 32. A steady tone or noise would pass the level
        // checks above but fail here.
        EXPECT_GT(db(loudest) - db(quietest), 30.0);
    }
}

TEST_F(GeneratedDemo, StaysSmall) {
    std::int64_t bytes = 0;
    for (const Json& file : session_["files"]) bytes += QFileInfo(path_of(file["file_id"])).size();
    bytes += QFileInfo(result_.session_file).size();
    // The reported size covers the audio files and the session file; the marker is not counted.
    EXPECT_EQ(result_.bytes, bytes);
    EXPECT_LT(bytes, 30'000'000);
}

TEST(MakeDemoSession, SecondRunReplacesTheEarlierDemoWithTheSameBytes) {
    QTemporaryDir root;
    const QString out_dir = root.filePath(QStringLiteral("demo"));
    const DemoSessionResult first = make_demo_session(out_dir);
    // Taken before the folder is disturbed, this is the state that the second run has to restore.
    const auto before = test::digest_tree(out_dir);

    // Meanwhile the stand-in renamed a clip's file and saved the session, and a file was edited.
    Json session = read_json(first.session_file);
    ASSERT_TRUE(session.is_object());
    const QDir dir(out_dir);
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("Audio Files/Dx_Line_01.wav")),
                              dir.filePath(QStringLiteral("Audio Files/Scene12_Line01.wav"))));
    // Entry 0 is expected to be Dx_Line_01, the file just renamed on disk, so the generator has to
    // list that file first.
    session["files"][0]["path"] = "Audio Files/Scene12_Line01.wav";
    write_json(first.session_file, session);
    QFile edited(dir.filePath(QStringLiteral("Audio Files/Wind_Gust.wav")));
    // Appending changes the content and size but not the name, so the second run must rewrite the
    // file rather than keep it because it exists.
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write("trailing bytes");
    edited.close();

    // The renamed file is known through the edited session file. If the run cleared only the
    // original names, Scene12_Line01.wav would remain and the digests would differ.
    const DemoSessionResult second = make_demo_session(out_dir);
    EXPECT_EQ(second.session_file, first.session_file);
    EXPECT_EQ(test::digest_tree(out_dir), before) << "the second run did not restore the same files";
}

TEST(MakeDemoSession, RunsInDifferentFoldersWriteIdenticalFiles) {
    QTemporaryDir root;
    make_demo_session(root.filePath(QStringLiteral("a")));
    make_demo_session(root.filePath(QStringLiteral("b")));
    // The two output paths differ, so equal digests also mean that no file's content depends on
    // where the demo was written.
    const auto a = test::digest_tree(root.filePath(QStringLiteral("a")));
    EXPECT_EQ(a.size(), 21);  // 19 audio files, the session file and the marker
    EXPECT_EQ(a, test::digest_tree(root.filePath(QStringLiteral("b"))));
}

TEST(MakeDemoSession, RefusesAUserFolderWithoutTouchingIt) {
    QTemporaryDir root;
    QFile notes(root.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("my notes");
    notes.close();
    const auto before = test::digest_tree(root.path());

    // The root itself is the output folder here, and notes.txt makes it a folder that holds no
    // earlier demo.
    EXPECT_THROW(make_demo_session(root.path()), Error);
    EXPECT_EQ(test::digest_tree(root.path()), before);
    // The refusal has to come before the run creates its audio folder.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("Audio Files"))));
}

TEST(MakeDemoSession, MissingSpeechToolLeavesTheEarlierDemoAsItWas) {
    QTemporaryDir root;
    const QString out_dir = root.filePath(QStringLiteral("demo"));
    // Runs while PATH is still intact, because this first demo needs the speech tool that the next
    // step hides.
    make_demo_session(out_dir);
    const auto before = test::digest_tree(out_dir);

    QTemporaryDir empty_bin;
    // PATH now holds one empty folder, so a search for any program by name fails. The variable has
    // to outlive the call below.
    const test::ScopedEnv path("PATH", empty_bin.path().toUtf8());
    try {
        make_demo_session(out_dir);
        FAIL() << "the run succeeded without espeak-ng";
    } catch (const Error& error) {
        EXPECT_EQ(
            std::string(error.what()),
            "espeak-ng was not found on the PATH; the dialogue clips need it (install the Debian package "
            "espeak-ng).");
    }
    // The tool must be looked up before the earlier demo is cleared; in the other order, the
    // failed run would already have deleted files.
    EXPECT_EQ(test::digest_tree(out_dir), before);
}

}  // namespace
}  // namespace velmor::demo
