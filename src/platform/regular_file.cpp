// Regular-file-only opening. The open carries O_NONBLOCK so that a named pipe without a writer
// (or, for writing, without a reader) returns at once instead of waiting; fstat on the open
// descriptor then decides, so a path swapped for a pipe between a check and the open is still
// refused.
#include "platform/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmor {

namespace {

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    return FileKind::Other;
}

int open_flags(QIODevice::OpenMode mode) {
    int flags = 0;
    const bool read = mode & QIODevice::ReadOnly;
    const bool write = (mode & QIODevice::WriteOnly) || (mode & QIODevice::Append);
    flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (write && !(mode & QIODevice::ExistingOnly)) flags |= O_CREAT;
    if (mode & QIODevice::NewOnly) flags |= O_CREAT | O_EXCL;
    if (mode & QIODevice::Append) flags |= O_APPEND;
    // As QFile does: writing alone replaces the contents unless appending or reading too.
    if ((mode & QIODevice::Truncate) ||
        (write && !read && !(mode & QIODevice::Append) && !(mode & QIODevice::NewOnly)))
        flags |= O_TRUNC;
    return flags;
}

}  // namespace

std::string OpenedFile::reason() const {
    if (ok()) return {};
    switch (kind) {
        case FileKind::Directory:
            return "is a folder, not a file";
        case FileKind::Other:
            return "is not a regular file (a named pipe, device or socket)";
        case FileKind::Missing:
            if (error == 0 || error == ENOENT) return "no such file";
            break;
        case FileKind::Regular:
        case FileKind::Unreadable:
            break;
    }
    return error != 0 ? std::strerror(error) : "cannot be opened";
}

FileKind file_kind(const std::string& native_path) {
    struct stat st {};
    if (::stat(native_path.c_str(), &st) == 0) return kind_of(st.st_mode);
    return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unreadable;
}

FileKind file_kind(const QString& path) { return file_kind(QFile::encodeName(path).toStdString()); }

OpenedFile open_regular_file(const std::string& native_path, int flags, int mode) {
    OpenedFile out;
    // An embedded NUL would silently name a different file.
    if (native_path.empty() || native_path.find('\0') != std::string::npos) {
        out.error = ENOENT;
        return out;
    }
    int fd;
    do {
        fd = ::open(native_path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        out.error = errno;
        // ENXIO (a pipe without a reader), EISDIR and the like: say what is there.
        out.kind = file_kind(native_path);
        if (out.kind == FileKind::Regular) out.kind = FileKind::Unreadable;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.error = errno;
        out.kind = FileKind::Unreadable;
        ::close(fd);
        return out;
    }
    out.kind = kind_of(st.st_mode);
    if (out.kind != FileKind::Regular) {
        ::close(fd);
        return out;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    out.fd = fd;
    return out;
}

OpenedFile open_regular_file(const QString& path, int flags, int mode) {
    return open_regular_file(QFile::encodeName(path).toStdString(), flags, mode);
}

bool open_regular_file(QFile& file, QIODevice::OpenMode mode, std::string* error) {
    const OpenedFile opened = open_regular_file(file.fileName(), open_flags(mode));
    if (!opened.ok()) {
        if (error) *error = opened.reason();
        return false;
    }
    if (!file.open(opened.fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        if (error) *error = file.errorString().toStdString();
        return false;
    }
    return true;
}

bool read_exactly_at(int fd, std::uint64_t offset, std::size_t n, unsigned char* out) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

}  // namespace velmor
