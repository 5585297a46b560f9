// The output-folder guard on hand-made folders: what counts as an earlier demo, what is refused,
// and that clearing an earlier demo deletes its files and nothing else.
#include "make_demo_session/demo_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <ostream>
#include <vector>

#include "common/error.h"

namespace velmor::demo {
namespace {

// Marker as an earlier run leaves it: the session file has its own key, and the audio files are
// listed relative to the output folder. The marker does not list itself. The two raw literals join
// into one JSON object, so neither half parses alone.
constexpr char kMarker[] = R"({"written_by": "make-demo-session", "session_file": "Velmor Demo.json",)"
                           R"( "files": ["Audio Files/A.wav", "Audio Files/B.L.wav"]})";
// Names the same two files as the marker, so marker and session agree here; kRenamedSession is the
// variant where they disagree about f1.
constexpr char kSession[] =
    R"({"files": [{"file_id": "f1", "path": "Audio Files/A.wav"}, {"file_id": "f2", "path": "Audio Files/B.L.wav"}],)"
    R"( "tracks": []})";
// After a rename in the stand-in: f1's file has a new name, and its path is absolute.
constexpr char kRenamedSession[] =
    R"({"files": [{"file_id": "f1", "path": "{DIR}/Audio Files/A_renamed.wav"},)"
    R"( {"file_id": "f2", "path": "Audio Files/B.L.wav"}], "tracks": []})";

struct Entry {
    const char* path;  // relative to the output folder; a trailing "/" makes a folder
    // A "{DIR}" inside the text becomes the output folder's path when the file is written; for a
    // folder entry the text is ignored.
    const char* text;
};

// Has to stay above kCases: both are built at startup in order of definition, and kCases copies
// this list, directly and through earlier_demo_plus.
const std::vector<Entry> kEarlierDemo = {{".velmor-demo", kMarker},
                                         {"Velmor Demo.json", kSession},
                                         {"Audio Files/A.wav", "a"},
                                         {"Audio Files/B.L.wav", "b"}};

std::vector<Entry> earlier_demo_plus(std::vector<Entry> extra) {
    std::vector<Entry> entries = kEarlierDemo;
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* refusal;  // text the refusal must contain; nullptr when accepted
    // The marker is left out even though it belongs to the demo, because clearing is expected to
    // leave it in place. Files that the marker names but the disk lacks are left out too, which is
    // why MarkerOnly expects an empty list.
    QStringList earlier;  // accepted: the earlier demo's files, sorted
};

const Case kCases[] = {
    {"EmptyFolder", {}, nullptr, {}},
    {"UserFolder", {{"notes.txt", "mine"}}, "holds no earlier demo session", {}},
    {"EarlierDemo", kEarlierDemo, nullptr, {"Audio Files/A.wav", "Audio Files/B.L.wav", "Velmor Demo.json"}},
    {"UserFileAmongDemoFiles",
     earlier_demo_plus({{"Audio Files/Mine.wav", "mine"}}),
     "\"Audio Files/Mine.wav\", which is not part of the earlier demo",
     {}},
    {"UserFolderBesideDemo", earlier_demo_plus({{"Bounces/", ""}}), "\"Bounces\"", {}},
    {"UnreadableMarker",
     {{".velmor-demo", "not json"}, {"Audio Files/A.wav", "a"}},
     "holds no earlier demo",
     {}},
    {"RenamedClipFile",
     {{".velmor-demo", kMarker},
      {"Velmor Demo.json", kRenamedSession},
      {"Audio Files/A_renamed.wav", "a"},
      {"Audio Files/B.L.wav", "b"}},
     nullptr,
     {"Audio Files/A_renamed.wav", "Audio Files/B.L.wav", "Velmor Demo.json"}},
    {"FinderLeftoversStay",
     earlier_demo_plus({{".DS_Store", "finder"}, {"Audio Files/.DS_Store", "finder"}}),
     nullptr,
     {"Audio Files/A.wav", "Audio Files/B.L.wav", "Velmor Demo.json"}},
    // A run stopped right after writing its marker.
    {"MarkerOnly", {{".velmor-demo", kMarker}}, nullptr, {}},
    // A marker can name a file outside the folder; that file is never the demo's to delete.
    {"MarkerNamesOutsideFile",
     {{".velmor-demo", R"({"session_file": "../outside.txt", "files": ["../outside.txt", "/etc/hostname"]})"},
      {"../outside.txt", "not ours"}},
     nullptr,
     {}},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The output folder is a child of the temporary root, not the root itself. An entry such as
// "../outside.txt" therefore still lands inside root_ and goes away with it.
class DemoFolderGuard : public ::testing::TestWithParam<Case> {
protected:
    QString out_dir() const { return root_.filePath(QStringLiteral("demo")); }

    // Returns void because the ASSERT_ macros leave the function they stand in with a plain
    // return.
    void make(const Entry& entry) {
        const QString path = QDir(out_dir()).filePath(QString::fromUtf8(entry.path));
        if (path.endsWith(QLatin1Char('/'))) {
            ASSERT_TRUE(QDir().mkpath(path));
            return;
        }
        // Creates the parents first, since opening a file for writing does not: "Audio
        // Files/A.wav" needs "Audio Files" to exist.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The replacement works on a copy, so the shared literal stays intact. The bytes are
        // flushed when file goes out of scope, before the guard looks at the folder.
        file.write(QByteArray(entry.text).replace("{DIR}", out_dir().toUtf8()));
    }

    bool exists(const Entry& entry) const {
        return QFileInfo::exists(QDir(out_dir()).filePath(QString::fromUtf8(entry.path)));
    }

    QTemporaryDir root_;
};

// Builds the folder from the case's entries, then takes one of two paths. A refusal must explain
// itself and change nothing; an acceptance must report the expected files, and remove_earlier_demo
// must then delete exactly those.
TEST_P(DemoFolderGuard, AcceptsOnlyEarlierDemosAndClearsOnlyTheirFiles) {
    const Case& c = GetParam();
    // Needed for EmptyFolder, which has no entries that would create the folder as a side effect.
    ASSERT_TRUE(QDir().mkpath(out_dir()));
    for (const Entry& entry : c.entries) make(entry);

    if (c.refusal != nullptr) {
        try {
            inspect_demo_folder(out_dir());
            FAIL() << "the folder was accepted";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
            // The message has to name the folder as well as the reason.
            EXPECT_NE(std::string(error.what()).find(out_dir().toStdString()), std::string::npos)
                << error.what();
        }
        for (const Entry& entry : c.entries) EXPECT_TRUE(exists(entry)) << entry.path;
        return;
    }

    const DemoFolder folder = inspect_demo_folder(out_dir());
    QStringList earlier = folder.earlier_files;
    // Sorted before comparing, so the order in which inspect_demo_folder reports files is not part
    // of the contract.
    earlier.sort();
    EXPECT_EQ(earlier, c.earlier);
    EXPECT_EQ(folder.path, QFileInfo(out_dir()).absoluteFilePath());

    remove_earlier_demo(folder);
    for (const Entry& entry : c.entries) {
        // In RenamedClipFile, "Audio Files/A_renamed.wav" is in the expected list and must be
        // gone, while ".velmor-demo" is not and must remain. The same test keeps the .DS_Store
        // files and "../outside.txt" in place.
        const bool demo_file = c.earlier.contains(QString::fromUtf8(entry.path));
        EXPECT_EQ(exists(entry), !demo_file) << entry.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoFolderGuard, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest builds the test's name from this, so case names must be
                             // unique and use only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(DemoFolderGuardPlaces, MissingFolderIsAcceptedAndNotCreated) {
    QTemporaryDir root;
    // Two levels are missing, so neither the folder nor its parent exists when the guard looks.
    const QString out_dir = root.filePath(QStringLiteral("new/deeper"));
    const DemoFolder folder = inspect_demo_folder(out_dir);
    EXPECT_TRUE(folder.earlier_files.isEmpty());
    EXPECT_EQ(folder.path, out_dir);
    EXPECT_FALSE(QFileInfo::exists(out_dir));
}

TEST(DemoFolderGuardPlaces, FileInPlaceOfFolderIsRefused) {
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("demo"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        inspect_demo_folder(path);
        FAIL() << "a file was accepted as the output folder";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "\"" + path.toStdString() + "\" is a file, not a folder.");
    }
}

TEST(DemoFolderGuardPlaces, WrittenMarkerMakesTheFolderAnEarlierDemo) {
    QTemporaryDir root;
    const QString out_dir = root.filePath(QStringLiteral("demo"));
    ASSERT_TRUE(QDir().mkpath(out_dir + QStringLiteral("/Audio Files")));
    // The marker is written before the audio file exists, as in a run that records its files first
    // and creates them afterwards.
    write_demo_marker(out_dir, QStringLiteral("Velmor Demo.json"), {QStringLiteral("Audio Files/A.wav")});
    QFile file(out_dir + QStringLiteral("/Audio Files/A.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The session file is named in the marker but was not created, so it must not be reported; the
    // audio file alone comes back.
    EXPECT_EQ(inspect_demo_folder(out_dir).earlier_files, QStringList{QStringLiteral("Audio Files/A.wav")});
}

}  // namespace
}  // namespace velmor::demo
