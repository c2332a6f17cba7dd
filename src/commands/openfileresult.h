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
// (added even when the folder already ends with one, so the POSIX root "/" gives
// "//name") and the name. "" gives no path.
std::vector<std::string> ParseOpenFileResult(std::string_view result);

// The result a multiple-selection open-file dialog gives for the chosen full paths:
// the single path, or the folder they share followed by their names there, NUL
// between the pieces. The folder piece goes without its final separator, except the
// POSIX root "/", which ParseOpenFileResult then turns into "//name" (the doubled
// separator of the dialog's root form, which the POSIX root absorbs). A Windows drive
// root goes as "C:", so that its files come back as C:\name, as a single file picked
// there does: "C:\\name" would go into Root.mbox (E:\Out\\Root.mbox) instead of
// the destination's own (E:\Out\Out.mbox). When the text of several
// files would exceed maxFileSize characters (with its terminating NUL; a UTF-8
// sequence counts as one character) the result is the overflow failure instead, with
// the number of chosen files whose names would have fitted, at least 1. A single
// file is always taken.
OpenFileResult BuildOpenFileResult(const std::vector<std::string> &chosenPaths, std::size_t maxFileSize);

} // namespace quorvex
