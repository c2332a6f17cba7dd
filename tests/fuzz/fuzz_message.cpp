// libFuzzer target: arbitrary bytes as a message file, through the header reader (and
// its address and date parsers on the raw bytes as a field value) and the record
// transform. Besides crashes and sanitizer reports it checks the
// promises the mbox format depends on, against a plain reference transform.

#include "convert/addressparser.h"
#include "convert/dateparser.h"
#include "convert/messageheaders.h"
#include "convert/oledate.h"
#include "convert/recordtext.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Byte by byte: CR LF and lone CR to CR LF, final CR LF, no quoting.
std::string referenceText(std::string_view in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out += "\r\n";
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else {
            out += in[i];
        }
    }
    if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0))
        out += "\r\n";
    return out;
}

bool quotedFromAt(std::string_view text, std::size_t pos)
{
    std::size_t p = pos;
    while (p < text.size() && text[p] == '>')
        ++p;
    return p > pos && text.substr(p, 5) == "From ";
}

// Removes one '>' from every quoted "From " line; line starts follow LF or begin the text.
std::string unquote(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lineStart = i == 0 || text[i - 1] == '\n';
        if (lineStart && quotedFromAt(text, i))
            continue;
        out += text[i];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char *>(data), size);

    quorvex::MessageHeaders headers;
    headers.LoadFromBytes(file, 0);
    const std::string &sender = headers.SenderAddress();
    check(!sender.empty() && sender.size() <= quorvex::MessageHeaders::kSenderLimit);
    for (unsigned char c : sender)
        check(c > 0x20 && c != 0x7f);
    const std::string date = quorvex::FormatMboxDate(headers.Date());
    check(date.size() == 24);

    // The parsers on the whole input as one field value: an address is never empty nor
    // made up, a date lies within the years 1000 to 9999 give or take the zone.
    if (const auto address = quorvex::FirstMailboxAddress(file))
        check(!address->empty() && address->size() <= file.size());
    if (const auto unixTime = quorvex::ParseHeaderDate(file)) {
        constexpr std::int64_t kYear1000 = -30610224000;
        constexpr std::int64_t kYear10000 = 253402300800;
        constexpr std::int64_t kLargestZone = (99 * 60 + 59) * 60;
        check(*unixTime >= kYear1000 - kLargestZone && *unixTime < kYear10000 + kLargestZone);
    }

    const std::string_view text = file.substr(quorvex::MessageTextStart(file));
    std::string record;
    const bool emptyLine = quorvex::AppendRecordText(record, text);
    // Whether the text holds an empty line is the same in both conventions: with LF
    // line breaks every line break is LF, so there it is an LF at the start or right
    // after another.
    std::string lfRecord;
    const bool lfEmptyLine = quorvex::AppendRecordText(lfRecord, text, quorvex::LineBreaks::Lf);
    check(lfEmptyLine == emptyLine);
    check(emptyLine == (lfRecord.compare(0, 1, "\n") == 0 || lfRecord.find("\n\n") != std::string::npos));

    // No line of the record may start "From ", and nothing but quoting and line
    // breaks may change.
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (i == 0 || record[i - 1] == '\n')
            check(record.compare(i, 5, "From ") != 0);
    }
    check(unquote(record) == referenceText(text));

    // The piecewise form that the writer uses gives the same bytes.
    std::vector<std::string_view> pieces;
    quorvex::AppendRecordTextPieces(pieces, text);
    std::string joined;
    for (std::string_view piece : pieces)
        joined += piece;
    check(joined == record);

    // So does the streaming form that the mbox writer writes in chunks from.
    struct Collector final : quorvex::RecordTextSink {
        std::string bytes;
        void append(const char *data, std::size_t size) override { bytes.append(data, size); }
    } streamed;
    quorvex::WriteRecordText(streamed, text);
    check(streamed.bytes == record);
    return 0;
}
