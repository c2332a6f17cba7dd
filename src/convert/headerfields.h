#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvex {

// The header fields that give a message's sender and date, unfolded: each value is the
// text after the field's ':' with its line breaks removed (the white space that starts
// a continuation line stays). The first field of each name counts; for Received only
// the topmost is kept, the one added last, by the server that delivered the message.
struct HeaderFields {
    std::string from;
    std::string sender;
    std::string returnPath;
    std::string date;
    std::string received;
    bool hasFrom = false;
    bool hasSender = false;
    bool hasReturnPath = false;
    bool hasDate = false;
    bool hasReceived = false;
};

// The header block is the text up to the first empty line, cut at limit bytes when no
// empty line comes sooner. A CR LF pair, a lone CR and a lone LF each end a line. Field
// names are matched in any letter case, with blanks allowed before the ':'. Lines that
// are not fields are passed over. One pass; only the wanted fields are copied.
HeaderFields ReadHeaderFields(std::string_view messageText, std::size_t limit);

// The position just after the comment that opens at pos (text[pos] is '('), RFC 5322
// style: comments nest, and a quoted pair hides a parenthesis. An unclosed comment runs
// to the end. Counted, not recursed, so that any depth costs one pass.
std::size_t AfterComment(std::string_view text, std::size_t pos) noexcept;

} // namespace quorvex
