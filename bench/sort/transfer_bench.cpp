// Speed of the file transfer on a real disk.
//   - Copy: 2 GB in 200 files into another folder of the same volume, every file forced to disk,
//     with transfer_files (checksum while reading, read-back check, rename into place) against
//     the peer measured in the same run: `cp SOURCE DEST` then `sync DEST` for each file, each a
//     process of its own started without a shell. After one unmeasured round the two take turns
//     at going first; each destination is removed (and the disk synced) before the next round.
//     Goal: ratio <= 1.3.
//   - Move: 10,000 small files into ten folders of the same volume (renames), against a rename(2)
//     loop over as many files followed by one flush of each folder it touched (the least that
//     makes the new entries durable). Goal: under 2 s.
// The data lives in a temporary folder under FOLDER (not a RAM disk: the disk is what is
// measured) and is removed at the end. The copy needs about twice COPY_MB free there; the
// benchmark checks first and says so.
//
//   transfer_bench [COPY_MB] [ROUNDS] [MOVE_FILES] [FOLDER]
//       (defaults 2048, 4, 10000, and $TMPDIR or /tmp)
#include <fcntl.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "velmor/sort/file_transfer.h"

extern char** environ;

using namespace velmor;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MB = 1024 * 1024;

// The benchmark's data folder, removed however the program ends.
std::string data_folder;
void remove_data() {
    if (!data_folder.empty()) fs::remove_all(data_folder);
}

std::uint64_t free_bytes(const std::string& path) {
    struct statvfs vfs {};
    return ::statvfs(path.c_str(), &vfs) == 0 ? std::uint64_t(vfs.f_bavail) * vfs.f_frsize : 0;
}

// Runs `program` (looked up on PATH) with `args` and waits; false unless it exits with 0.
bool run_process(const char* program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `count` files of `size` bytes in `folder`, forced to disk; their paths. Each 4 KB block starts
// with the file's and the block's number, so no two blocks are alike.
std::vector<std::string> write_files(const std::string& folder, int count, std::uint64_t size) {
    fs::create_directories(folder);
    std::vector<char> block(1 * MB);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char((i * 2654435761u) >> 13);
    std::vector<std::string> paths;
    for (int f = 0; f < count; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "take_%05d.wav", f);
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        for (std::uint64_t written = 0; written < size;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(block.size(), size - written));
            for (std::size_t b = 0; b < n; b += 4096) {
                const std::uint64_t tag[2] = {std::uint64_t(f), (written + b) / 4096};
                std::memcpy(block.data() + b, tag, std::min<std::size_t>(sizeof tag, n - b));
            }
            if (::write(fd, block.data(), n) != ssize_t(n)) {
                std::perror(path.c_str());
                std::exit(1);
            }
            written += n;
        }
        ::close(fd);
        paths.push_back(path);
    }
    ::sync();
    return paths;
}

void flush_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::fsync(fd) != 0) {
        std::perror(folder.c_str());
        std::exit(1);
    }
    ::close(fd);
}

void remove_and_sync(const std::string& folder) {
    fs::remove_all(folder);
    ::sync();
}

double transfer_seconds(const std::vector<TransferPair>& pairs, const std::string& root, bool copy) {
    SystemFileOperations ops;
    TransferReport report;
    const double s =
        bench::seconds_of([&] { report = transfer_files(pairs, root, copy, ConflictRule::Overwrite, ops); });
    if (!report.errors.isEmpty()) {
        std::fprintf(stderr, "transfer failed: %s\n", report.errors.join("; ").toUtf8().constData());
        std::exit(1);
    }
    return s;
}

