#pragma once

#include "platform/filesystem.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace quorvex {

// A message file's bytes and modification time.
using SourceFile = platform::FileContents;

// Reads a message file in one go, at most limit bytes of it. Throws FileError naming
// the path and the reason when it cannot be opened or read, or is not a regular
// file (a folder, or a pipe that would block the run).
SourceFile ReadSourceFile(const std::string &path, std::size_t limit = std::numeric_limits<std::size_t>::max());

// The same into file, whose buffer is used again when it is large enough (see
// platform::ReadFileContentsInto).
void ReadSourceFileInto(const std::string &path, SourceFile &file,
                        std::size_t limit = std::numeric_limits<std::size_t>::max());

} // namespace quorvex
