#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text part of an mbox record, made from a message file's bytes.

namespace quorvex {

// Where the message itself starts within a file's bytes: after a UTF-8 byte-order
// mark, and after an mbox "From " envelope line (up to and including its line break,
// whichever kind it is) that many tools save in front of a message. The record's own
// separator line takes the envelope's place; left in, readers would see an extra,
// empty message.
std::size_t MessageTextStart(std::string_view fileBytes) noexcept;

// Appends the message text to out, line by line:
// - a CR LF pair and a lone CR both end a line and are written as CR LF;
// - a lone LF is an ordinary character and passes through unchanged, but the next
//   byte still counts as a line start for quoting;
// - the text always ends with CR LF (nothing is added to an empty text);
// - mboxrd quoting: a line matching ^>*From  gets one more '>' in front, so that no
//   reader splits the message there and the quoting can be undone exactly.
// One pass over the bytes; unchanged runs are copied in one piece.
void AppendRecordText(std::string &out, std::string_view messageText);

// The same text as a list of pieces to be written in order, without copying: the
// pieces point into messageText or into static storage, so they are valid as long as
// messageText is.
void AppendRecordTextPieces(std::vector<std::string_view> &pieces, std::string_view messageText);

} // namespace quorvex
