#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

// The two values of a message that its mbox separator line needs: the sender's
// address and the date. Only the header block is read, and only the few fields that
// give these two values (headerfields.h, addressparser.h, dateparser.h), so a large
// message costs no more than a small one and any bytes load.
//
// Use: construct, Load (or LoadFromBytes), then Date and SenderAddress.
class MessageHeaders final {
public:
    // The header block is cut at this size when no empty line ends it sooner.
    static constexpr std::size_t kHeaderLimit = 256 * 1024;
    static constexpr std::string_view kUnknownSender = "MAILER-DAEMON";
    // A longer address is cut to this many bytes (at a UTF-8 character boundary), so
    // that the separator line stays a sane line. RFC 5321 allows 256 for a whole path.
    static constexpr std::size_t kSenderLimit = 512;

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
    // characters (NUL included) are replaced with '-' so that the separator line stays
    // one token, and it is at most kSenderLimit bytes long. Other bytes are kept as
    // the header has them.
    const std::string &SenderAddress() const noexcept { return m_sender; }

private:
    double m_date = 0.0;
    std::string m_sender{kUnknownSender};
};

} // namespace quorvex
