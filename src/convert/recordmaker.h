#pragma once

#include "convert/mboxindex.h"
#include "convert/recordtext.h"
#include "platform/filesystem.h"

#include <cstdint>
#include <functional>
#include <string_view>

// The record of one message, made piece by piece wherever it is needed: written to
// an mbox, measured, digested, or compared with the bytes of a record in a file.

namespace quorvex {

// A record of a message: its separator line and text, then its ending (RecordEnding).
struct RecordMaker {
    std::string_view separator; // with its line break
    std::string_view text;      // the message, from MessageTextStart on
    LineBreaks lineBreaks;

    // The record without its ending; returns whether the text holds an empty line.
    bool writeText(RecordTextSink &sink) const;

    void write(RecordTextSink &sink) const;

    // The whole record to a function, piece by piece (a RecordBytes).
    void writeTo(const std::function<void(const char *, std::size_t)> &to) const;
};

// Claims a record of the message that is in the file and that no message has
// claimed yet (MboxIndex::Claim), the file being size bytes long and indexed up to
// there. That is the record as it is written now, or, for a text without an empty
// line, as earlier versions wrote it: without the line break more before the closing
// empty line, so that their mbox files count too. digest receives the digest of the
// record as it is written now. Throws platform::SystemError when the file cannot be
// read.
bool ClaimRecord(MboxIndex &index, platform::ReadableFile &file, std::uint64_t size, const RecordMaker &record,
                 std::uint64_t &digest);

} // namespace quorvex
