#pragma once

#include "platform/filesystem.h"

#include <cstdint>
#include <functional>

namespace quorvex::platform {

// Reads a file of expected bytes into contents through read(data, size), which
// returns the bytes it put at data (0 at the end of the file) or throws: at most
// limit bytes, in contents' buffer when that is large enough, else in one allocated
// for expected + 1 bytes (and grown should the file grow meanwhile). Memory that
// cannot be had is TooLarge.
void ReadAll(FileContents &contents, std::uint64_t expected, std::size_t limit,
             const std::function<std::size_t(char *, std::size_t)> &read);

} // namespace quorvex::platform
