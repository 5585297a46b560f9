// Writing a whole file at once: into a temporary file in the same folder, flushed, then renamed
// over the target. Readers never see half a file, and a failed write leaves the old one intact.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmor::standin {

// Throws velmor::Error "Cannot write <path>: <reason>".
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmor::standin
