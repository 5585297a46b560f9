// File transfers on a real file system meeting real faults: a destination volume that fills up
// mid-run, a read-only destination folder, a source removed mid-run, a folder standing where a
// file should go, the free-space check on a small volume, and names that differ only in letter
// case on a case-insensitive volume. A fault must cost only its own
// file: listed with its name, its source untouched, nothing partial at its destination (and a
// file there that it would have replaced left as it was), every other file transferred. Last, a
// cross-volume move killed (SIGKILL) at random moments must never lose or half-write a file.
//
// A case-insensitive volume is a folding FUSE pass-through, as the Mac's volumes and most delivery
// drives are. Small volumes are tmpfs mounts made by the test; where mounting is not permitted
// those cases are skipped with the reason.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "file_bytes.h"
#include "temp_env.h"
#include "velmor/sort/file_transfer.h"
#include "velmor/sort/transfer_journal.h"

extern char** environ;

using namespace velmor;
namespace fs = std::filesystem;
using Outcome = TransferRecord::Outcome;

namespace {

constexpr std::uint64_t KB = 1024;
constexpr std::uint64_t MB = 1024 * KB;

// `size` bytes no other file of a test shares (a generator seeded by `seed`).
QByteArray pattern(std::uint64_t size, std::uint64_t seed) {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    std::mt19937_64 gen(seed);
    for (qsizetype i = 0; i < bytes.size(); i += 8) {
        const std::uint64_t word = gen();
        std::memcpy(bytes.data() + i, &word, std::size_t(std::min<qsizetype>(8, bytes.size() - i)));
    }
    return bytes;
}

QString q(const std::string& path) { return QString::fromStdString(path); }

QByteArray read(const std::string& path) { return test::read_bytes(q(path)); }

void write(const std::string& path, const QByteArray& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    test::write_bytes(q(path), bytes);
}

bool present(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Every name in `folder`, hidden ones included.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
}

std::uint64_t free_bytes(const std::string& path) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return 0;
    return std::uint64_t(vfs.f_bavail) * vfs.f_frsize;
}

// A tmpfs of at most `bytes` mounted at `path` for the life of the object.
class TmpfsMount {
public:
    TmpfsMount(std::string path, std::uint64_t bytes) : path_(std::move(path)) {
        fs::create_directories(path_);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + ")";
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    bool remount_read_only() {
        if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) return true;
        error_ = std::string("cannot remount the tmpfs read-only (") + std::strerror(errno) + ")";
        return false;
    }

private:
    std::string path_;
    bool mounted_ = false;
    std::string error_;
};

// One planned run: sources written into a folder, planned under subpaths of a destination root,
// with what stood at their destinations before, and the checks that follow the run.
class PlannedRun {
public:
    PlannedRun(std::string source_folder, std::string root)
        : src_(std::move(source_folder)), root_(std::move(root)) {
        fs::create_directories(src_);
        fs::create_directories(root_);
    }

    // Writes a source of `size` bytes and plans it under `subpath`.
    void add(const std::string& name, std::uint64_t size, const std::string& subpath) {
        File f{name, subpath, pattern(size, std::hash<std::string>{}(src_ + name)), {}, false};
        write(source(f), f.bytes);
        plan_.folder(subpath).push_back(source(f));
        files_.push_back(std::move(f));
    }
    // A file of `size` bytes already at the planned destination of `name`.
    void existing_file(const std::string& name, std::uint64_t size) {
        File& f = file(name);
        f.old = pattern(size, 7 + size);
        write(destination(f), *f.old);
    }
    // A folder (with a file inside) standing at the planned destination of `name`.
    void existing_folder(const std::string& name) {
        File& f = file(name);
        f.old_folder = true;
        write(destination(f) + "/keep.txt", "kept");
    }

    std::string source(const std::string& name) { return source(file(name)); }
    const std::string& root() const { return root_; }

    std::vector<TransferPair> pairs() const { return flatten_plan(plan_, root_); }