void copy_case(const std::string& base, std::uint64_t total_mb, int rounds) {
    const int count = 200;
    const std::uint64_t size = total_mb * MB / count;
    const std::string src = base + "/copy-src";
    std::printf("copy: %d files of %.1f MB (%llu MB) on the same volume, each file flushed\n", count,
                double(size) / MB, static_cast<unsigned long long>(total_mb));
    std::fflush(stdout);
    const std::vector<std::string> sources = write_files(src, count, size);

    SortPlan plan;
    for (const std::string& s : sources) plan.folder("Reel 1").push_back(s);
    const std::string ours_root = base + "/copy-ours";
    const std::string peer_root = base + "/copy-peer";

    auto ours = [&] {
        fs::create_directories(ours_root);
        const double s = transfer_seconds(flatten_plan(plan, ours_root), ours_root, true);
        remove_and_sync(ours_root);
        return s;
    };
    auto peer = [&] {
        fs::create_directories(peer_root + "/Reel 1");
        const double s = bench::seconds_of([&] {
            for (const std::string& source : sources) {
                const std::string dest = peer_root + "/Reel 1/" + fs::path(source).filename().string();
                if (!run_process("cp", {source, dest}) || !run_process("sync", {dest})) {
                    std::fprintf(stderr, "cp or sync failed for %s\n", source.c_str());
                    std::exit(1);
                }
            }
        });
        remove_and_sync(peer_root);
        return s;
    };

    // The first writes after the sources were made run slow on a virtual disk whichever side
    // does them: one unmeasured round of the peer first.
    std::printf("  warm-up, cp + sync: %.2f s (not counted)\n", peer());
    std::vector<double> ours_s, peer_s, ratios;
    for (int r = 0; r < rounds; ++r) {
        double o, p;
        if (r % 2 == 0) {
            o = ours();
            p = peer();
        } else {
            p = peer();
            o = ours();
        }
        ours_s.push_back(o);
        peer_s.push_back(p);
        ratios.push_back(o / p);
        std::printf("  round %d (%s first): transfer_files %.2f s, cp + sync %.2f s, ratio %.2f\n", r + 1,
                    r % 2 == 0 ? "transfer_files" : "cp + sync", o, p, o / p);
        std::fflush(stdout);
    }
    std::printf(
        "  median: transfer_files %.2f s (%.0f MB/s), cp + sync %.2f s (%.0f MB/s); ratio %.2f (goal <= "
        "1.3)\n",
        bench::median(ours_s), double(total_mb) / bench::median(ours_s), bench::median(peer_s),
        double(total_mb) / bench::median(peer_s), bench::median(ratios));
    fs::remove_all(src);
}

void move_case(const std::string& base, int count, int rounds) {
    std::printf("move: %d files of 4 KB into 10 folders of the same volume\n", count);
    std::fflush(stdout);
    std::vector<double> ours_s, peer_s;
    for (int r = 0; r < rounds; ++r) {
        const std::string src = base + "/move-src";
        const std::string root = base + "/move-root";
        const std::vector<std::string> sources = write_files(src, count, 4096);
        SortPlan plan;
        for (int i = 0; i < count; ++i) plan.folder("Reel " + std::to_string(i % 10)).push_back(sources[i]);
        fs::create_directories(root);
        const auto pairs = flatten_plan(plan, root);
        const double o = transfer_seconds(pairs, root, false);
        remove_and_sync(root);
        remove_and_sync(src);

        const std::vector<std::string> again = write_files(src, count, 4096);
        for (int f = 0; f < 10; ++f) fs::create_directories(root + "/Reel " + std::to_string(f));
        const double p = bench::seconds_of([&] {
            for (int i = 0; i < count; ++i) {
                const std::string to =
                    root + "/Reel " + std::to_string(i % 10) + "/" + fs::path(again[i]).filename().string();
                if (::rename(again[i].c_str(), to.c_str()) != 0) {
                    std::perror(to.c_str());
                    std::exit(1);
                }
            }
            for (int f = 0; f <= 10; ++f) flush_folder(f < 10 ? root + "/Reel " + std::to_string(f) : src);
        });
        remove_and_sync(root);
        remove_and_sync(src);
        ours_s.push_back(o);
        peer_s.push_back(p);
        std::printf("  round %d: transfer_files %.3f s, rename loop + folder flushes %.3f s\n", r + 1, o, p);
        std::fflush(stdout);
    }
    std::printf(
        "  median: transfer_files %.3f s (goal < 2), rename loop + folder flushes %.3f s; ratio %.1f\n",
        bench::median(ours_s), bench::median(peer_s), bench::median(ours_s) / bench::median(peer_s));
}

}  // namespace

int main(int argc, char** argv) {
    const int copy_mb = bench::int_argument(argc, argv, 1, 2048, 1);
    const int rounds = bench::int_argument(argc, argv, 2, 4, 1);
    const int move_files = bench::int_argument(argc, argv, 3, 10000, 1);
    std::string folder = argc > 4 ? argv[4] : "";
    if (folder.empty())
        folder = std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";

    // The sources, one destination at a time, and some room for the file system's own needs.
    const std::uint64_t needed =
        2 * std::uint64_t(copy_mb) * MB + std::uint64_t(move_files) * 8192 + 256 * MB;
    const std::uint64_t available = free_bytes(folder);
    std::printf("data under %s: needs %llu MB free, has %llu MB\n", folder.c_str(),
                static_cast<unsigned long long>(needed / MB),
                static_cast<unsigned long long>(available / MB));
    if (available < needed) {
        std::fprintf(stderr, "not enough free space in %s; pass a smaller COPY_MB or another FOLDER\n",
                     folder.c_str());
        return 1;
    }
    std::string base = folder + "/velmor-transfer-bench-XXXXXX";
    if (!::mkdtemp(base.data())) {
        std::perror(base.c_str());
        return 1;
    }
    data_folder = base;
    std::atexit(remove_data);
    copy_case(base, std::uint64_t(copy_mb), rounds);
    move_case(base, move_files, rounds);
    return 0;
}
