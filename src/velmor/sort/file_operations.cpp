// The real file system under the transfer's file operations (POSIX calls; macOS and Linux).
#include "velmor/sort/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xxhash.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/full_flush.h"
#include "platform/regular_file.h"

namespace velmor {

namespace {

// Copy buffer: large enough that the system calls cost nothing beside the disk.
constexpr std::size_t COPY_BUFFER_BYTES = 4 * 1024 * 1024;

std::string errno_text(int error) { return std::strerror(error); }

// The system error `error_number` after `prefix`, with its kind.
FileError errno_error(int error_number, const std::string& prefix = {}) {
    return {file_error_kind(error_number), prefix + errno_text(error_number)};
}

// `error` with `prefix` before its text.
FileError prefixed(const std::string& prefix, const FileError& error) {
    return {error.kind, prefix + error.text};
}

FileStatus status_of(const struct stat& st) {
    FileStatus s;
    if (S_ISREG(st.st_mode))
        s.kind = FileStatus::Kind::Regular;
    else if (S_ISDIR(st.st_mode))
        s.kind = FileStatus::Kind::Directory;
    else if (S_ISLNK(st.st_mode))
        s.kind = FileStatus::Kind::Link;
    else
        s.kind = FileStatus::Kind::Other;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = static_cast<std::uint64_t>(st.st_size);
    return s;
}

// Missing includes ENOTDIR: if "/a/b" is a file, nothing can exist at "/a/b/c". Other errors give
// Unreadable, so a path that could not be looked at is not taken for a free one. A link whose
// target is gone is Missing with `follow` and Link without it.
FileStatus stat_path(const std::string& path, bool follow) {
    struct stat st {};
    const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc == 0) return status_of(st);
    FileStatus s;
    s.kind = errno == ENOENT || errno == ENOTDIR ? FileStatus::Kind::Missing : FileStatus::Kind::Unreadable;
    return s;
}

// One write() may take just part of the data, so the loop goes on with the rest. After a failure
// some of the bytes may already be in the file.
bool write_all(int fd, const unsigned char* data, std::size_t n, FileError& error) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            error = errno_error(errno);
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// XXH3 of `fd` read from `offset` 0 to its end with pread.
std::optional<std::uint64_t> checksum_fd(int fd, FileError& error) {
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), XXH3_freeState);
    XXH3_64bits_reset(state.get());
    std::vector<unsigned char> buffer(COPY_BUFFER_BYTES);
    off_t offset = 0;
    for (;;) {
        // pread leaves the descriptor's own position alone, so a staged file can be read from its
        // start although its position stands at the end after the copy.
        const ssize_t r = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (r < 0) {
            if (errno == EINTR) continue;
            error = errno_error(errno, "could not read back: ");
            return std::nullopt;
        }
        if (r == 0) break;
        XXH3_64bits_update(state.get(), buffer.data(), static_cast<std::size_t>(r));
        offset += r;
    }
    return XXH3_64bits_digest(state.get());
}

// Sixteen hex digits and the closing zero. The generator is per thread, so no lock is needed. A
// clash is unlikely but possible, which is why the callers try again when a name is taken.
std::string random_suffix() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
    return text;
}

// A new file in `folder` open for reading and writing: nameless where the system can do that
// (nothing is left behind if the process dies), else under a hidden temporary name.
int create_staging_file(const std::string& folder, std::string& temp_path, FileError& error) {
#if defined(O_TMPFILE)
    // With O_TMPFILE the path is that of the folder, and the file gets no entry in it. O_EXCL must
    // stay out here, because it would forbid the later linkat in publish(). Mode 0600 keeps the
    // unfinished copy to its owner until stage() sets the source's bits.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // An empty temp_path marks a nameless file; publish() and discard() decide by it.
        temp_path.clear();
        return fd;
    }
    // Some file systems (network shares, FAT) cannot: fall back to a named file.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error = errno_error(errno);
        return -1;
    }
#endif
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string path = folder + "/.velmor-partial-" + random_suffix();
        // O_EXCL makes a taken name fail instead of opening the file that is there. That failure
        // alone is worth another name; the others would come again.
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            temp_path = path;
            return fd;
        }
        if (errno != EEXIST) {
            error = errno_error(errno);
            return -1;
        }
    }
    error = {FileError::Kind::Other, "no free temporary name"};
    return -1;
}