    TransferReport transfer(bool copy, const std::function<void(int, int, const QString&)>& progress = {}) {
        SystemFileOperations ops;
        return transfer_files(pairs(), root_, copy, ConflictRule::Overwrite, ops, progress);
    }

    // Everything after a run in which exactly the files `failed` failed (`removed`: sources the
    // test itself took away).
    void verify(const TransferReport& report, bool copy, const std::set<std::string>& failed,
                const std::set<std::string>& removed = {}) {
        ASSERT_EQ(report.records.size(), files_.size());
        EXPECT_EQ(std::size_t(report.errors.size()), failed.size()) << report.errors.join("\n").toStdString();
        EXPECT_TRUE(report.skipped.isEmpty()) << report.skipped.join("\n").toStdString();
        std::map<std::string, std::set<std::string>> expected;  // destination folder -> names
        for (const File& f : files_) {
            SCOPED_TRACE(f.name);
            const bool fails = failed.contains(f.name);
            const auto found = std::find_if(report.records.begin(), report.records.end(),
                                            [&](const TransferRecord& r) { return r.source == source(f); });
            ASSERT_NE(found, report.records.end());
            const TransferRecord& record = *found;
            EXPECT_EQ(record.destination, destination(f));
            if (!removed.contains(f.name)) {
                EXPECT_EQ(record.size, std::uint64_t(f.bytes.size()));
            }
            if (fails) {
                EXPECT_EQ(record.outcome, Outcome::Failed);
                EXPECT_FALSE(record.detail.empty());
                const QString prefix = q(f.name) + ": ";
                const auto listed = std::count_if(
                    report.errors.begin(), report.errors.end(),
                    [&](const QString& e) { return e.startsWith(prefix) && e.size() > prefix.size(); });
                EXPECT_EQ(listed, 1) << report.errors.join("\n").toStdString();
            } else {
                EXPECT_EQ(record.outcome, copy ? Outcome::Copied : Outcome::Moved) << record.detail;
            }

            if (!removed.contains(f.name)) {
                if (copy || fails)
                    EXPECT_TRUE(read(source(f)) == f.bytes) << "the source was changed or lost";
                else
                    EXPECT_FALSE(present(source(f))) << "the moved source is still there";
            }

            std::set<std::string>& names = expected[folder(f)];
            if (!fails) {
                EXPECT_TRUE(read(destination(f)) == f.bytes) << "the destination is not the whole file";
                names.insert(f.name);
            } else if (f.old_folder) {
                EXPECT_TRUE(fs::is_directory(destination(f)));
                EXPECT_EQ(read(destination(f) + "/keep.txt"), QByteArray("kept"));
                names.insert(f.name);
            } else if (f.old) {
                EXPECT_TRUE(read(destination(f)) == *f.old)
                    << "a failed copy touched the file it would replace";
                names.insert(f.name);
            } else {
                EXPECT_FALSE(present(destination(f))) << "a partial file is left at the destination";
            }
        }
        for (const auto& [path, names] : expected) {
            if (!fs::is_directory(path)) {
                EXPECT_TRUE(names.empty()) << path;
                continue;
            }
            EXPECT_EQ(entries(path), names) << "leftovers in " << path;
        }
    }

private:
    struct File {
        std::string name;
        std::string subpath;
        QByteArray bytes;
        std::optional<QByteArray> old;
        bool old_folder = false;
    };

    File& file(const std::string& name) {
        return *std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.name == name; });
    }
    std::string source(const File& f) const { return src_ + "/" + f.name; }
    std::string folder(const File& f) const { return root_ + "/" + f.subpath; }
    std::string destination(const File& f) const { return folder(f) + "/" + f.name; }

    std::string src_;
    std::string root_;
    SortPlan plan_;
    std::vector<File> files_;
};

struct Mode {
    const char* name;
    bool copy;
    bool cross_volume;  // the destination root on another volume than the sources
};

