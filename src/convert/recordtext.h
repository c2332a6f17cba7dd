#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text part of an mbox record, made from a message file's bytes.

namespace quorvex {

// Where the message itself starts within a file's bytes: after a UTF-8 byte-order
// mark, and after an mbox envelope line (up to and including its line break,
// whichever kind it is) that many tools save in front of a message. The record's own
// separator line takes the envelope's place; left in, readers would see an extra,
// empty message. Only a line shaped like an envelope counts: "From ", one word (an
// address, "-", "???@???", "MAILER-DAEMON"), blanks, and an asctime date
// ("Mon Jan  5 09:03:07 2009", with the usual variants: day with or without padding,
// no seconds, a zone before or after the year, the year before the time). Any other
// first line, "From the desk of Ann" included, is message text.
std::size_t MessageTextStart(std::string_view fileBytes) noexcept;

// The line breaks an mbox file is written with. CR LF is what Apple Mail's import and
// most readers take; LF is what readers that split only after an LF need (GNU
// Mailutils, procmail's formail).
enum class LineBreaks {
    CrLf,
    Lf,
};

// The line break of that convention: "\r\n" or "\n".
std::string_view LineBreakText(LineBreaks lineBreaks) noexcept;

// Appends the message text to out, line by line. With CR LF line breaks:
// - a CR LF pair and a lone CR both end a line and are written as CR LF;
// - a lone LF is an ordinary character and passes through unchanged, but the next
//   byte still counts as a line start for quoting;
// - the text always ends with CR LF (nothing is added to an empty text);
// With LF line breaks, a CR LF pair and a lone CR are written as LF, and a lone LF
// (unchanged) ends a line too, so a text that ends with one needs nothing added.
// Either way:
// - mboxrd quoting: a line matching ^>*From  gets one more '>' in front, so that no
//   reader splits the message there and the quoting can be undone exactly.
// One pass over the bytes; unchanged runs are copied in one piece.
//
// Returns whether the text written holds an empty line, the end of the message's
// header block (see RecordEnding): a line break at the start of the text or right
// after another. Every mbox reader splits lines at LF, a CR before it aside, so a
// lone LF counts as a line break here with CR LF line breaks too ("a\n\nb" holds an
// empty line in both conventions, "a\nb" none).
bool AppendRecordText(std::string &out, std::string_view messageText, LineBreaks lineBreaks = LineBreaks::CrLf);

// The same text as a list of pieces to be written in order, without copying: the
// pieces point into messageText or into static storage, so they are valid as long as
// messageText is.
bool AppendRecordTextPieces(std::vector<std::string_view> &pieces, std::string_view messageText,
                            LineBreaks lineBreaks = LineBreaks::CrLf);

// Receives the text piece by piece, in order. Pieces point into messageText or into
// static storage and are valid as long as messageText is.
class RecordTextSink {
public:
    virtual void append(const char *data, std::size_t size) = 0;

protected:
    ~RecordTextSink() = default;
};

// The same text handed to sink as it is made, so that it can be written out in
// bounded chunks whatever its size.
bool WriteRecordText(RecordTextSink &sink, std::string_view messageText, LineBreaks lineBreaks = LineBreaks::CrLf);

// What ends a record after its text: the empty line that stands before the next
// separator line. A reader takes the first empty line after a separator for the end
// of the message's header block, and only an empty line after that one for the line
// before the next separator; a text without an empty line (an empty message, or one
// of headers only) leaves the closing empty line ending the header block, and a
// strict reader (GNU Mailutils) then reads the next separator as body text, merging
// two messages. So such a text gets one line break more: its header block ends, then
// the empty line follows. textHoldsEmptyLine is what AppendRecordText returned.
std::string_view RecordEnding(bool textHoldsEmptyLine, LineBreaks lineBreaks) noexcept;

} // namespace quorvex
