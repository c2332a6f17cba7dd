/*
 * Writes one message's mbox record (separator, transformed text, ending) to any sink, and uses it
 * to find the matching record in an indexed mbox. ClaimRecord digests the record once. It saves
 * the digest state from before the ending so that a second form of the record can also be tried.
 * ForwardingSink lets a std::function act as a RecordTextSink.
 */
#include "convert/recordmaker.h"

#include <functional>

namespace quorvex {

namespace {

struct DigestSink final : RecordTextSink {
    void append(const char *data, std::size_t size) override { digest.add(data, size); }
    RecordDigest digest;
};

class ForwardingSink final : public RecordTextSink {
public:
    explicit ForwardingSink(const std::function<void(const char *, std::size_t)> &to) noexcept
        : m_to(to)
    {
    }
    void append(const char *data, std::size_t size) override { m_to(data, size); }

private:
    // A reference only, so the function must outlive the sink; both users keep it alive for the
    // whole call.
    const std::function<void(const char *, std::size_t)> &m_to;
};

} // namespace

bool RecordMaker::writeText(RecordTextSink &sink) const
{
    sink.append(separator.data(), separator.size());
    return WriteRecordText(sink, text, lineBreaks);
}

void RecordMaker::write(RecordTextSink &sink) const
{
    // The ending depends on whether the text held an empty line, so it can be chosen only after
    // writeText has run.
    const std::string_view ending = RecordEnding(writeText(sink), lineBreaks);
    sink.append(ending.data(), ending.size());
}

void RecordMaker::writeTo(const std::function<void(const char *, std::size_t)> &to) const
{
    ForwardingSink forward(to);
    write(forward);
}

bool ClaimRecord(MboxIndex &index, platform::ReadableFile &file, std::uint64_t size, const RecordMaker &record,
                 std::uint64_t &digest)
{
    DigestSink digester;
    const bool emptyLine = record.writeText(digester);
    // A copy of the digest state before any ending is added, reused below for the second form.
    RecordDigest earlier = digester.digest;
    const std::string_view ending = RecordEnding(emptyLine, record.lineBreaks);
    digester.digest.add(ending.data(), ending.size());
    digest = digester.digest.finish();
    // Claim replays the record through this callable only when it must compare bytes; it captures
    // by reference and is valid only during this call.
    const RecordBytes bytes = [&](const std::function<void(const char *, std::size_t)> &compare) {
        record.writeTo(compare);
    };
    if (index.Claim(file, size, digest, bytes))
        return true;
    // Only a text without an empty line has a second form: with LF its current ending is "\n\n",
    // and the second form ends with one "\n".
    if (emptyLine)
        return false;
    const std::string_view lineBreak = LineBreakText(record.lineBreaks);
    earlier.add(lineBreak.data(), lineBreak.size());
    const RecordBytes earlierBytes = [&](const std::function<void(const char *, std::size_t)> &compare) {
        ForwardingSink forward(compare);
        record.writeText(forward);
        forward.append(lineBreak.data(), lineBreak.size());
    };
    // digest keeps the current form's digest even when this second form is the one claimed.
    return index.Claim(file, size, earlier.finish(), earlierBytes);
}

} // namespace quorvex
