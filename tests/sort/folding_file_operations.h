// A destination volume that ignores letter case and Unicode normalisation, as the Mac's volumes and
// most delivery drives do, over the real file system: below `volume`, every name a call is given
// is first looked up among the names of its folder, and one that folds to the same (folded_name)
// stands for it. "X/dd_01.wav" then reaches the file "X/DD_01.wav", a rename onto it replaces that
// file, and an exclusive rename or link onto it fails, as on such a volume.
#pragma once

#include <string>

#include "faulty_file_operations.h"
#include "velmor/sort/file_transfer.h"

namespace velmor::test {

class FoldingFileOperations : public FaultyFileOperations {
public:
    explicit FoldingFileOperations(std::string volume) : volume_(std::move(volume)) {}

    // `path` with each component below the volume spelled as the folder already spells it.
    std::string fold(const std::string& path) {
        if (path.compare(0, volume_.size() + 1, volume_ + "/") != 0) return path;
        std::string folded = volume_;
        std::size_t start = volume_.size() + 1;
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find('/', start), path.size());
            std::string part = path.substr(start, end - start);
            for (const std::string& name : SystemFileOperations::folder_names(folded))
                if (folded_name(name) == folded_name(part)) part = name;
            folded += "/" + part;
            start = end + 1;
        }
        return folded;
    }

    FileStatus status(const std::string& path) override { return FaultyFileOperations::status(fold(path)); }
    FileStatus link_status(const std::string& path) override {
        return FaultyFileOperations::link_status(fold(path));
    }
    bool make_folders(const std::string& root, const std::string& subpath, FileError& error) override {
        const std::string folded = fold(root + "/" + subpath);
        return FaultyFileOperations::make_folders(
            root, subpath == "." ? subpath : folded.substr(root.size() + 1), error);
    }
    std::optional<StagedFile> stage(const std::string& source, const std::string& folder,
                                    FileError& error) override {
        return FaultyFileOperations::stage(fold(source), fold(folder), error);
    }
    bool publish(StagedFile& staged, const std::string& destination, Replace replace,
                 FileError& error) override {
        return FaultyFileOperations::publish(staged, fold(destination), replace, error);
    }
    bool rename(const std::string& from, const std::string& to, Replace replace, FileError& error) override {
        return FaultyFileOperations::rename(fold(from), fold(to), replace, error);
    }
    bool remove(const std::string& path, FileError& error) override {
        return FaultyFileOperations::remove(fold(path), error);
    }
    bool flush_path(const std::string& path, FileError& error) override {
        return FaultyFileOperations::flush_path(fold(path), error);
    }
    std::optional<std::uint64_t> checksum_file(const std::string& path, FileError& error) override {
        return FaultyFileOperations::checksum_file(fold(path), error);
    }
    std::vector<std::string> folder_names(const std::string& folder) override {
        return FaultyFileOperations::folder_names(fold(folder));
    }

private:
    std::string volume_;
};

}  // namespace velmor::test