class TransferFault : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    void TearDown() override {
        mounts_.clear();  // unmounted before the temporary folder goes
        for (const std::string& folder : shm_folders_) fs::remove_all(folder);
    }

    std::string path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

    // A tmpfs of `bytes` at `name`, or nullptr with `skip_reason_` set.
    TmpfsMount* mount(const std::string& name, std::uint64_t bytes) {
        auto m = std::make_unique<TmpfsMount>(path(name), bytes);
        if (!m->mounted()) {
            skip_reason_ = m->error();
            return nullptr;
        }
        mounts_.push_back(std::move(m));
        return mounts_.back().get();
    }

    // A folder on another volume than the temporary folder: a tmpfs mounted at `name`, else a
    // folder in /dev/shm when that is another volume; "" with `skip_reason_` set when neither.
    std::string other_volume(const std::string& name) {
        if (TmpfsMount* m = mount(name, 1024 * MB)) return m->path();
        struct stat tmp {};
        struct stat shm {};
        if (::stat(dir_.path().toUtf8().constData(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 ||
            tmp.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0) {
            skip_reason_ += "; and /dev/shm is not another writable volume";
            return {};
        }
        const std::string folder = "/dev/shm/velmor-test-" + std::to_string(::getpid()) + "-" + name;
        fs::create_directories(folder);
        shm_folders_.push_back(folder);
        return folder;
    }

    test::TempSupportDir support_;  // anything logged goes to a throw-away folder
    QTemporaryDir dir_;
    std::vector<std::unique_ptr<TmpfsMount>> mounts_;
    std::vector<std::string> shm_folders_;
    std::string skip_reason_;
};

// The destination volume fills up after the first file, with room left for the small files but
// not for the next large one: the free-space check beforehand passed, so only the copy itself
// can notice. The large file fails and the file it would have replaced stays as it was; a move
// keeps its source; the small files after it still land.
TEST_F(TransferFault, DestinationFillingUpMidRunCostsOnlyTheFileThatNoLongerFits) {
    for (const Mode mode : {Mode{"copy", true, true}, Mode{"move", false, true}}) {
        SCOPED_TRACE(mode.name);
        TmpfsMount* volume = mount(std::string("full-") + mode.name, 1 * MB);
        if (!volume) GTEST_SKIP() << skip_reason_;
        PlannedRun run(path(std::string("src-full-") + mode.name), volume->path() + "/root");
        run.add("a.wav", 200 * KB, "Dialog");
        run.add("b.wav", 300 * KB, "Dialog");
        run.add("c.wav", 60 * KB, "Dialog");
        run.add("d.wav", 70 * KB, "Music");
        run.existing_file("b.wav", 40 * KB);
        SystemFileOperations ops;
        ASSERT_FALSE(check_free_space(run.pairs(), run.root(), mode.copy, ops));

        const std::string filler = volume->path() + "/filler.bin";
        const TransferReport report = run.transfer(mode.copy, [&](int done, int, const QString&) {
            if (done != 1) return;
            const std::uint64_t room = free_bytes(volume->path());
            ASSERT_GT(room, 200 * KB);
            write(filler, QByteArray(qsizetype(room - 150 * KB), 'f'));
        });
        run.verify(report, mode.copy, {"b.wav"});
        EXPECT_TRUE(present(filler));
    }
}

// A destination folder the program may not write to: as an ordinary user a folder without write
// permission; as root, whom permissions do not stop, a read-only tmpfs mounted there. Files for
// it fail (one with a folder that cannot be created below it), the file already there stays, and
// the file for the writable folder lands.
TEST_F(TransferFault, ReadOnlyDestinationFolderFailsItsFilesOnly) {
    for (const Mode mode : {Mode{"copy", true, false}, Mode{"move", false, false}}) {
        SCOPED_TRACE(mode.name);
        PlannedRun run(path(std::string("src-ro-") + mode.name), path(std::string("root-ro-") + mode.name));
        const std::string locked = run.root() + "/Locked";
        TmpfsMount* volume = nullptr;
        if (::geteuid() == 0) {
            volume = mount(std::string("root-ro-") + mode.name + "/Locked", 1 * MB);
            if (!volume) GTEST_SKIP() << skip_reason_;
        }
        run.add("a.wav", 30 * KB, "Locked");
        run.add("b.wav", 20 * KB, "Open");
        run.add("c.wav", 10 * KB, "Locked/Deeper");
        run.existing_file("a.wav", 5 * KB);
        if (volume) {
            ASSERT_TRUE(volume->remount_read_only()) << volume->error();
        } else {
            fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }
        const TransferReport report = run.transfer(mode.copy);
        if (!volume) fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
        run.verify(report, mode.copy, {"a.wav", "c.wav"});
    }
}

// Another program (or the user) removes a source while the run is under way: that file fails,
// nothing of it appears at the destination, and the files after it are transferred.
TEST_F(TransferFault, SourceRemovedMidRunFailsOnlyThatFile) {
    for (const Mode mode : {Mode{"copy", true, false}, Mode{"move on one volume", false, false},
                            Mode{"move across volumes", false, true}}) {
        SCOPED_TRACE(mode.name);
        std::string root = path(std::string("root-gone-") + mode.name);
        if (mode.cross_volume) {  // the last row
            const std::string volume = other_volume("vol-gone");
            if (volume.empty()) GTEST_SKIP() << skip_reason_;
            root = volume + "/root";
        }
        PlannedRun run(path(std::string("src-gone-") + mode.name), root);
        run.add("a.wav", 40 * KB, "Dialog");
        run.add("b.wav", 50 * KB, "Dialog");
        run.add("c.wav", 60 * KB, "Music");
        run.add("d.wav", 70 * KB, "Music");
        const std::string gone = run.source("c.wav");
        const TransferReport report = run.transfer(mode.copy, [&](int done, int, const QString&) {
            if (done == 1) fs::remove(gone);
        });
        run.verify(report, mode.copy, {"c.wav"}, {"c.wav"});
        EXPECT_FALSE(present(gone));
    }
}

// A folder already carries the name a file should take: overwriting never removes a folder (nor
// what is inside it); that file fails, the others land.
TEST_F(TransferFault, FolderWhereAFileShouldGoFailsThatFile) {
    for (const Mode mode : {Mode{"copy", true, false}, Mode{"move on one volume", false, false},
                            Mode{"move across volumes", false, true}}) {
        SCOPED_TRACE(mode.name);
        std::string root = path(std::string("root-dir-") + mode.name);
        if (mode.cross_volume) {  // the last row
            const std::string volume = other_volume("vol-dir");
            if (volume.empty()) GTEST_SKIP() << skip_reason_;
            root = volume + "/root";
        }
        PlannedRun run(path(std::string("src-dir-") + mode.name), root);
        run.add("a.wav", 40 * KB, "Dialog");
        run.add("b.wav", 50 * KB, "Dialog");
        run.add("c.wav", 60 * KB, "Dialog");
        run.existing_folder("b.wav");
        run.verify(run.transfer(mode.copy), mode.copy, {"b.wav"});
    }
}

// The check before anything is touched, on a 1 MB volume: a copy needs room for every file, a
// move only for the files that come from another volume; the shortage names the bytes needed and
// the bytes the volume has left.
TEST_F(TransferFault, FreeSpaceCheckCountsOnlyWhatMustBeWritten) {
    TmpfsMount* volume = mount("vol-space", 1 * MB);
    if (!volume) GTEST_SKIP() << skip_reason_;
    PlannedRun outside(path("src-space"), volume->path() + "/root");
    outside.add("a.wav", 400 * KB, "Dialog");
    outside.add("b.wav", 400 * KB, "Dialog");
    outside.add("c.wav", 400 * KB, "Music");
    PlannedRun inside(volume->path() + "/src", volume->path() + "/root");
    inside.add("d.wav", 300 * KB, "Dialog");
    inside.add("e.wav", 300 * KB, "Music");
    std::vector<TransferPair> first_only = outside.pairs();
    first_only.resize(1);

    struct Case {
        const char* name;
        std::vector<TransferPair> pairs;
        bool copy;
        std::optional<std::uint64_t> needed;  // nullopt: fits
    };
    const Case cases[] = {
        {"copy from another volume", outside.pairs(), true, 1200 * KB},
        {"move from another volume", outside.pairs(), false, 1200 * KB},
        {"copy of one file that fits", first_only, true, std::nullopt},
        {"copy on the same volume", inside.pairs(), true, 600 * KB},
        {"move on the same volume", inside.pairs(), false, std::nullopt},
    };
    SystemFileOperations ops;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t available = free_bytes(volume->path());
        const std::optional<SpaceShortage> shortage =
            check_free_space(c.pairs, volume->path() + "/root", c.copy, ops);
        ASSERT_EQ(shortage.has_value(), c.needed.has_value());
        if (!shortage) continue;
        EXPECT_EQ(shortage->needed, *c.needed);
        EXPECT_EQ(shortage->available, available);
    }
}

