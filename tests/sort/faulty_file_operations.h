// The real file system with failures on demand: the N-th call of one operation fails with a
// given text and kind, a checksum read back can be made wrong, and the source and destination can be made
// to look like two volumes so that a move takes the copy path.
#pragma once

#include <map>
#include <string>

#include "velmor/sort/file_operations.h"

namespace velmor::test {

class FaultyFileOperations : public SystemFileOperations {
public:
    enum class Op { MakeFolders, Stage, Flush, Checksum, Publish, Rename, Remove, FlushPath };

    // The `nth` call (from 1) of `op` fails with `text` and `kind`.
    void fail(Op op, int nth, std::string text = "injected failure",
              FileError::Kind kind = FileError::Kind::Other) {
        faults_[op] = {nth, {kind, std::move(text)}};
    }
    // Every staged file reads back with a different checksum than the one copied.
    bool corrupt_read_back = false;
    // Folders report a device of their own, so a move never renames.
    bool separate_volumes = false;
    // Calls made so far, by operation.
    std::map<Op, int> calls;

    FileStatus status(const std::string& path) override {
        FileStatus s = SystemFileOperations::status(path);
        if (separate_volumes && s.kind == FileStatus::Kind::Directory) s.device = ~dev_t(0);
        return s;
    }
    bool make_folders(const std::string& root, const std::string& subpath, FileError& error) override {
        return !failed(Op::MakeFolders, error) && SystemFileOperations::make_folders(root, subpath, error);
    }
    std::optional<StagedFile> stage(const std::string& source, const std::string& folder,
                                    FileError& error) override {
        if (failed(Op::Stage, error)) return std::nullopt;
        return SystemFileOperations::stage(source, folder, error);
    }
    bool flush(StagedFile& staged, FileError& error) override {
        return !failed(Op::Flush, error) && SystemFileOperations::flush(staged, error);
    }
    std::optional<std::uint64_t> checksum(StagedFile& staged, FileError& error) override {
        if (failed(Op::Checksum, error)) return std::nullopt;
        auto sum = SystemFileOperations::checksum(staged, error);
        if (sum && corrupt_read_back) *sum ^= 1;
        return sum;
    }
    bool publish(StagedFile& staged, const std::string& destination, Replace replace,
                 FileError& error) override {
        return !failed(Op::Publish, error) &&
               SystemFileOperations::publish(staged, destination, replace, error);
    }
    bool rename(const std::string& from, const std::string& to, Replace replace, FileError& error) override {
        return !failed(Op::Rename, error) && SystemFileOperations::rename(from, to, replace, error);
    }
    bool remove(const std::string& path, FileError& error) override {
        return !failed(Op::Remove, error) && SystemFileOperations::remove(path, error);
    }
    bool flush_path(const std::string& path, FileError& error) override {
        return !failed(Op::FlushPath, error) && SystemFileOperations::flush_path(path, error);
    }

private:
    struct Fault {
        int nth = 0;
        FileError error;
    };
    bool failed(Op op, FileError& error) {
        const int n = ++calls[op];
        const auto it = faults_.find(op);
        if (it == faults_.end() || it->second.nth != n) return false;
        error = it->second.error;
        return true;
    }
    std::map<Op, Fault> faults_;
};

}  // namespace velmor::test
