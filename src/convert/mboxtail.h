#pragma once

#include "convert/recordtext.h"
#include "platform/filesystem.h"

#include <cstdint>
#include <string_view>

namespace quorvex {

// What the end of an mbox file holds, examined before a record is appended to it.
struct MboxTail {
    enum class State {
        Whole,   // empty, or ends with an empty line after a whole record: append
        Torn,    // ends inside a record this program began: cut back to wholeLength
        Foreign, // ends inside something that is not provably ours: do not touch
    };
    State state = State::Whole;
    std::uint64_t wholeLength = 0; // for Torn: where the unfinished record starts
};

// Examines the last size bytes' tail of file. A record of ours is a separator line
// "From <sender> <Www Mmm dd hh:mm:ss yyyy>" and its line break at the file's start or
// after an empty line, and ends with an empty line; no line within it starts with an
// unquoted "From ". With CR LF line breaks (the default) the line breaks are CR LF:
// the separator line ends with CR LF, the empty lines are CR LF CR LF. With LF line
// breaks they are LF ("\n\n"), and a file that ends with CR LF CR LF (records of ours
// written with CR LF) is whole too. So when the file does not end with an empty line,
// the last line that starts with "From " after an empty line is where the unfinished
// record begins; it is ours when that line has the separator's shape (or is cut off
// before its line break). With CR LF line breaks a file written by others in the LF
// convention that ends with an empty line is Whole. Reads only the last record (a few
// blocks in the common case). Throws platform::SystemError when the file cannot be
// read.
MboxTail ExamineMboxTail(platform::ReadableFile &file, std::uint64_t size, LineBreaks lineBreaks = LineBreaks::CrLf);

// Whether line (its line break left off) has the shape of the separator line this
// program writes: "From " sender " " "Www Mmm dd hh:mm:ss yyyy" (the sender may be
// empty).
bool IsOurSeparatorLine(std::string_view line) noexcept;

} // namespace quorvex
