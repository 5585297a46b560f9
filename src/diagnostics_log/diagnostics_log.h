// The diagnostics log: diagnostics.log in the application-support folder, UTF-8, one entry per
// call: "[2026-03-01 09:05:07] [WARNING] message\n" in local time. It is only ever appended to
// or trimmed, never leaves the machine by itself, and may be written from any thread. Logging
// never fails towards its caller: when the file cannot be written the entry is lost quietly.
#pragma once

#include <QString>
#include <QtGlobal>
#include <string_view>

#include "diagnostics_log/app_info.h"

namespace velmor {

// Above this size in bytes the log is trimmed before the next entry is appended…
inline constexpr qint64 _MAX_BYTES = 1000000;
// …to its last this many physical lines (a multi-line entry may be cut at the start).
inline constexpr int _MAX_LINES = 2000;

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

}  // namespace detail

}  // namespace velmor
