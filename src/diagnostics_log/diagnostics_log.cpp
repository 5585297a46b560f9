// Appending, trimming and reading the diagnostics log. One process-wide lock covers the whole
// trim-and-append of an entry, so entries from different threads never interleave.
#include "diagnostics_log/diagnostics_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <chrono>
#include <mutex>

#include "platform/support_dir.h"

namespace velmor {

namespace {

// Recursive so that a crash inside log() on the same thread can still take it.
std::recursive_timed_mutex& log_mutex() {
    static std::recursive_timed_mutex mutex;
    return mutex;
}

// Keeps the last _MAX_LINES lines of an oversized log. Lines are counted on bytes: a line feed
// is never part of a multi-byte UTF-8 sequence, so this matches counting decoded lines.
void trim_if_needed(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.size() <= _MAX_BYTES) return;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray data = file.readAll();
    file.close();

    // The last line needs no line feed of its own; a final line feed ends it.
    const qsizetype last = data.endsWith('\n') ? data.size() - 1 : data.size();
    qsizetype start = -1;
    int feeds = 0;
    for (qsizetype i = last - 1; i >= 0; --i) {
        if (data.at(i) == '\n' && ++feeds == _MAX_LINES) {
            start = i + 1;
            break;
        }
    }
    if (start < 0) return;  // _MAX_LINES lines or fewer: all are kept

    // Decoding with replacement and encoding again turns undecodable bytes into U+FFFD.
    const QByteArray kept = QString::fromUtf8(data.constData() + start, data.size() - start).toUtf8();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return;
    if (out.write(kept) != kept.size()) {
        out.cancelWriting();
        return;
    }
    out.commit();
}

QByteArray format_entry(const QByteArray& msg_utf8, std::string_view level) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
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

// The whole of one log() call; every failure is swallowed.
void write_entry(const QByteArray& msg_utf8, std::string_view level) noexcept {
    try {
        const QString folder = app_support_dir();
        if (!QDir().mkpath(folder)) return;
        const QString path = log_file_path();
        trim_if_needed(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        file.write(format_entry(msg_utf8, level));
        file.close();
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
    QFile file(log_file_path());
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(no diagnostics recorded yet)");
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return QStringLiteral("(no diagnostics recorded yet)");
    return QString::fromUtf8(bytes);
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

}  // namespace detail

}  // namespace velmor
