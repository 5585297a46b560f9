// The file-system calls a transfer makes, behind one small interface so that tests can make any
// one of them fail (the third copy, the second removal) on a real file system.
//
// Paths are the bytes the system takes as names (UTF-8 on macOS and Linux). Every call returns
// false or nothing on failure and sets `error` to what kind of failure it was and a short
// plain-words text ("No space left on device"); none throws.
//
// A copy never appears half-written under its final name: `stage` writes the contents into a
// file of the destination folder that has no name yet (or a hidden temporary name where the file
// system cannot do that), `flush` forces it onto the storage device, `publish` gives it its final
// name in one rename, `discard` drops it. A killed process leaves the destination as it was, or
// with the whole new file.
//
// Publishing and renaming never replace a file unless asked to (`Replace::Yes`, the user's
// Overwrite of a file that stood there before): on a volume that ignores letter case, or Unicode
// normalisation, "Take.wav" and "take.wav" are one file, and a plain rename of the one would
// silently destroy the other.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

struct FileStatus {
    enum class Kind { Missing, Regular, Directory, Link, Other, Unreadable };
    Kind kind = Kind::Missing;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;

    bool exists() const { return kind != Kind::Missing; }
};

// A file being written in its destination folder, not yet under its final name.
// Whether a publish or rename may replace a file at its destination.
enum class Replace { No, Yes };

// Why a file operation failed: the kind the transfer decides by, and the text the user reads.
struct FileError {
    enum class Kind {
        Other,
        NotFound,        // the file, or a folder on its path, is not there
        NoSpace,         // the volume, or the user's share of it, is full
        InTheWay,        // something of that name stands where the file or folder is to go
        Permission,      // not allowed, or a read-only volume
        VerifyMismatch,  // the copy read back is not what was read from the source
        CrossVolume,     // a rename between two volumes: the file has to be copied instead
    };
    Kind kind = Kind::Other;
    std::string text;
};

// The kind of a system error number (an errno value); Other for one without a kind of its own.
FileError::Kind file_error_kind(int error_number);

struct StagedFile {
    int fd = -1;
    std::string folder;
    std::string temp_path;  // "" while the file has no name (Linux O_TMPFILE)
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;  // XXH3 64-bit of the bytes read from the source
};

class FileOperations {
public:
    virtual ~FileOperations() = default;

    // What `path` names, following symbolic links (a dangling link is Missing).
    virtual FileStatus status(const std::string& path) = 0;
    // What `path` itself is, a symbolic link reported as Link.
    virtual FileStatus link_status(const std::string& path) = 0;

    // Creates `root`/`subpath` ("." is the root) with any missing folders. The root itself must
    // exist; below it every existing component must be a real folder, never a symbolic link, so
    // nothing is created outside the root.
    virtual bool make_folders(const std::string& root, const std::string& subpath, FileError& error) = 0;

    // Copies the contents, permission bits and access and modification times of the regular file
    // `source` into a new staged file in `folder`, computing the XXH3 checksum of what it read.
    virtual std::optional<StagedFile> stage(const std::string& source, const std::string& folder,
                                            FileError& error) = 0;
    // Forces the staged file's data onto the storage device (the full flush where the system has
    // one, else fsync).
    virtual bool flush(StagedFile& staged, FileError& error) = 0;
    // Reads the staged file back from its start: its XXH3 checksum.
    virtual std::optional<std::uint64_t> checksum(StagedFile& staged, FileError& error) = 0;
    // Gives the staged file the name `destination` (in its folder) and closes it. With
    // Replace::No a file already there (under any name the volume takes as the same) makes it fail
    // with DESTINATION_TAKEN_TEXT (kind InTheWay) and stays as it was; with Replace::Yes it is
    // replaced. On failure the staged file is still staged.
    virtual bool publish(StagedFile& staged, const std::string& destination, Replace replace,
                         FileError& error) = 0;
    // Closes the staged file and removes any temporary name. Never fails.
    virtual void discard(StagedFile& staged) = 0;

    // Renames `from` to `to`; with Replace::Yes a file at `to` is replaced, with Replace::No it
    // makes the rename fail with DESTINATION_TAKEN_TEXT. The kind is CrossVolume when the system
    // refused because the two are on different volumes.
    virtual bool rename(const std::string& from, const std::string& to, Replace replace,
                        FileError& error) = 0;
    // Removes the file `path`.
    virtual bool remove(const std::string& path, FileError& error) = 0;
    // Forces a file's data, or a folder's entries (after a rename or removal), onto the storage
    // device.
    virtual bool flush_path(const std::string& path, FileError& error) = 0;
    // XXH3 checksum of a whole file.
    virtual std::optional<std::uint64_t> checksum_file(const std::string& path, FileError& error) = 0;
    // Bytes an unprivileged user may still write on the volume of `path` (an existing folder).
    virtual std::optional<std::uint64_t> free_space(const std::string& path, FileError& error) = 0;
    // The file a symbolic link finally leads to, as an absolute path without links; nothing when
    // it leads nowhere.
    virtual std::optional<std::string> resolved_path(const std::string& path) = 0;
    // The names in `folder` ("." and ".." left out); empty when it cannot be read.
    virtual std::vector<std::string> folder_names(const std::string& folder) = 0;
};

// The error text of a publish or rename that would have replaced a file.
inline constexpr char DESTINATION_TAKEN_TEXT[] = "a file of that name is already at the destination";

// The real file system.
class SystemFileOperations : public FileOperations {
public:
    FileStatus status(const std::string& path) override;
    FileStatus link_status(const std::string& path) override;
    bool make_folders(const std::string& root, const std::string& subpath, FileError& error) override;
    std::optional<StagedFile> stage(const std::string& source, const std::string& folder,
                                    FileError& error) override;
    bool flush(StagedFile& staged, FileError& error) override;
    std::optional<std::uint64_t> checksum(StagedFile& staged, FileError& error) override;
    bool publish(StagedFile& staged, const std::string& destination, Replace replace,
                 FileError& error) override;
    void discard(StagedFile& staged) override;
    bool rename(const std::string& from, const std::string& to, Replace replace, FileError& error) override;
    bool remove(const std::string& path, FileError& error) override;
    bool flush_path(const std::string& path, FileError& error) override;
    std::optional<std::uint64_t> checksum_file(const std::string& path, FileError& error) override;
    std::optional<std::uint64_t> free_space(const std::string& path, FileError& error) override;
    std::optional<std::string> resolved_path(const std::string& path) override;
    std::vector<std::string> folder_names(const std::string& folder) override;
};

// "0123456789abcdef": a checksum as the manifest and the logs write it.
std::string checksum_text(std::uint64_t checksum);

}  // namespace velmor
