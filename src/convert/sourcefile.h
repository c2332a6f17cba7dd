#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace quorvex {

struct SourceFile {
    std::unique_ptr<char[]> buffer; // not zero-filled first: it is read into at once
    std::size_t size = 0;
    std::int64_t modificationTime = 0; // seconds since the Unix epoch

    std::string_view bytes() const noexcept { return {buffer.get(), size}; }
};

// Reads a message file in one go, at most limit bytes of it. Throws FileError naming
// the path and the reason when it cannot be opened or read, or is not a regular
// file (a folder, or a pipe that would block the run).
SourceFile ReadSourceFile(const std::string &path, std::size_t limit = std::numeric_limits<std::size_t>::max());

} // namespace quorvex
