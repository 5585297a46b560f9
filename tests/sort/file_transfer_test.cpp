// The transfer loop on a real file system: what lands where for copies and moves, the conflict
// rule, files already in place, a move that must not replace its own earlier file, unsafe folders,
// injected failures at every step (nothing lost, nothing partial), the free-space check, the
// manifest, names a case-insensitive volume takes for one, and sources that are symbolic links.
#include "velmor/sort/file_transfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>

#include "diagnostics_log/diagnostics_log.h"
#include "faulty_file_operations.h"
#include "file_bytes.h"
#include "folding_file_operations.h"
#include "temp_env.h"

using namespace velmor;
using velmor::test::FaultyFileOperations;
using Op = FaultyFileOperations::Op;
using Outcome = TransferRecord::Outcome;

namespace {

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("src/a");
        QDir(dir_.path()).mkpath("src/b");
        QDir(dir_.path()).mkpath("dest");
    }

    std::string path(const QString& relative) const { return (dir_.path() + "/" + relative).toStdString(); }
    QByteArray bytes(const QString& relative) const { return test::read_bytes(dir_.path() + "/" + relative); }
    bool exists(const QString& relative) const { return QFileInfo::exists(dir_.path() + "/" + relative); }
    std::string make(const QString& relative, const QByteArray& content) {
        QDir().mkpath(QFileInfo(dir_.path() + "/" + relative).path());
        test::write_bytes(dir_.path() + "/" + relative, content);
        return path(relative);
    }
    std::string root() const { return path("dest"); }

    TransferReport run(const SortPlan& plan, bool copy, ConflictRule rule = ConflictRule::Overwrite,
                       FileOperations* ops = nullptr) {
        SystemFileOperations system;
        return transfer_files(flatten_plan(plan, root()), root(), copy, rule, ops ? *ops : system);
    }

    // Files below dest whose names mark a copy that never finished.
    QStringList leftovers() const {
        QStringList found;
        QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (QFileInfo(p).fileName().startsWith(".velmor-partial-")) found << p;
        }
        return found;
    }

    test::TempSupportDir support_;  // the log lines go to a throw-away log
    QTemporaryDir dir_;
};

SortPlan plan_of(std::initializer_list<std::pair<std::string, std::vector<std::string>>> folders) {
    SortPlan plan;
    for (const auto& [subpath, files] : folders)
        for (const std::string& f : files) plan.folder(subpath).push_back(f);
    return plan;
}

std::uint64_t xxh3(const QByteArray& b) { return XXH3_64bits(b.constData(), std::size_t(b.size())); }

std::vector<Outcome> outcomes(const TransferReport& r) {
    std::vector<Outcome> o;
    for (const TransferRecord& rec : r.records) o.push_back(rec.outcome);
    return o;
}

}  // namespace

