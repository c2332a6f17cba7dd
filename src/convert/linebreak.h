#pragma once

#include <cstddef>
#include <string_view>

namespace quorvex {

// The position of the first CR or LF of text at or after pos, or npos when there is
// none (or pos is past the end). One pass over the bytes, sixteen at a time where the
// processor allows: the record transform and the header reader call it once per line,
// and on Windows the C library's memchr goes byte by byte.
std::size_t FindLineBreak(std::string_view text, std::size_t pos) noexcept;

} // namespace quorvex
