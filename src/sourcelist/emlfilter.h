#pragma once

#include "sourcelist/walkerror.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// Whether path names a message file to convert: after dropping spaces (' ' only) at
// both ends, its last four characters are ".eml" in any ASCII case. So "a.EML" and
// "a.eml  " are accepted; "x.emlx", "x.eml.txt" and "eml" are not.
bool IsEmlPath(std::string_view path);

// Every file in the folder and the folders below it whose path passes IsEmlPath, in
// the walker's order (the folder's own files first, then breadth first). Nothing when
// the folder does not exist; throws WalkError when a folder cannot be listed.
std::vector<std::string> FindEmlFiles(const std::string &folder);

// The same search, going on past folders that cannot be listed: each such folder
// (with what lies below it) is left out and its WalkError added to failures, in the
// order met.
std::vector<std::string> FindEmlFiles(const std::string &folder, std::vector<WalkError> &failures);

} // namespace quorvex
