// Opening files that must be ordinary files on disk. Opening a named pipe blocks until a writer
// comes, and a device or socket is no document at all: every file the program reads or appends
// to by name (audio, the agreement record, the diagnostics log) goes through here, so such a path
// becomes an error instead of a hang.
#pragma once

#include <fcntl.h>

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor {

// What a path names, following symbolic links.
enum class FileKind {
    Missing,  // nothing there (or a dangling link)
    Regular,  // an ordinary file
    Directory,
    Other,      // named pipe, device, socket
    Unreadable  // the path cannot be examined (permission denied on a folder, name too long, ...)
};

struct OpenedFile {
    int fd = -1;  // the open descriptor (blocking, close-on-exec), or -1
    FileKind kind = FileKind::Missing;
    int error = 0;  // errno of a failed open or stat; 0 when only the kind was wrong

    bool ok() const { return fd >= 0; }
    // Why it failed, in plain words: "no such file", "is a folder", "is not a regular file (a
    // named pipe, device or socket)", or the system's text for the errno. Empty when ok().
    std::string reason() const;
};

// The kind of what `native_path` names. `native_path` holds the bytes the system takes as the
// name (on Linux any bytes but NUL, valid UTF-8 or not); the QString form goes through
// QFile::encodeName.
FileKind file_kind(const std::string& native_path);
FileKind file_kind(const QString& path);

// Opens `native_path` with `flags` (O_RDONLY, O_WRONLY | O_APPEND | O_CREAT, ...) and `mode` for a
// file it creates, never blocking: the open itself is non-blocking and close-on-exec, and the
// descriptor is kept only when fstat shows a regular file, then switched back to blocking mode.
// The caller owns and closes the descriptor.
OpenedFile open_regular_file(const std::string& native_path, int flags = O_RDONLY, int mode = 0666);
OpenedFile open_regular_file(const QString& path, int flags = O_RDONLY, int mode = 0666);

// Opens `file` (its fileName()) in `mode` (ReadOnly, WriteOnly, Append, Truncate combinations)
// only when it is, or becomes by creation, a regular file. On failure `file` stays closed and
// `error`, when given, gets reason(). Text mode and Unbuffered pass through to QFile.
bool open_regular_file(QFile& file, QIODevice::OpenMode mode, std::string* error = nullptr);

// Reads exactly `n` bytes at `offset` of `fd` with pread (the file offset does not move), retrying
// after signals and short reads. False on an error or the end of the file.
bool read_exactly_at(int fd, std::uint64_t offset, std::size_t n, unsigned char* out);

}  // namespace velmor