// Gives `from` the name `to` unless a file is there (EEXIST then); 0 or the errno. The system's
// exclusive rename where it has one; else a hard link, which fails on a taken name, and the old
// name's removal; on a volume without hard links (FAT, exFAT) a look first and a rename, which
// leaves only the moment between the two open.
int rename_no_replace(const std::string& from, const std::string& to) {
#if defined(__APPLE__)
    if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
    // Just the errors that mean the exclusive rename is not available lead on to the hard link.
    // The rest, EEXIST among them, are the answer.
    if (errno != ENOTSUP && errno != EINVAL) return errno;
#elif defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
    // For a moment the file has both names. That order matters: the new name is claimed before the
    // old one goes, so the file is never without a name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0) return 0;
        // Kept before the next unlink, which may set errno itself.
        const int unlink_errno = errno;
        ::unlink(to.c_str());  // back as it was: the file under its old name only
        return unlink_errno;
    }
    // Linux reports EPERM for a volume without hard links, and EMLINK means that the file can take
    // no more of them. A rename may still work in these cases.
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;
    struct stat st {};
    // lstat and not stat, so a link with a missing target also counts as a taken name.
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

// Folds errno values into the few kinds callers tell apart. A used-up quota counts as no space, a
// path that runs through a file as not found, and a folder where a file should go as in the way.
FileError::Kind file_error_kind(int error_number) {
    switch (error_number) {
        case ENOENT:
        case ENOTDIR:
            return FileError::Kind::NotFound;
        case ENOSPC:
        case EDQUOT:
            return FileError::Kind::NoSpace;
        case EEXIST:
        case ENOTEMPTY:
        case EISDIR:
            return FileError::Kind::InTheWay;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileError::Kind::Permission;
        case EXDEV:
            return FileError::Kind::CrossVolume;
        default:
            return FileError::Kind::Other;
    }
}

// Fixed width with leading zeros: 255 becomes "00000000000000ff".
std::string checksum_text(std::uint64_t checksum) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(checksum));
    return text;
}

FileStatus SystemFileOperations::status(const std::string& path) { return stat_path(path, true); }

FileStatus SystemFileOperations::link_status(const std::string& path) { return stat_path(path, false); }

// Works down one level at a time: "a/b" under "/r" checks or makes "/r/a", then "/r/a/b". The root
// is never created and may itself be a link to a folder, as status() follows links; the levels
// below may not be links. After a failure the levels already made stay.
bool SystemFileOperations::make_folders(const std::string& root, const std::string& subpath,
                                        FileError& error) {
    if (status(root).kind != FileStatus::Kind::Directory) {
        error = {FileError::Kind::NotFound, "the destination folder is missing"};
        return false;
    }
    if (subpath == ".") return true;
    std::string path = root;
    std::size_t start = 0;
    while (start <= subpath.size()) {
        // The last part has no slash after it, so min() turns npos into the length. For "a/b" the
        // ends are 1 and 3, and `start` goes 0, 2, 4, which ends the loop.
        const std::size_t end = std::min(subpath.find('/', start), subpath.size());
        path += '/';
        path.append(subpath, start, end - start);
        start = end + 1;
        const FileStatus here = link_status(path);
        if (here.kind == FileStatus::Kind::Directory) continue;
        if (here.kind == FileStatus::Kind::Link) {
            error = {FileError::Kind::InTheWay, "the folder \"" + path + "\" is a symbolic link"};
            return false;
        }
        if (here.kind != FileStatus::Kind::Missing) {
            error = {FileError::Kind::InTheWay, "\"" + path + "\" is in the way of a folder"};
            return false;
        }
        // EEXIST is let through because someone else may have made the folder since the look
        // above; the next check then decides by what is really there.
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            error = errno_error(errno, "could not create the folder \"" + path + "\": ");
            return false;
        }
        if (link_status(path).kind != FileStatus::Kind::Directory) {
            error = {FileError::Kind::Other, "could not create the folder \"" + path + "\""};
            return false;
        }
    }
    return true;
}