// --- A volume that ignores letter case ---

// The folding FUSE pass-through (folding_fuse.py) of `backing` mounted at `path` for the life of
// the object; mounted() is false with the reason where FUSE, python3-fusepy or the permission to
// mount is missing.
class FoldingMount {
public:
    FoldingMount(const std::string& backing, std::string path, const std::string& log)
        : path_(std::move(path)) {
        fs::create_directories(backing);
        fs::create_directories(path_);
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            error_ = "no usable /dev/fuse here";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const char* argv[] = {"/usr/bin/python3", FOLDING_FUSE_SCRIPT, backing.c_str(), path_.c_str(),
                              nullptr};
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        struct stat parent {};
        ::stat(fs::path(path_).parent_path().c_str(), &parent);
        for (int waited = 0; pid_ > 0 && waited < 100; ++waited) {
            struct stat here {};
            if (::stat(path_.c_str(), &here) == 0 && here.st_dev != parent.st_dev) {
                mounted_ = true;
                return;
            }
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error_ = "the folding FUSE volume did not come up (needs python3-fusepy and root); see " + log;
    }
    ~FoldingMount() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    FoldingMount(const FoldingMount&) = delete;
    FoldingMount& operator=(const FoldingMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    pid_t pid_ = -1;
    bool mounted_ = false;
    std::string error_;
};

// On a real case-insensitive volume, two planned files whose names differ only in letter case or
// in Unicode normalisation, moved or copied into one folder with "overwrite": the first lands,
// the second is skipped and keeps its source, so both files still exist somewhere whole. A file
// already there under another case counts as existing and, with "skip", stays as it was.
TEST_F(TransferFault, CaseInsensitiveVolumeKeepsEveryFile) {
    FoldingMount volume(path("fuse-backing"), path("fuse"), path("fuse.log"));
    if (!volume.mounted()) GTEST_SKIP() << volume.error();
    struct Case {
        const char* name;
        bool copy;
        bool sources_on_the_volume;  // a move there renames
        std::string first;
        std::string second;
    };
    const std::string nfc = "Caf\u00e9.wav", nfd = "Cafe\u0301.wav";
    const std::vector<Case> cases = {
        {"copy, case", true, false, "DD_01.wav", "Dd_01.wav"},
        {"move from another volume, case", false, false, "DD_01.wav", "Dd_01.wav"},
        {"move from another volume, NFC then NFD", false, false, nfc, nfd},
        {"move on the volume, case", false, true, "Dd_01.wav", "DD_01.wav"},
        {"move on the volume, NFD then NFC", false, true, nfd, nfc},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(n++);
        const std::string src =
            c.sources_on_the_volume ? volume.path() + "/src-" + tag : path("fuse-src-" + tag);
        const std::string root = volume.path() + "/root-" + tag;
        fs::create_directories(src + "/a");
        fs::create_directories(src + "/b");
        fs::create_directories(root);
        write(src + "/a/" + c.first, "first file");
        write(src + "/b/" + c.second, "second file");
        SortPlan plan;
        plan.folder("X") = {src + "/a/" + c.first, src + "/b/" + c.second};
        SystemFileOperations ops;
        const TransferReport report =
            transfer_files(flatten_plan(plan, root), root, c.copy, ConflictRule::Overwrite, ops);
        EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join("\n").toStdString();
        ASSERT_EQ(report.records.size(), 2u);
        EXPECT_EQ(report.records[1].outcome, Outcome::Skipped);
        EXPECT_EQ(entries(root + "/X"), std::set<std::string>{c.first});
        EXPECT_EQ(read(root + "/X/" + c.first), QByteArray("first file"));
        EXPECT_EQ(read(src + "/b/" + c.second), QByteArray("second file"));
        EXPECT_EQ(present(src + "/a/" + c.first), c.copy);
    }
    {
        SCOPED_TRACE("a file there under another case, skip");
        const std::string root = volume.path() + "/root-existing";
        write(root + "/X/dd_01.wav", "was there");
        write(path("fuse-src-existing/DD_01.wav"), "new");
        SortPlan plan;
        plan.folder("X") = {path("fuse-src-existing/DD_01.wav")};
        SystemFileOperations ops;
        const auto pairs = flatten_plan(plan, root);
        EXPECT_EQ(count_existing_destinations(pairs, ops), 1u);
        const TransferReport report = transfer_files(pairs, root, false, ConflictRule::Skip, ops);
        EXPECT_EQ(report.skipped, QStringList{"DD_01.wav"});
        EXPECT_EQ(read(root + "/X/dd_01.wav"), QByteArray("was there"));
        EXPECT_EQ(read(path("fuse-src-existing/DD_01.wav")), QByteArray("new"));
    }
}

// --- A cross-volume move killed at random moments ---

// A fingerprint of a whole file's contents; nullopt when there is no such file.
std::optional<std::size_t> fingerprint(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::hash<std::string_view>{}(bytes);
}

// The probe moving `src` into `root`, started with its standard output on a pipe.
struct Probe {
    pid_t pid = -1;
    int out = -1;  // read end of the probe's standard output

    Probe(const std::string& src, const std::string& root, const std::string& journals,
          const std::string& log) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const char* argv[] = {TRANSFER_KILL_PROBE, src.c_str(), root.c_str(), journals.c_str(), nullptr};
        if (::posix_spawn(&pid, TRANSFER_KILL_PROBE, &actions, nullptr, const_cast<char**>(argv), environ) !=
            0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out = fds[0];
    }
    ~Probe() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }

    // The next line the probe prints ("" at its end).
    std::string line() {
        std::string text;
        char c;
        while (::read(out, &c, 1) == 1 && c != '\n') text += c;
        return text;
    }
    // Waits for the end; true when the probe was killed by SIGKILL, `exit_code` otherwise.
    bool wait(int& exit_code) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
};

// The files of one run: 30 to 60, from 64 KB to 4 MB (evenly spread on a log scale).
std::map<std::string, std::size_t> make_files(const std::string& src, std::mt19937_64& rng) {
    std::map<std::string, std::size_t> files;
    const int count = std::uniform_int_distribution<int>(30, 60)(rng);
    std::uniform_real_distribution<double> log_size(std::log(64.0 * KB), std::log(4.0 * MB));
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "take_%02d.wav", i);
        const QByteArray bytes = pattern(std::uint64_t(std::exp(log_size(rng))), rng());
        write(src + "/" + name, bytes);
        files[name] =
            std::hash<std::string_view>{}(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    return files;
}

// Where the probe puts a file: "Dialog" when the last digit of its name is odd.
std::string planned(const std::string& root, const std::string& name) {
    const char digit = name[name.find_last_of("0123456789")];
    return root + ((digit - '0') % 2 ? "/Dialog/" : "/Music/Stems/") + name;
}

void clear(const std::string& folder) {
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
}

// Regular files under `root` that are not planned destinations.
std::vector<std::string> leftovers(const std::string& root, const std::set<std::string>& planned_paths) {
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory() && !planned_paths.contains(e.path().string()))
            found.push_back(e.path().string());
    return found;
}

