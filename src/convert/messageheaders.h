#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

// The two values of a message that its mbox separator line needs: the sender's
// address and the date. Only the header block is parsed (through GMime), so a large
// message costs no more than a small one.
//
// Use: construct, Load (or LoadFromBytes), then Date and SenderAddress. GMime is
// initialised once per process on the first load (see initialiseMailLibrary in the
// source file) and never shut down.
class MessageHeaders final {
public:
    // The header block is cut at this size when no empty line ends it sooner.
    static constexpr std::size_t kHeaderLimit = 256 * 1024;
    static constexpr std::string_view kUnknownSender = "MAILER-DAEMON";

    // Reads the header block of the file. Throws FileError when the file cannot be
    // opened or read. Any content loads: a file that holds no message gets the
    // fallback sender and date.
    void Load(const std::string &path);

    // The same from bytes already read. fileTime is the file's modification time
    // (seconds since the Unix epoch), the date of last resort.
    void LoadFromBytes(std::string_view fileBytes, std::int64_t fileTime);

    // OLE date (days since 1899-12-30) in UTC: the Date header, else the date of the
    // topmost Received header, else the file's modification time.
    double Date() const noexcept { return m_date; }

    // The bare address (local@domain) of the first mailbox of From, else of Sender,
    // else of Return-Path, else "MAILER-DAEMON". Never empty; white space and control
    // characters are replaced with '-' so that the separator line stays one token.
    const std::string &SenderAddress() const noexcept { return m_sender; }

private:
    double m_date = 0.0;
    std::string m_sender{kUnknownSender};
};

// The part of a message's header block (everything before the first empty line, cut
// at MessageHeaders::kHeaderLimit) that gives the sender and the date: the From,
// Sender, Return-Path and Date fields and the topmost Received field, with their
// continuation lines, and CR LF and lone CR line breaks turned into LF as GMime
// expects. Exposed for tests.
std::string HeaderBlockOf(std::string_view messageText);

// Fixes GMime's reading of two-digit years (it takes 00-69 as 20xx) to the rule of
// RFC 5322 (00-49 are 20xx, 50-99 are 19xx). Returns the Unix time of a date header
// value, or false when GMime cannot parse it.
bool ParseHeaderDate(const std::string &value, std::int64_t &unixTime);

} // namespace quorvex