// Copies the source into a new file in `folder` and hashes the bytes as they are read, so the
// result of checksum() can be compared with staged.checksum. `folder` has to be on the
// destination's volume, since publish() links or renames and neither crosses volumes. On success
// the caller owns the staged file and ends it with publish() or discard(); a failure here has
// already discarded it.
std::optional<StagedFile> SystemFileOperations::stage(const std::string& source, const std::string& folder,
                                                      FileError& error) {
    const OpenedFile in = open_regular_file(source);
    if (!in.ok()) {
        if (in.kind == FileKind::Missing && (in.error == 0 || in.error == ENOENT))
            error = {FileError::Kind::NotFound, "the source file is missing"};
        else
            error = {file_error_kind(in.error), "could not open the source: " + in.reason()};
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } in_closer{in.fd};
    // Read before the copy starts, so the access time given to the copy is the one from before
    // these reads.
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) {
        error = errno_error(errno, "could not read the source: ");
        return std::nullopt;
    }

    StagedFile staged;
    staged.folder = folder;
    FileError create_error;
    staged.fd = create_staging_file(folder, staged.temp_path, create_error);
    if (staged.fd < 0) {
        error = prefixed("could not create a file in the destination folder: ", create_error);
        return std::nullopt;
    }

    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), XXH3_freeState);
    XXH3_64bits_reset(state.get());
    std::vector<unsigned char> buffer(COPY_BUFFER_BYTES);
    for (;;) {
        const ssize_t r = ::read(in.fd, buffer.data(), buffer.size());
        if (r < 0) {
            if (errno == EINTR) continue;
            error = errno_error(errno, "could not read the source: ");
            discard(staged);
            return std::nullopt;
        }
        if (r == 0) break;
        XXH3_64bits_update(state.get(), buffer.data(), static_cast<std::size_t>(r));
        FileError write_error;
        if (!write_all(staged.fd, buffer.data(), static_cast<std::size_t>(r), write_error)) {
            error = prefixed("could not write: ", write_error);
            discard(staged);
            return std::nullopt;
        }
        // Counts the bytes really copied, which can differ from st.st_size if the source changes
        // meanwhile.
        staged.size += static_cast<std::uint64_t>(r);
    }
    staged.checksum = XXH3_64bits_digest(state.get());

    // Permission bits and times as the source has them (the owner stays the user's).
#if defined(__APPLE__)
    const struct timespec times[2] = {st.st_atimespec, st.st_mtimespec};
#else
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
#endif
    // Comes after the last write, since writing would move the modification time again. fchmod is
    // not cut by the umask, so the copy gets the source's bits exactly.
    if (::fchmod(staged.fd, st.st_mode & 07777) != 0 || ::futimens(staged.fd, times) != 0) {
        error = errno_error(errno, "could not set permissions or times: ");
        discard(staged);
        return std::nullopt;
    }
    return staged;
}

// A failure leaves the file staged, and the caller still has to discard it.
bool SystemFileOperations::flush(StagedFile& staged, FileError& error) {
    if (full_flush(staged.fd)) return true;
    error = errno_error(errno, "could not flush to disk: ");
    return false;
}

// Goes through the open descriptor, so it also works for a file that has no name.
std::optional<std::uint64_t> SystemFileOperations::checksum(StagedFile& staged, FileError& error) {
    return checksum_fd(staged.fd, error);
}