// The journal a killed probe left in `journals`, completed as the next start completes it: its
// records name exactly the files now at their destination, whole ("moved", or "copied" when the
// source is still there too), and nothing else moved; its CSV is the manifest of those records.
void check_recovered_journal(const std::string& journals, const std::string& src, const std::string& root,
                             const std::map<std::string, std::size_t>& files, bool killed) {
    SystemFileOperations ops;
    const std::vector<RecoveredTransfer> recovered = recover_transfer_journals(q(journals), ops);
    EXPECT_TRUE(entries(journals).empty()) << "the journal was not completed";
    if (recovered.empty()) {
        // The run had ended and removed its journal; a kill can still land between that and the
        // probe's exit, but then every file is already at its destination and none at its source.
        if (killed)
            for (const auto& [name, sum] : files) {
                EXPECT_EQ(fingerprint(planned(root, name)), sum) << name << ": no journal, yet not moved";
                EXPECT_FALSE(fingerprint(src + "/" + name).has_value()) << name << ": no journal, yet not moved";
            }
        return;
    }
    ASSERT_EQ(recovered.size(), 1u);
    const RecoveredTransfer& run = recovered.front();
    EXPECT_FALSE(run.header.copy);
    EXPECT_EQ(run.header.session_path, "/Sessions/Film/Film.ptx");
    EXPECT_EQ(run.header.destination_root, root);
    std::set<std::string> recorded;
    for (const TransferRecord& record : run.records) {
        SCOPED_TRACE(record.source + ": " + record.detail);
        const std::string name = fs::path(record.source).filename();
        ASSERT_TRUE(files.contains(name));
        EXPECT_EQ(record.destination, planned(root, name));
        const auto at_source = fingerprint(record.source);
        const auto at_destination = fingerprint(record.destination);
        if (record.outcome == Outcome::Moved) {
            EXPECT_EQ(at_destination, files.at(name));
            EXPECT_FALSE(at_source.has_value());
            recorded.insert(name);
        } else if (record.outcome == Outcome::Copied) {  // stopped before the source was removed
            EXPECT_EQ(at_destination, files.at(name));
            EXPECT_EQ(at_source, files.at(name));
            recorded.insert(name);
        } else {
            EXPECT_EQ(record.outcome, Outcome::Failed);
            EXPECT_EQ(at_source, files.at(name));
        }
    }
    std::set<std::string> landed;
    for (const auto& [name, sum] : files)
        if (fingerprint(planned(root, name))) landed.insert(name);
    EXPECT_EQ(recorded, landed) << "the journal does not list exactly the files at their destination";
    ASSERT_FALSE(run.manifest_path.isEmpty()) << run.error.toStdString();
    EXPECT_EQ(read(run.manifest_path.toStdString()).toStdString(), transfer_manifest_csv(run.records));
    fs::remove(run.manifest_path.toStdString());
}