TEST_F(TransferTest, CopyLandsContentsModeAndTimes) {
    const std::string a = make("src/a/one.wav", "first file");
    const std::string b = make("src/b/two.wav", QByteArray(3 * 1024 * 1024 + 17, 'x'));
    ::chmod(a.c_str(), 0640);
    const struct timespec times[2] = {{1'600'000'000, 0}, {1'500'000'000, 250'000'000}};
    ::utimensat(AT_FDCWD, a.c_str(), times, 0);

    const TransferReport report = run(plan_of({{".", {a}}, {"Dx/EN", {b}}}), true);

    EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join("\n").toStdString();
    EXPECT_TRUE(report.skipped.isEmpty());
    EXPECT_EQ(bytes("dest/one.wav"), "first file");
    EXPECT_EQ(bytes("dest/Dx/EN/two.wav"), bytes("src/b/two.wav"));
    EXPECT_TRUE(exists("src/a/one.wav") && exists("src/b/two.wav"));  // a copy leaves the sources
    struct stat st {};
    ASSERT_EQ(::stat(path("dest/one.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'500'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 250'000'000);
    ASSERT_EQ(report.records.size(), 2u);
    EXPECT_EQ(outcomes(report), (std::vector{Outcome::Copied, Outcome::Copied}));
    EXPECT_EQ(report.records[1].destination, path("dest/Dx/EN/two.wav"));
    EXPECT_EQ(report.records[1].size, 3u * 1024 * 1024 + 17);
    EXPECT_EQ(report.records[1].checksum, xxh3(bytes("src/b/two.wav")));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(TransferTest, SameVolumeMoveRenames) {
    const std::string a = make("src/a/one.wav", "one");
    struct stat before {};
    ::stat(a.c_str(), &before);
    const TransferReport report = run(plan_of({{"Music", {a}}}), false);
    EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join("\n").toStdString();
    EXPECT_FALSE(exists("src/a/one.wav"));
    struct stat after {};
    ASSERT_EQ(::stat(path("dest/Music/one.wav").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, renamed, not copied
    EXPECT_EQ(report.records[0].outcome, Outcome::Moved);
}

// Same names, the same file under two folders, and files already where they are planned to go.
TEST_F(TransferTest, PlanShapesAndConflicts) {
    struct Case {
        const char* name;
        bool copy;
        ConflictRule rule;
        bool separate_volumes;
        std::vector<Outcome> expected;
        QByteArray dest_x;       // contents of dest/X/take.wav afterwards ("" = absent)
        QByteArray dest_y;       // contents of dest/Y/take.wav afterwards
        bool sources_remain[2];  // src/a/take.wav, src/b/take.wav
        const char* skipped;     // report.skipped joined by "|"
    };
    const std::vector<Case> cases = {
        // Two files named alike into one folder: a copy with "overwrite" keeps the later one.
        {"copy overwrite",
         true,
         ConflictRule::Overwrite,
         false,
         {Outcome::Copied, Outcome::Copied},
         "from b",
         "",
         {true, true},
         ""},
        {"copy skip",
         true,
         ConflictRule::Skip,
         false,
         {Outcome::Copied, Outcome::Skipped},
         "from a",
         "",
         {true, true},
         "take.wav"},
        // A move never replaces the file it moved there itself, whatever the rule.
        {"move overwrite",
         false,
         ConflictRule::Overwrite,
         false,
         {Outcome::Moved, Outcome::Skipped},
         "from a",
         "",
         {false, true},
         "take.wav (a file of that name was moved there earlier in this run)"},
        {"move across volumes",
         false,
         ConflictRule::Overwrite,
         true,
         {Outcome::Moved, Outcome::Skipped},
         "from a",
         "",
         {false, true},
         "take.wav (a file of that name was moved there earlier in this run)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(root())).removeRecursively();
        QDir().mkpath(QString::fromStdString(root()));
        const std::string a = make("src/a/take.wav", "from a");
        const std::string b = make("src/b/take.wav", "from b");
        FaultyFileOperations ops;
        ops.separate_volumes = c.separate_volumes;
        const TransferReport report = run(plan_of({{"X", {a, b}}}), c.copy, c.rule, &ops);
        EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join("\n").toStdString();
        EXPECT_EQ(outcomes(report), c.expected);
        EXPECT_EQ(bytes("dest/X/take.wav"), c.dest_x);
        EXPECT_EQ(exists("src/a/take.wav"), c.sources_remain[0]);
        EXPECT_EQ(exists("src/b/take.wav"), c.sources_remain[1]);
        EXPECT_EQ(report.skipped.join("|").toStdString(), c.skipped);
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(TransferTest, FileUnderTwoFolders) {
    {
        SCOPED_TRACE("copy lands in both");
        const std::string a = make("src/a/take.wav", "take");
        const TransferReport report = run(plan_of({{"X", {a}}, {"Y", {a}}}), true);
        EXPECT_EQ(outcomes(report), (std::vector{Outcome::Copied, Outcome::Copied}));
        EXPECT_EQ(bytes("dest/X/take.wav"), "take");
        EXPECT_EQ(bytes("dest/Y/take.wav"), "take");
    }
    {
        SCOPED_TRACE("move: the second finds its source gone");
        const std::string a = make("src/a/take2.wav", "take");
        const TransferReport report = run(plan_of({{"X", {a}}, {"Y", {a}}}), false);
        EXPECT_EQ(outcomes(report), (std::vector{Outcome::Moved, Outcome::Failed}));
        EXPECT_EQ(report.errors, QStringList{"take2.wav: the source file is missing"});
        EXPECT_EQ(bytes("dest/X/take2.wav"), "take");
        EXPECT_FALSE(exists("dest/Y/take2.wav"));
    }
}

TEST_F(TransferTest, FilesAlreadyInPlaceAreLeftAlone) {
    const std::string in_root = make("dest/here.wav", "already here");
    make("src/a/linked.wav", "linked");
    ASSERT_EQ(::link(path("src/a/linked.wav").c_str(), path("dest/linked.wav").c_str()), 0);
    const std::string linked = path("src/a/linked.wav");
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        const TransferReport report = run(plan_of({{".", {in_root, linked}}}), copy);
        EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join("\n").toStdString();
        EXPECT_EQ(report.skipped,
                  (QStringList{"here.wav (already in place)", "linked.wav (already in place)"}));
        // Copying a file onto itself must never truncate it.
        EXPECT_EQ(bytes("dest/here.wav"), "already here");
        EXPECT_EQ(bytes("src/a/linked.wav"), "linked");
    }
}

// "Overwrite" replaces what stood at the destination, never a file the run is to transfer: here
// the destination of one file is another planned file of the same name (media of another track
// that already lives in the destination), which goes to its own folder afterwards.
TEST_F(TransferTest, OverwriteNeverReplacesAPlannedSource) {
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        QDir(QString::fromStdString(root())).removeRecursively();
        const std::string living_there = make("dest/X/take.wav", "already in the destination");
        const std::string other = make("src/a/take.wav", "from elsewhere");
        const TransferReport report = run(plan_of({{"X", {other}}, {"Y", {living_there}}}), copy);
        EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join("\n").toStdString();
        EXPECT_EQ(report.skipped,
                  QStringList{"take.wav (the file there is one of the files being transferred)"});
        EXPECT_EQ(bytes("dest/Y/take.wav"), "already in the destination");
        EXPECT_EQ(bytes("src/a/take.wav"), "from elsewhere");
        EXPECT_EQ(exists("dest/X/take.wav"), copy);
    }
}

TEST_F(TransferTest, UnsafeFoldersWriteNothingOutsideTheRoot) {
    const std::string a = make("src/a/take.wav", "take");
    QDir(dir_.path()).mkpath("outside");
    ASSERT_EQ(::symlink(path("outside").c_str(), path("dest/link").c_str()), 0);
    for (const char* subpath :
         {"../escape", "/abs", "X/../../escape", "X//Y", "./X", "", "link/inner", "link"}) {
        SCOPED_TRACE(subpath);
        const TransferReport report = run(plan_of({{subpath, {a}}}), true);
        ASSERT_EQ(report.errors.size(), 1);
        EXPECT_EQ(report.records[0].outcome, Outcome::Failed);
    }
    EXPECT_TRUE(QDir(dir_.path() + "/outside").isEmpty());
    EXPECT_FALSE(exists("escape"));
    EXPECT_FALSE(exists("abs"));
    EXPECT_TRUE(exists("src/a/take.wav"));
}

TEST_F(TransferTest, DestinationThatIsAFolderFails) {
    const std::string a = make("src/a/take.wav", "take");
    QDir(dir_.path()).mkpath("dest/take.wav/inner");
    for (bool copy : {true, false}) {
        const TransferReport report = run(plan_of({{".", {a}}}), copy);
        EXPECT_EQ(report.errors,
                  QStringList{"take.wav: a folder of that name is in the way at the destination"});
        EXPECT_TRUE(QFileInfo(dir_.path() + "/dest/take.wav/inner").isDir());
        EXPECT_EQ(bytes("src/a/take.wav"), "take");
    }
}

// Every step of a copy, and of a move across volumes, failing once: the file is listed under the
// failures with the step's text, its source stays whole, an older file at the destination stays as
// it was, no partial file is left, and the next file still goes through.
TEST_F(TransferTest, InjectedFailuresLoseNothing) {
    struct Case {
        Op op;
        bool copy;
        const char* error;  // expected error entry of the first file
        bool first_lands;   // the first file's new contents reach the destination
    };
    const std::vector<Case> cases = {
        {Op::MakeFolders, true, "one.wav: injected failure", false},
        {Op::Stage, true, "one.wav: injected failure", false},
        {Op::Flush, true, "one.wav: injected failure", false},
        {Op::Checksum, true, "one.wav: injected failure", false},
        {Op::Publish, true, "one.wav: injected failure", false},
        // A copy's folder reaches the disk at the end of the run: a failure there is logged.
        {Op::FlushPath, true, "", true},
        {Op::Stage, false, "one.wav: injected failure", false},
        {Op::Flush, false, "one.wav: injected failure", false},
        {Op::Publish, false, "one.wav: injected failure", false},
        {Op::FlushPath, false, "one.wav: the copy is in place but could not be flushed: injected failure",
         true},
        {Op::Remove, false,
         "one.wav: copied and verified, but the source could not be removed: injected failure", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.copy ? "copy, " : "move, ") + "op " + std::to_string(int(c.op)));
        QDir(QString::fromStdString(root())).removeRecursively();
        make("dest/X/one.wav", "old contents");
        const std::string one = make("src/a/one.wav", "new contents");
        const std::string two = make("src/b/two.wav", "second");
        FaultyFileOperations ops;
        ops.separate_volumes = true;
        ops.fail(c.op, 1);
        const TransferReport report =
            run(plan_of({{"X", {one, two}}}), c.copy, ConflictRule::Overwrite, &ops);
        EXPECT_EQ(report.errors, *c.error ? QStringList{c.error} : QStringList{});
        EXPECT_EQ(report.records[0].outcome, *c.error ? Outcome::Failed : Outcome::Copied);
        EXPECT_EQ(bytes("src/a/one.wav"), "new contents");  // never lost
        EXPECT_EQ(bytes("dest/X/one.wav"), c.first_lands ? "new contents" : "old contents");
        EXPECT_EQ(bytes("dest/X/two.wav"), "second");
        if (!*c.error) {
            EXPECT_TRUE(read_log_text().contains("[WARNING] File transfer: could not flush the folder \"" +
                                                 QString::fromStdString(root()) +
                                                 "/X\" to disk: injected failure"));
        }
        EXPECT_EQ(exists("src/b/two.wav"), c.copy);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(" ").toStdString();
    }
}

TEST_F(TransferTest, CopyThatReadsBackWrongIsNotUsed) {
    make("dest/one.wav", "old");
    const std::string one = make("src/a/one.wav", "new");
    FaultyFileOperations ops;
    ops.separate_volumes = true;
    ops.corrupt_read_back = true;
    const TransferReport report = run(plan_of({{".", {one}}}), false, ConflictRule::Overwrite, &ops);
    EXPECT_EQ(report.errors,
              QStringList{"one.wav: the copy does not match the source (it may have changed while copied)"});
    EXPECT_EQ(bytes("src/a/one.wav"), "new");
    EXPECT_EQ(bytes("dest/one.wav"), "old");
    EXPECT_TRUE(leftovers().isEmpty());
}

// --- The kind of a failure, which the loop decides by ---

TEST(FileErrorKind, FromSystemErrorNumbers) {
    using Kind = FileError::Kind;
    struct Case {
        int error_number;
        Kind kind;
    };
    const Case cases[] = {
        {ENOENT, Kind::NotFound},  {ENOTDIR, Kind::NotFound},  {ENOSPC, Kind::NoSpace},
        {EDQUOT, Kind::NoSpace},   {EEXIST, Kind::InTheWay},   {ENOTEMPTY, Kind::InTheWay},
        {EISDIR, Kind::InTheWay},  {EACCES, Kind::Permission}, {EPERM, Kind::Permission},
        {EROFS, Kind::Permission}, {EXDEV, Kind::CrossVolume}, {EIO, Kind::Other},
        {EINVAL, Kind::Other},     {EFBIG, Kind::Other},       {0, Kind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error_number));
        EXPECT_EQ(file_error_kind(c.error_number), c.kind);
    }
}

// The real file system's refusals carry their kind beside the text the user reads.
TEST_F(TransferTest, SystemOperationsSayWhatKindOfFailure) {
    using Kind = FileError::Kind;
    SystemFileOperations ops;
    const std::string source = make("src/a/take.wav", "take");
    make("dest/taken.wav", "there");
    make("dest/file", "a file where a folder is to go");
    struct Case {
        const char* name;
        std::function<bool(FileError&)> call;
        Kind kind;
        std::string text;  // "" when the system's own text is enough
    };
    const Case cases[] = {
        {"rename onto a file",
         [&](FileError& e) { return ops.rename(source, path("dest/taken.wav"), Replace::No, e); },
         Kind::InTheWay, DESTINATION_TAKEN_TEXT},
        {"rename of a missing file",
         [&](FileError& e) {
             return ops.rename(path("src/a/gone.wav"), path("dest/gone.wav"), Replace::No, e);
         },
         Kind::NotFound, "the source file is missing"},
        {"folder under a file", [&](FileError& e) { return ops.make_folders(root(), "file/X", e); },
         Kind::InTheWay, "\"" + path("dest/file") + "\" is in the way of a folder"},
        {"folders under a missing root",
         [&](FileError& e) { return ops.make_folders(path("nowhere"), "X", e); }, Kind::NotFound,
         "the destination folder is missing"},
        {"stage of a missing file",
         [&](FileError& e) { return ops.stage(path("src/a/gone.wav"), root(), e).has_value(); },
         Kind::NotFound, "the source file is missing"},
        {"checksum of a missing file",
         [&](FileError& e) { return ops.checksum_file(path("src/a/gone.wav"), e).has_value(); },
         Kind::NotFound, ""},
        {"removal of a missing file", [&](FileError& e) { return ops.remove(path("src/a/gone.wav"), e); },
         Kind::NotFound, std::strerror(ENOENT)},
        {"publish onto a file",
         [&](FileError& e) {
             std::optional<StagedFile> staged = ops.stage(source, root(), e);
             if (!staged) return true;  // fails the check below with the stage's error
             const bool published = ops.publish(*staged, path("dest/taken.wav"), Replace::No, e);
             ops.discard(*staged);
             return published;
         },
         Kind::InTheWay, DESTINATION_TAKEN_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileError error;
        EXPECT_FALSE(c.call(error));
        EXPECT_EQ(error.kind, c.kind) << error.text;
        if (!c.text.empty()) {
            EXPECT_EQ(error.text, c.text);
        }
        EXPECT_FALSE(error.text.empty());
    }
    EXPECT_EQ(bytes("dest/taken.wav"), "there");
    EXPECT_TRUE(leftovers().isEmpty());
}

// A rename refused because source and destination are on two volumes becomes a copy; a rename
// refused for any other reason fails the file with its text, and the source stays.
TEST_F(TransferTest, RefusedRenameIsCopiedOnlyAcrossVolumes) {
    using Kind = FileError::Kind;
    struct Case {
        Kind kind;
        QStringList errors;
        Outcome outcome;
    };
    const Case cases[] = {
        {Kind::CrossVolume, {}, Outcome::Moved},
        {Kind::Permission, {"one.wav: refused"}, Outcome::Failed},
        {Kind::NotFound, {"one.wav: refused"}, Outcome::Failed},
        {Kind::Other, {"one.wav: refused"}, Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        QDir(QString::fromStdString(root())).removeRecursively();
        QDir().mkpath(QString::fromStdString(root()));
        const std::string one = make("src/a/one.wav", "one");
        FaultyFileOperations ops;
        ops.fail(Op::Rename, 1, "refused", c.kind);
        const TransferReport report = run(plan_of({{"X", {one}}}), false, ConflictRule::Overwrite, &ops);
        EXPECT_EQ(report.errors, c.errors);
        EXPECT_EQ(outcomes(report), std::vector{c.outcome});
        EXPECT_EQ(exists("src/a/one.wav"), c.outcome == Outcome::Failed);
        EXPECT_EQ(exists("dest/X/one.wav"), c.outcome == Outcome::Moved);
        if (c.outcome == Outcome::Moved) {
            EXPECT_EQ(bytes("dest/X/one.wav"), "one");
        }
    }
}

TEST_F(TransferTest, ExistingDestinationsAndFreeSpace) {
    const std::string a = make("src/a/take.wav", QByteArray(5000, 'a'));
    const std::string b = make("src/b/take.wav", QByteArray(7000, 'b'));
    make("dest/X/take.wav", "old");
    const auto pairs = flatten_plan(plan_of({{"X", {a, b}}, {"Y", {a}}}), root() + "/");
    EXPECT_EQ(pairs[2].destination, path("dest/Y/take.wav"));
    SystemFileOperations system;
    EXPECT_EQ(count_existing_destinations(pairs, system), 1u);  // each destination counted once

    struct SmallDisk : test::FaultyFileOperations {
        std::optional<std::uint64_t> free_space(const std::string&, FileError&) override { return 10000; }
    } small;
    const auto copy = check_free_space(pairs, root() + "/not/yet/made", true, small);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->needed, 17000u);  // a file planned twice needs room twice
    EXPECT_EQ(copy->available, 10000u);
    EXPECT_FALSE(check_free_space(pairs, root(), false, small));  // renames take no room
    small.separate_volumes = true;
    EXPECT_EQ(check_free_space(pairs, root(), false, small).value_or(SpaceShortage{}).needed, 17000u);
    EXPECT_FALSE(check_free_space(pairs, root(), true, system));
}

TEST(ByteSizeText, Units) {
    const std::vector<std::pair<std::uint64_t, const char*>> cases = {
        {0, "0 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {820'400, "820 KB"},
        {1'450'000, "1.4 MB"},
        {2'000'000'000, "2.0 GB"},
        {3'500'000'000'000, "3.5 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(byte_size_text(bytes).toStdString(), text) << bytes;
}

TEST_F(TransferTest, ManifestListsEveryFile) {
    const std::string a = make("src/a/one, \"quoted\".wav", "one");
    const std::string b = make("src/b/two.wav", "two");
    const TransferReport report =
        run(plan_of({{".", {a, path("src/a/gone.wav"), b}}}), true, ConflictRule::Skip);
    const std::string csv = transfer_manifest_csv(report.records);
    auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    EXPECT_EQ(csv, "source,destination,size,xxh3,outcome,detail\r\n" + quoted(a) + "," +
                       quoted(path("dest/one, \"quoted\".wav")) + ",3," + checksum_text(xxh3("one")) +
                       ",copied,\r\n" + path("src/a/gone.wav") + "," + path("dest/gone.wav") +
                       ",0,,failed,the source file is missing\r\n" + b + "," + path("dest/two.wav") + ",3," +
                       checksum_text(xxh3("two")) + ",copied,\r\n");

    const QDateTime when(QDate(2026, 12, 16), QTime(4, 5, 6));
    const std::string first = write_transfer_manifest(report.records, root(), when);
    const std::string second = write_transfer_manifest(report.records, root(), when);
    EXPECT_EQ(first, path("dest/velmor-transfer-20261216-040506.csv"));
    EXPECT_EQ(second, path("dest/velmor-transfer-20261216-040506-2.csv"));
    EXPECT_EQ(bytes("dest/velmor-transfer-20261216-040506.csv").toStdString(), csv);
    EXPECT_THROW(write_transfer_manifest(report.records, path("missing/folder"), when), Error);
}

// --- Names a case-insensitive volume takes for one ---

// Two planned files in one folder whose names differ only in letter case, or only in Unicode
// normalisation (NFC "é" against NFD "e" + combining acute), on a destination that takes them for
// one file: the first lands, the second is skipped with the reason under either rule and is never
// published over the first; a move keeps the second's source, so nothing is lost.
TEST_F(TransferTest, NamesThatFoldAlikeAreOneDestination) {
    struct Case {
        const char* name;
        bool copy;
        bool separate_volumes;
        ConflictRule rule;
        QString first;
        QString second;
    };
    const QString upper = "DD_01.wav", mixed = "Dd_01.wav";
    const QString nfc = QString::fromUtf8("Caf\u00e9.wav"), nfd = QString::fromUtf8("Cafe\u0301.wav");
    const std::vector<Case> cases = {
        {"copy, case, overwrite", true, false, ConflictRule::Overwrite, upper, mixed},
        {"copy, case, skip", true, false, ConflictRule::Skip, upper, mixed},
        {"copy, NFC then NFD, overwrite", true, false, ConflictRule::Overwrite, nfc, nfd},
        {"move same volume, case, overwrite", false, false, ConflictRule::Overwrite, upper, mixed},
        {"move same volume, NFD then NFC, skip", false, false, ConflictRule::Skip, nfd, nfc},
        {"move across volumes, case, overwrite", false, true, ConflictRule::Overwrite, upper, mixed},
        {"move across volumes, NFC then NFD, overwrite", false, true, ConflictRule::Overwrite, nfc, nfd},
        {"move across volumes, case, skip", false, true, ConflictRule::Skip, mixed, upper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(root())).removeRecursively();
        QDir().mkpath(QString::fromStdString(root()));
        const std::string a = make("src/a/" + c.first, "first file");
        const std::string b = make("src/b/" + c.second, "second file");
        test::FoldingFileOperations ops(root());
        ops.separate_volumes = c.separate_volumes;
        const auto pairs = flatten_plan(plan_of({{"X", {a, b}}}), root());
        EXPECT_EQ(count_existing_destinations(pairs, ops), 0u);
        const TransferReport report = transfer_files(pairs, root(), c.copy, c.rule, ops);

        EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join("\n").toStdString();
        EXPECT_EQ(outcomes(report),
                  (std::vector{c.copy ? Outcome::Copied : Outcome::Moved, Outcome::Skipped}));
        EXPECT_EQ(report.skipped, QStringList{c.second +
                                              " (its name differs only in letter case or Unicode form "
                                              "from \"" +
                                              c.first +
                                              "\", placed there earlier in this run; most Mac and delivery "
                                              "volumes take them for one file)"});
        EXPECT_EQ(QDir(dir_.path() + "/dest/X").entryList(QDir::Files | QDir::Hidden), QStringList{c.first});
        EXPECT_EQ(bytes("dest/X/" + c.first), "first file");
        EXPECT_EQ(exists("src/a/" + c.first), c.copy);
        EXPECT_EQ(bytes("src/b/" + c.second), "second file");  // never lost
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

// A file already in the destination under another case of a planned name counts as existing (the
// conflict question asks about it) and follows the rule: "skip" keeps it, "overwrite" replaces it.
TEST_F(TransferTest, ExistingFileUnderAnotherCaseFollowsTheRule) {
    for (const ConflictRule rule : {ConflictRule::Skip, ConflictRule::Overwrite}) {
        SCOPED_TRACE(rule == ConflictRule::Skip ? "skip" : "overwrite");
        QDir(QString::fromStdString(root())).removeRecursively();
        make("dest/X/dd_01.wav", "was there");
        const std::string a = make("src/a/DD_01.wav", "new");
        const auto pairs = flatten_plan(plan_of({{"X", {a}}}), root());
        SystemFileOperations system;  // a volume that tells the two apart: the listing finds it
        EXPECT_EQ(count_existing_destinations(pairs, system), 1u);
        test::FoldingFileOperations ops(root());
        ops.separate_volumes = true;
        EXPECT_EQ(count_existing_destinations(pairs, ops), 1u);
        const TransferReport report = transfer_files(pairs, root(), false, rule, ops);
        EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join("\n").toStdString();
        EXPECT_EQ(QDir(dir_.path() + "/dest/X").entryList(QDir::Files | QDir::Hidden),
                  QStringList{"dd_01.wav"});
        if (rule == ConflictRule::Skip) {
            EXPECT_EQ(report.skipped, QStringList{"DD_01.wav"});
            EXPECT_EQ(bytes("dest/X/dd_01.wav"), "was there");
            EXPECT_EQ(bytes("src/a/DD_01.wav"), "new");
        } else {
            EXPECT_EQ(outcomes(report), std::vector{Outcome::Moved});
            EXPECT_EQ(bytes("dest/X/dd_01.wav"), "new");
            EXPECT_FALSE(exists("src/a/DD_01.wav"));
        }
    }
}

// A file that appears at the destination while the transfer is under way (another program, or a
// name the checks could not foresee) is never replaced: the file fails with the reason, the newcomer
// and the source stay whole.
TEST_F(TransferTest, PublishingNeverReplacesAFileThatAppeared) {
    struct Intruder : test::FaultyFileOperations {
        std::string destination;
        void appear() { test::write_bytes(QString::fromStdString(destination), "appeared"); }
        std::optional<StagedFile> stage(const std::string& source, const std::string& folder,
                                        FileError& error) override {
            appear();
            return FaultyFileOperations::stage(source, folder, error);
        }
        bool rename(const std::string& from, const std::string& to, Replace replace, FileError& error) override {
            appear();
            return FaultyFileOperations::rename(from, to, replace, error);
        }
    };
    struct Case {
        const char* name;
        bool copy;
        bool separate_volumes;
    };
    for (const Case& c : {Case{"copy", true, false}, Case{"move on one volume", false, false},
                          Case{"move across volumes", false, true}}) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(root())).removeRecursively();
        QDir().mkpath(dir_.path() + "/dest/X");
        const std::string a = make("src/a/take.wav", "take");
        Intruder ops;
        ops.separate_volumes = c.separate_volumes;
        ops.destination = path("dest/X/take.wav");
        const TransferReport report = run(plan_of({{"X", {a}}}), c.copy, ConflictRule::Overwrite, &ops);
        EXPECT_EQ(report.errors, QStringList{QString("take.wav: ") + DESTINATION_TAKEN_TEXT});
        EXPECT_EQ(bytes("dest/X/take.wav"), "appeared");
        EXPECT_EQ(bytes("src/a/take.wav"), "take");
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

// --- Sources that are symbolic links ---

// A source that is a symbolic link (as media linked into a session folder often is) is copied from
// the file it leads to, for a move too (never renamed: a relative link would then lead nowhere
// and the audio stay outside the destination); a move then removes the link only. The record
// says where the contents came from. A link that leads nowhere fails with its reason.
TEST_F(TransferTest, LinkedSourcesAreCopiedFromTheirFile) {
    struct Case {
        const char* name;
        bool copy;
        bool separate_volumes;
        const char* link_to;  // relative to the link's folder, or "ABS" for the absolute path
        bool dangling;
    };
    const std::vector<Case> cases = {
        {"copy, relative link", true, false, "../../media/take.wav", false},
        {"copy, absolute link", true, false, "ABS", false},
        {"move, relative link", false, false, "../../media/take.wav", false},
        {"move, absolute link", false, false, "ABS", false},
        {"move across volumes, relative link", false, true, "../../media/take.wav", false},
        {"copy, dangling link", true, false, "../../media/gone.wav", true},
        {"move, dangling link", false, false, "../../media/gone.wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(root())).removeRecursively();
        QDir(dir_.path() + "/src").removeRecursively();
        QDir().mkpath(QString::fromStdString(root()));
        const std::string target = make("media/take.wav", "the audio");
        QDir().mkpath(dir_.path() + "/src/a");
        const std::string link = path("src/a/take.wav");
        const std::string to = std::string(c.link_to) == "ABS" ? target : c.link_to;
        ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
        FaultyFileOperations ops;
        ops.separate_volumes = c.separate_volumes;
        const TransferReport report = run(plan_of({{"X", {link}}}), c.copy, ConflictRule::Overwrite, &ops);

        ASSERT_EQ(report.records.size(), 1u);
        const TransferRecord& record = report.records[0];
        EXPECT_EQ(bytes("media/take.wav"), "the audio");  // the linked file is never touched
        if (c.dangling) {
            EXPECT_EQ(report.errors,
                      QStringList{"take.wav: the source is a symbolic link to a file that does not exist"});
            EXPECT_FALSE(exists("dest/X/take.wav"));
            EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
            continue;
        }
        EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join("\n").toStdString();
        EXPECT_EQ(record.outcome, c.copy ? Outcome::Copied : Outcome::Moved);
        const QFileInfo landed(dir_.path() + "/dest/X/take.wav");
        EXPECT_FALSE(landed.isSymLink());
        EXPECT_EQ(bytes("dest/X/take.wav"), "the audio");
        EXPECT_EQ(record.checksum, xxh3("the audio"));
        EXPECT_EQ(record.size, 9u);
        EXPECT_EQ(QFileInfo(QString::fromStdString(link)).isSymLink(), c.copy);  // a move removes the link
        const std::string real_target =
            QFileInfo(QString::fromStdString(target)).canonicalFilePath().toStdString();
        EXPECT_EQ(record.detail, c.copy
                                     ? "copied from the linked file " + real_target
                                     : "copied from the linked file " + real_target +
                                           "; the link was removed, the file it leads to was left in place");
    }
}

// A move of a linked file needs room at the destination even on the same volume: it is a copy.
TEST_F(TransferTest, LinkedSourcesNeedRoomForAMove) {
    const std::string target = make("media/take.wav", QByteArray(5000, 'a'));
    QDir().mkpath(dir_.path() + "/src/a");
    ASSERT_EQ(::symlink(target.c_str(), path("src/a/take.wav").c_str()), 0);
    struct SmallDisk : test::FaultyFileOperations {
        std::optional<std::uint64_t> free_space(const std::string&, FileError&) override { return 1000; }
    } small;
    const auto shortage = check_free_space(flatten_plan(plan_of({{"X", {path("src/a/take.wav")}}}), root()),
                                           root(), false, small);
    ASSERT_TRUE(shortage.has_value());
    EXPECT_EQ(shortage->needed, 5000u);
}