// Gives the staged file its final name, then closes it. The descriptor has to stay open until
// then, because a nameless file vanishes when it is closed. If no final name could be given, the
// file stays staged, with temp_path telling whether it has a temporary name, and discard() can
// still remove it.
bool SystemFileOperations::publish(StagedFile& staged, const std::string& destination, Replace replace,
                                   FileError& error) {
    // On Linux this entry is a link to the open file; AT_SYMLINK_FOLLOW makes linkat go through it
    // to the file itself. It is used just for nameless files.
    const std::string fd_path = "/proc/self/fd/" + std::to_string(staged.fd);
    bool named = false;
    if (staged.temp_path.empty() && replace == Replace::No) {
        // A nameless file linked straight to its name: a link never replaces what is there.
        if (::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            named = true;
        } else if (errno == EEXIST) {
            error = {FileError::Kind::InTheWay, DESTINATION_TAKEN_TEXT};
            return false;
        }
        // Any other refusal: through a temporary name below.
    }
    if (!named && staged.temp_path.empty()) {
        // A nameless file gets a hidden temporary name first: a link cannot replace a file,
        // a rename can.
        for (int attempt = 0; attempt < 16 && staged.temp_path.empty(); ++attempt) {
            const std::string path = staged.folder + "/.velmor-partial-" + random_suffix();
            if (::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
                staged.temp_path = path;
            else if (errno != EEXIST) {
                error = errno_error(errno, "could not name the copy: ");
                return false;
            }
        }
        if (staged.temp_path.empty()) {
            error = {FileError::Kind::Other, "could not name the copy: no free temporary name"};
            return false;
        }
    }
    if (!named) {
        // A plain rename() replaces the destination in one step, so others find either the old
        // file or the complete new one there.
        const int rename_errno =
            replace == Replace::Yes
                ? (::rename(staged.temp_path.c_str(), destination.c_str()) == 0 ? 0 : errno)
                : rename_no_replace(staged.temp_path, destination);
        if (rename_errno == EEXIST) {
            error = {FileError::Kind::InTheWay, DESTINATION_TAKEN_TEXT};
            return false;
        }
        if (rename_errno != 0) {
            error = errno_error(rename_errno, "could not rename the copy into place: ");
            return false;
        }
    }
    // The temporary name is gone or never existed, so a later discard() must not try to unlink it.
    staged.temp_path.clear();
    // Not tried again after an error, since the number may by then belong to another open file; an
    // interrupted close counts as done.
    if (::close(staged.fd) != 0 && errno != EINTR) {
        // The copy already has its final name here. With both fields reset, a discard() after this
        // failure removes nothing.
        staged.fd = -1;
        error = errno_error(errno, "could not close the copy: ");
        return false;
    }
    staged.fd = -1;
    return true;
}

// Can be called twice, or after publish(), because each field is reset once it is dealt with. For
// a nameless file the close alone deletes it.
void SystemFileOperations::discard(StagedFile& staged) {
    if (staged.fd >= 0) ::close(staged.fd);
    staged.fd = -1;
    if (!staged.temp_path.empty()) ::unlink(staged.temp_path.c_str());
    staged.temp_path.clear();
}

// Works within one volume; a move to another one fails with EXDEV, which reaches the caller as the
// kind CrossVolume.
bool SystemFileOperations::rename(const std::string& from, const std::string& to, Replace replace,
                                  FileError& error) {
    const int rename_errno = replace == Replace::Yes ? (::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno)
                                                     : rename_no_replace(from, to);
    if (rename_errno == 0) return true;
    if (rename_errno == EEXIST)
        error = {FileError::Kind::InTheWay, DESTINATION_TAKEN_TEXT};
    else if (rename_errno == ENOENT && link_status(from).kind == FileStatus::Kind::Missing)
        error = {FileError::Kind::NotFound, "the source file is missing"};
    else
        error = errno_error(rename_errno);
    return false;
}

// A link is removed itself, and its target stays.
bool SystemFileOperations::remove(const std::string& path, FileError& error) {
    if (::unlink(path.c_str()) == 0) return true;
    error = errno_error(errno);
    return false;
}

bool SystemFileOperations::flush_path(const std::string& path, FileError& error) {
    // O_NONBLOCK keeps the open from waiting when the path is a pipe that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno_error(errno);
        return false;
    }
    // A folder's entries go to disk with fsync; F_FULLFSYNC is for file data and some systems
    // refuse it on folders, which full_flush handles by falling back.
    const bool ok = full_flush(fd);
    // Kept because close() may change errno before the error is made.
    const int flush_errno = errno;
    ::close(fd);
    if (!ok) error = errno_error(flush_errno, "could not flush to disk: ");
    return ok;
}

std::optional<std::uint64_t> SystemFileOperations::checksum_file(const std::string& path, FileError& error) {
    const OpenedFile in = open_regular_file(path);
    if (!in.ok()) {
        error = {in.kind == FileKind::Missing ? FileError::Kind::NotFound : file_error_kind(in.error),
                 in.reason()};
        return std::nullopt;
    }
    auto sum = checksum_fd(in.fd, error);
    ::close(in.fd);
    return sum;
}

// The space an ordinary user may fill, for the volume that holds `path`.
std::optional<std::uint64_t> SystemFileOperations::free_space(const std::string& path, FileError& error) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) {
        error = errno_error(errno);
        return std::nullopt;
    }
    // f_bavail leaves out the blocks reserved for root and is counted in units of f_frsize: 1000
    // blocks of 4096 give 4096000 bytes. Both are widened first, so the product is taken in 64
    // bits.
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

// realpath needs the path to exist, so a missing file gives nullopt, as any other failure does.
// With a null buffer it allocates the result, hence the free.
std::optional<std::string> SystemFileOperations::resolved_path(const std::string& path) {
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), ::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// Names come in the system's order, not sorted, with hidden ones included. A folder that cannot be
// opened gives an empty list, just as an empty folder does.
std::vector<std::string> SystemFileOperations::folder_names(const std::string& folder) {
    std::vector<std::string> names;
    struct Closer {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    // unique_ptr does not call its deleter on null, so closedir is skipped when opendir fails.
    const std::unique_ptr<DIR, Closer> dir(::opendir(folder.c_str()));
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

}  // namespace velmor
