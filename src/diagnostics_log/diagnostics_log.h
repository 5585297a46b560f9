// The diagnostics log: diagnostics.log in the application-support folder, UTF-8, one entry per
// call: "[2026-03-01 09:05:07] [WARNING] message\n" in local time. It is only ever appended to
// or trimmed, never leaves the machine by itself, and may be written from any thread. Logging
// never fails towards its caller: when the file cannot be written the entry is lost quietly.
// Only a regular file is read or written: a FIFO or device in its place would block for ever, so
// it counts as a log that cannot be opened.
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <string_view>

#include "diagnostics_log/app_info.h"
#include "diagnostics_log/signal_safe_text.h"

namespace velmor {

// Above this size in bytes the log is trimmed before the next entry is appended…
inline constexpr qint64 MAX_BYTES = 1000000;
// …to its last this many physical lines (a multi-line entry may be cut at the start).
inline constexpr int MAX_LINES = 2000;

// Appends one entry. `msg` is written unchanged (line feeds included); `level` ("info",
// "warning", "error") is written upper-cased. Thread-safe; never throws.
void log(const QString& msg, std::string_view level = "info") noexcept;
void log(std::string_view msg_utf8, std::string_view level = "info") noexcept;
void log(const char* msg_utf8, std::string_view level = "info") noexcept;

// "=== Velmor v<version> launched ===" at level info.
void log_startup(std::string_view version) noexcept;

// Full path of diagnostics.log (the file may not exist).
QString log_file_path();

// The whole log, undecodable bytes replaced by U+FFFD; "(no diagnostics recorded yet)" when the
// file cannot be opened or read.
QString read_log_text();

namespace detail {

// Writes one entry for the crash hook: waits at most `wait_ms` for the log lock and writes even
// without it, so a crash while another thread (or this one) is logging still gets recorded.
void log_crash_entry(std::string_view msg_utf8, int wait_ms) noexcept;

// An entry written from a signal handler, where nothing may allocate or take a lock (the crash
// may have happened inside malloc, or inside log itself). The log keeps what such an entry needs
// ready in plain memory: the file's path and the local time's offset from UTC, noted when the
// crash hook is installed and again by every entry logged since.
void prepare_signal_entries() noexcept;

// Async-signal-safe. Waits at most `wait_ms` for an entry another thread is writing (not for one
// this thread was writing when it crashed), opens the log for appending, by path, so a trim
// since is no matter, and writes "[local time] [ERROR] ". Returns the descriptor for the rest
// of the message, which must end with a line feed, or -1 when the log cannot be written. Entries
// other threads log until end_signal_entry are dropped, so none lands inside this one.
int begin_signal_entry(int wait_ms) noexcept;
// Async-signal-safe: closes `fd` (when not -1); other threads' entries are written again.
void end_signal_entry(int fd) noexcept;

// "yyyy-MM-dd HH:mm:ss" of `seconds` since 1970-01-01 00:00:00, appended to `out` without
// allocating; the caller shifts UTC seconds to local time first. Async-signal-safe.
void append_log_stamp(std::int64_t seconds, FixedText& out) noexcept;

}  // namespace detail

}  // namespace velmor
