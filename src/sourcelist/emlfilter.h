#pragma once

#include <string_view>

namespace quorvex {

// Whether path names a message file to convert: after dropping spaces (' ' only) at
// both ends, its last four characters are ".eml" in any ASCII case. So "a.EML" and
// "a.eml  " are accepted; "x.emlx", "x.eml.txt" and "eml" are not.
bool IsEmlPath(std::string_view path);

} // namespace quorvex