// After every kill each file is whole at its source or whole at its destination (or both, when
// the kill fell between naming the copy and removing the source); nothing is lost and nothing
// stands half-written under a planned name. The journal the killed run left, completed as the
// next start completes it, records exactly the files that are at their destination (moved, or
// copied when the source is still there too), each whole, and its CSV says so. Running the move
// again then finishes the job and leaves no journal.
TEST_F(TransferFault, KilledCrossVolumeMoveNeverLosesOrHalfWritesAFile) {
    std::string src = path("kill-src");
    if (TmpfsMount* volume = mount("kill-src", 1024 * MB)) src = volume->path();
    const std::string root = other_volume("kill-root");
    if (root.empty()) GTEST_SKIP() << skip_reason_;

    std::uint64_t seed = std::random_device{}();
    if (const char* fixed = std::getenv("VELMOR_KILL_SEED")) seed = std::strtoull(fixed, nullptr, 10);
    std::printf("kill test: seed %llu (set VELMOR_KILL_SEED to repeat), moving %s to %s\n",
                static_cast<unsigned long long>(seed), src.c_str(), root.c_str());
    RecordProperty("seed", std::to_string(seed));
    std::mt19937_64 rng(seed);
    const std::string log = path("probe.log");
    const std::string journals = path("journals");
    fs::create_directories(journals);

    auto bytes_of = [](const std::string& folder) {
        std::uint64_t total = 0;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) total += e.file_size();
        return total;
    };
    // Runs the probe to its end; the seconds its transfer took.
    auto finish = [&]() -> double {
        Probe probe(src, root, journals, log);
        EXPECT_GT(probe.pid, 0);
        EXPECT_EQ(probe.line(), "GO");
        const std::string done = probe.line();
        int code = -1;
        EXPECT_FALSE(probe.wait(code));
        EXPECT_EQ(code, 0) << done << "; see " << log;
        EXPECT_EQ(done.rfind("DONE 0 ", 0), 0u) << done;
        return done.size() > 7 ? std::atof(done.c_str() + 7) : 0.0;
    };

    // One whole run first: the probe works, and how long its transfer takes per byte.
    auto files = make_files(src, rng);
    const std::uint64_t calibration_bytes = bytes_of(src);
    double seconds_per_byte = std::max(finish(), 0.001) / double(calibration_bytes);
    for (const auto& [name, sum] : files) ASSERT_EQ(fingerprint(planned(root, name)), sum) << name;
    ASSERT_TRUE(entries(src).empty());

    int killed_in_time = 0, killed_mid_run = 0;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        clear(src);
        clear(root);
        files = make_files(src, rng);
        const double window = seconds_per_byte * double(bytes_of(src));
        const double delay = std::uniform_real_distribution<double>(0.0, window)(rng);

        Probe probe(src, root, journals, log);
        ASSERT_GT(probe.pid, 0);
        ASSERT_EQ(probe.line(), "GO");
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        ::kill(probe.pid, SIGKILL);
        int code = -1;
        const bool killed = probe.wait(code);

        int at_source = 0, at_destination = 0;
        std::set<std::string> planned_paths;
        for (const auto& [name, sum] : files) {
            SCOPED_TRACE(name);
            const std::string destination = planned(root, name);
            planned_paths.insert(destination);
            const auto from = fingerprint(src + "/" + name);
            const auto to = fingerprint(destination);
            EXPECT_TRUE(!from || *from == sum) << "the source was changed";
            EXPECT_TRUE(!to || *to == sum) << "a partial or wrong file under the planned name";
            EXPECT_TRUE(from || to) << "the file is lost";
            at_source += from.has_value();
            at_destination += to.has_value();
        }
        for (const std::string& left : leftovers(root, planned_paths)) {
            std::printf("  run %d: leftover temporary file %s (%llu bytes)\n", run, left.c_str(),
                        static_cast<unsigned long long>(fs::file_size(left)));
            EXPECT_EQ(fs::path(left).filename().string().front(), '.') << "a leftover that is not hidden";
        }
        check_recovered_journal(journals, src, root, files, killed);
        std::printf(
            "  run %d: %zu files, killed after %.1f ms of ~%.1f%s: %d at the source, %d at the destination\n",
            run, files.size(), delay * 1000, window * 1000, killed ? "" : " (had finished)", at_source,
            at_destination);
        killed_in_time += killed;
        if (killed && at_destination > 0 && at_source > 0) ++killed_mid_run;

        // The same move run again completes it. Its speed refines the estimate (the fastest
        // seen: a busy moment must not push later kills past the end).
        if (const std::uint64_t left = bytes_of(src); left > 0)
            seconds_per_byte = std::min(seconds_per_byte, std::max(finish(), 0.001) / double(left));
        else
            finish();
        for (const auto& [name, sum] : files) EXPECT_EQ(fingerprint(planned(root, name)), sum) << name;
        EXPECT_TRUE(entries(src).empty());
        EXPECT_TRUE(entries(journals).empty()) << "a finished run left its journal";
    }
    // Most kills must fall before the end, some with files on both sides, or this test proved
    // nothing. (The first file takes longest: the process touches its memory for the first time.)
    std::printf("kill test: %d of 20 kills before the end, %d with files on both sides\n", killed_in_time,
                killed_mid_run);
    EXPECT_GE(killed_in_time, 10);
    EXPECT_GE(killed_mid_run, 1);
}

}  // namespace
