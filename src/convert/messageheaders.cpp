#include "convert/messageheaders.h"

#include "convert/addressparser.h"
#include "convert/dateparser.h"
#include "convert/headerfields.h"
#include "convert/oledate.h"
#include "convert/recordtext.h"
#include "convert/sourcefile.h"

#include <optional>

namespace quorvex {

namespace {

// The first address of From, else of Sender, else of Return-Path.
std::optional<std::string> senderOf(const HeaderFields &fields)
{
    if (fields.hasFrom) {
        if (auto address = FirstMailboxAddress(fields.from))
            return address;
    }
    if (fields.hasSender) {
        if (auto address = FirstMailboxAddress(fields.sender))
            return address;
    }
    if (fields.hasReturnPath)
        return FirstMailboxAddress(fields.returnPath);
    return std::nullopt;
}

// One token for the separator line: white space and control characters become '-',
// and an absurdly long address is cut at kSenderLimit bytes, backing off over UTF-8
// continuation bytes so that no character is split (at most three of them, so that
// bytes that are not UTF-8 are cut all the same).
std::string separatorToken(std::string address)
{
    if (address.size() > MessageHeaders::kSenderLimit) {
        std::size_t cut = MessageHeaders::kSenderLimit;
        for (int back = 0; back < 3 && (static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80; ++back)
            --cut;
        if ((static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80)
            cut = MessageHeaders::kSenderLimit; // not UTF-8 at all
        address.resize(cut);
    }
    for (char &c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            c = '-';
    }
    return address;
}

std::optional<double> oleDateOf(std::string_view value)
{
    if (const auto unixTime = ParseHeaderDate(value))
        return OleDateFromUnixTime(*unixTime);
    return std::nullopt;
}

// The Date field; else the topmost Received field's date, which follows its last ';'.
std::optional<double> dateOf(const HeaderFields &fields)
{
    if (fields.hasDate) {
        if (auto date = oleDateOf(fields.date))
            return date;
    }
    if (fields.hasReceived) {
        const std::size_t semicolon = fields.received.rfind(';');
        if (semicolon != std::string::npos)
            return oleDateOf(std::string_view(fields.received).substr(semicolon + 1));
    }
    return std::nullopt;
}

} // namespace

void MessageHeaders::Load(const std::string &path)
{
    // Room for the header block behind a byte-order mark and an envelope line.
    const SourceFile head = ReadSourceFile(path, kHeaderLimit + 4096);
    LoadFromBytes(head.bytes(), head.modificationTime);
}

void MessageHeaders::LoadFromBytes(std::string_view fileBytes, std::int64_t fileTime)
{
    const HeaderFields fields = ReadHeaderFields(fileBytes.substr(MessageTextStart(fileBytes)), kHeaderLimit);
    auto sender = senderOf(fields);
    m_sender = sender ? separatorToken(std::move(*sender)) : std::string(kUnknownSender);
    std::optional<double> date = dateOf(fields);
    if (!date)
        date = OleDateFromUnixTime(fileTime);
    m_date = date.value_or(0.0);
}

} // namespace quorvex
