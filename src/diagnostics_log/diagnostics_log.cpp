// Appending, trimming and reading the diagnostics log. One process-wide lock covers the whole
// trim-and-append of an entry, so entries from different threads never interleave. A crash hook
// running inside a signal handler cannot take that lock, so it and the ordinary writers meet
// through two atomic flags instead (see begin_signal_entry).
#include "diagnostics_log/diagnostics_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/regular_file.h"
#include "platform/support_dir.h"

namespace velmor {

namespace {

// Recursive so that a crash inside log() on the same thread can still take it.
std::recursive_timed_mutex& log_mutex() {
    static std::recursive_timed_mutex mutex;
    return mutex;
}

// What an entry written from a signal handler needs, kept where the handler can read it without
// allocating. The path alternates between two buffers: the one being rewritten is never the
// one a handler may be reading. Written by log entries, which hold the log lock (only a crash
// entry that gave up waiting for it writes without).
char g_signal_paths[2][PATH_MAX];
std::atomic<int> g_signal_path_slot{-1};
std::atomic<std::int64_t> g_utc_offset_s{0};

// Ordinary entries being written right now (normally 0 or 1; the crash hook may write one
// beside another after its wait), and whether a signal handler is writing its entry. Each side
// raises its own flag before it looks at the other's, so they never both go ahead.
std::atomic<int> g_entries_in_progress{0};
std::atomic<bool> g_signal_entry_open{false};
// Ordinary entries this thread is in the middle of: a crash there must not wait for itself.
thread_local int t_entries_in_progress = 0;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

// open_regular_file for the signal handler, which may not allocate: `path` opened only when it
// is a regular file, without blocking on a FIFO in its place; -1 otherwise, with errno from
// open when that failed. Async-signal-safe.
int open_regular_in_signal(const char* path, int flags) noexcept {
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

// The whole of the regular file `path`; nullopt for anything else or on a read error.
std::optional<QByteArray> read_regular(const QString& path) {
    QFile file(path);
    if (!open_regular_file(file, QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// Keeps the last MAX_LINES lines of an oversized log. Lines are counted on bytes: a line feed
// is never part of a multi-byte UTF-8 sequence, so this matches counting decoded lines.
void trim_if_needed(const QString& path, const QByteArray& native_path) {
    struct stat info {};
    if (::stat(native_path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= MAX_BYTES)
        return;
    const std::optional<QByteArray> read = read_regular(path);
    if (!read) return;
    const QByteArray& data = *read;

    // The last line needs no line feed of its own; a final line feed ends it.
    const qsizetype last = data.endsWith('\n') ? data.size() - 1 : data.size();
    qsizetype start = -1;
    int feeds = 0;
    for (qsizetype i = last - 1; i >= 0; --i) {
        if (data.at(i) == '\n' && ++feeds == MAX_LINES) {
            start = i + 1;
            break;
        }
    }
    if (start < 0) return;  // MAX_LINES lines or fewer: all are kept

    // Decoding with replacement and encoding again turns undecodable bytes into U+FFFD.
    const QByteArray kept = QString::fromUtf8(data.constData() + start, data.size() - start).toUtf8();
    QSaveFile out(path);
    // Unbuffered, so a full disk shows in write()'s count instead of a cut-short log committed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    if (out.write(kept) != kept.size()) {
        out.cancelWriting();
        return;
    }
    out.commit();
}

QByteArray format_entry(const QDateTime& now, const QByteArray& msg_utf8, std::string_view level) {
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString upper = QString::fromUtf8(level.data(), qsizetype(level.size())).toUpper();
    QByteArray entry;
    entry.reserve(msg_utf8.size() + 40);
    entry += '[';
    entry += stamp.toUtf8();
    entry += "] [";
    entry += upper.toUtf8();
    entry += "] ";
    entry += msg_utf8;
    entry += '\n';
    return entry;
}

// Notes the log's path and the current offset of local time for an entry from a signal handler.
// The offset is refreshed with every entry, so a change of summer time is picked up.
void remember_for_signal_entries(const QByteArray& native_path, const QDateTime& now) {
    g_utc_offset_s.store(now.offsetFromUtc());
    if (native_path.size() >= PATH_MAX) return;
    const int slot = g_signal_path_slot.load();
    if (slot >= 0 && native_path == g_signal_paths[slot]) return;
    const int next = slot == 0 ? 1 : 0;
    std::memcpy(g_signal_paths[next], native_path.constData(), size_t(native_path.size()) + 1);
    g_signal_path_slot.store(next);
}

// Marks an ordinary entry in progress for as long as it lives.
class EntryInProgress {
public:
    EntryInProgress() {
        ++t_entries_in_progress;
        g_entries_in_progress.fetch_add(1);
    }
    ~EntryInProgress() {
        g_entries_in_progress.fetch_sub(1);
        --t_entries_in_progress;
    }
    EntryInProgress(const EntryInProgress&) = delete;
    EntryInProgress& operator=(const EntryInProgress&) = delete;
};

// The whole of one log() call; every failure is swallowed.
void write_entry(const QByteArray& msg_utf8, std::string_view level) noexcept {
    try {
        const EntryInProgress in_progress;
        // A signal handler is writing a crash entry: the process is ending, and an entry written
        // now would land in the middle of that one.
        if (g_signal_entry_open.load()) return;

        const QString folder = app_support_dir();
        if (!QDir().mkpath(folder)) return;
        const QString path = log_file_path();
        const QByteArray native_path = QFile::encodeName(path);
        const QDateTime now = QDateTime::currentDateTime();
        remember_for_signal_entries(native_path, now);
        trim_if_needed(path, native_path);
        const int fd = open_regular_file(path, O_WRONLY | O_APPEND | O_CREAT).fd;
        if (fd < 0) return;
        const QByteArray entry = format_entry(now, msg_utf8, level);
        write_fully(fd, entry.constData(), size_t(entry.size()));
        ::close(fd);
    } catch (...) {
    }
}

void locked_write(const QByteArray& msg_utf8, std::string_view level) noexcept {
    try {
        std::lock_guard<std::recursive_timed_mutex> lock(log_mutex());
        write_entry(msg_utf8, level);
    } catch (...) {
    }
}

// Creates the folder that holds `path` (one level), as the first entry would. Async-signal-safe.
void make_parent_folder(const char* path) noexcept {
    char folder[PATH_MAX];
    std::size_t cut = 0;
    for (std::size_t i = 0; path[i] != '\0' && i < PATH_MAX - 1; ++i) {
        folder[i] = path[i];
        if (path[i] == '/') cut = i;
    }
    if (cut == 0) return;
    folder[cut] = '\0';
    ::mkdir(folder, 0777);
}

}  // namespace

void log(const QString& msg, std::string_view level) noexcept {
    try {
        locked_write(msg.toUtf8(), level);
    } catch (...) {
    }
}

void log(std::string_view msg_utf8, std::string_view level) noexcept {
    try {
        locked_write(QByteArray(msg_utf8.data(), qsizetype(msg_utf8.size())), level);
    } catch (...) {
    }
}

void log(const char* msg_utf8, std::string_view level) noexcept {
    log(std::string_view(msg_utf8 ? msg_utf8 : ""), level);
}

void log_startup(std::string_view version) noexcept {
    try {
        std::string line = "=== ";
        line += APP_NAME;
        line += " v";
        line += version;
        line += " launched ===";
        log(std::string_view(line), "info");
    } catch (...) {
    }
}

QString log_file_path() { return app_support_dir() + QStringLiteral("/diagnostics.log"); }

QString read_log_text() {
    const QString fallback = QStringLiteral("(no diagnostics recorded yet)");
    const std::optional<QByteArray> bytes = read_regular(log_file_path());
    return bytes ? QString::fromUtf8(*bytes) : fallback;
}

namespace detail {

void log_crash_entry(std::string_view msg_utf8, int wait_ms) noexcept {
    try {
        const QByteArray msg(msg_utf8.data(), qsizetype(msg_utf8.size()));
        std::unique_lock<std::recursive_timed_mutex> lock(log_mutex(), std::defer_lock);
        // Better an entry written beside another thread's than no entry at all.
        (void)lock.try_lock_for(std::chrono::milliseconds(wait_ms));
        write_entry(msg, "error");
    } catch (...) {
    }
}

void prepare_signal_entries() noexcept {
    try {
        std::lock_guard<std::recursive_timed_mutex> lock(log_mutex());
        remember_for_signal_entries(QFile::encodeName(log_file_path()), QDateTime::currentDateTime());
    } catch (...) {
    }
}

int begin_signal_entry(int wait_ms) noexcept {
    g_signal_entry_open.store(true);
    if (t_entries_in_progress == 0) {
        const timespec one_ms{0, 1000000};
        for (int waited = 0; g_entries_in_progress.load() > 0 && waited < wait_ms; ++waited)
            ::nanosleep(&one_ms, nullptr);
    }

    const int slot = g_signal_path_slot.load();
    if (slot < 0) return -1;
    const char* path = g_signal_paths[slot];
    int fd = open_regular_in_signal(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0 && errno == ENOENT) {
        make_parent_folder(path);
        fd = open_regular_in_signal(path, O_WRONLY | O_APPEND | O_CREAT);
    }
    if (fd < 0) return -1;

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    FixedText head;
    head.append("[");
    append_log_stamp(std::int64_t(now.tv_sec) + g_utc_offset_s.load(), head);
    head.append("] [ERROR] ");
    write_fully(fd, head);
    return fd;
}

void end_signal_entry(int fd) noexcept {
    if (fd >= 0) ::close(fd);
    g_signal_entry_open.store(false);
}

void append_log_stamp(std::int64_t seconds, FixedText& out) noexcept {
    // Floor division, so moments before 1970 land on the right day.
    std::int64_t days = seconds / 86400;
    std::int64_t second_of_day = seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    // Civil date from a day count (H. Hinnant's days-to-civil): years counted from March, so the
    // leap day is the last day of its year, in 400-year eras of 146097 days.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t day_of_era = z - era * 146097;  // 0 … 146096
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;  // 0 … 399
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;  // 0 … 11
    const std::int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    const std::int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    out.append_number(year, 4).append("-").append_number(month, 2).append("-").append_number(day, 2);
    out.append(" ").append_number(second_of_day / 3600, 2).append(":");
    out.append_number(second_of_day / 60 % 60, 2).append(":").append_number(second_of_day % 60, 2);
}

}  // namespace detail

}  // namespace velmor
