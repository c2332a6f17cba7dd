#pragma once

#include "commands/windowport.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

inline constexpr char kResultSeparator = '\0';

// The paths that an open-file dialog's result text names, in its order. The text is
// one full path, or a folder followed by names, each piece ended by NUL (the last
// NUL may be missing). For the folder form each name is the folder, one separator
// (added even when the folder already ends with one, so a root gives "//name") and
// the name. "" gives no path.
std::vector<std::string> ParseOpenFileResult(std::string_view result);

// The result a multiple-selection open-file dialog gives for the chosen full paths:
// the single path, or the folder they share followed by their names there, NUL
// between the pieces. When the text of several files would exceed maxFileSize
// characters (with its terminating NUL; a UTF-8 sequence counts as one character)
// the result is the overflow failure instead, with the number of chosen files whose
// names would have fitted, at least 1. A single file is always taken.
OpenFileResult BuildOpenFileResult(const std::vector<std::string> &chosenPaths, std::size_t maxFileSize);

} // namespace quorvex
