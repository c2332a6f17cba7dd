// Reads generated messages and prints, for each, the sender and the date as our header
// reader gives them and as GMime gives them, for differential_test.py to compare.
//
//   quorvex-header-oracle CASES   (CASES: repeated "<byte count>\n<bytes>")
//
// Prints one line per case: four tab-separated fields, our sender, our date, GMime's
// sender, GMime's date. A sender is hex-encoded bytes, or "-" when there is none; a date
// is seconds since the Unix epoch, or "-" when the message has no readable date. GMime's
// sender goes through the same replacement of white space and control characters and
// the same length bound as ours, so that only the parsing is compared.

#include "convert/messageheaders.h"
#include "convert/oledate.h"
#include "convert/recordtext.h"

#include <gmime/gmime.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

// The date of last resort given to our reader: a moment no generated header carries,
// so that "no readable date" shows.
constexpr std::int64_t kNoDate = 1;

struct GObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

GMimeParserOptions *parserOptions()
{
    static GMimeParserOptions *options = [] {
        GMimeParserOptions *created = g_mime_parser_options_new();
        g_mime_parser_options_set_address_compliance_mode(created, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_allow_addresses_without_domain(created, TRUE);
        return created;
    }();
    return options;
}

const char *firstAddress(InternetAddressList *list)
{
    if (!list)
        return nullptr;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        const char *found = nullptr;
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            found = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
        else if (INTERNET_ADDRESS_IS_GROUP(address))
            found = firstAddress(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)));
        if (found && *found)
            return found;
    }
    return nullptr;
}

// The header block (up to the first empty line, cut like ours) with every line break
// turned into LF, as GMime's parser expects.
std::string headerBlockOf(std::string_view text)
{
    text = text.substr(0, quorvex::MessageHeaders::kHeaderLimit);
    std::string block;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        if (end == pos)
            break;
        block.append(text.substr(pos, end - pos));
        block += '\n';
        if (end == text.size())
            break;
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    block += '\n';
    return block;
}

const char *headerValue(GMimeMessage *message, const char *name)
{
    GMimeHeader *header = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(message)), name);
    return header ? g_mime_header_get_value(header) : nullptr;
}

std::optional<std::int64_t> gmimeDate(const char *value)
{
    if (!value)
        return std::nullopt;
    GDateTime *date = g_mime_utils_header_decode_date(value);
    if (!date)
        return std::nullopt;
    const std::int64_t unixTime = g_date_time_to_unix(date);
    g_date_time_unref(date);
    return unixTime;
}

struct Result {
    std::optional<std::string> sender;
    std::optional<std::int64_t> date;
};

Result readWithGmime(std::string_view fileBytes)
{
    Result result;
    const std::string block = headerBlockOf(fileBytes.substr(quorvex::MessageTextStart(fileBytes)));
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(block.data(), block.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));
    if (!message)
        return result;

    const char *address = firstAddress(g_mime_message_get_from(message.get()));
    if (!address)
        address = firstAddress(g_mime_message_get_sender(message.get()));
    GObjectPtr<InternetAddressList> returnPath;
    if (!address) {
        if (const char *value = headerValue(message.get(), "Return-Path")) {
            returnPath.reset(internet_address_list_parse(parserOptions(), value));
            address = firstAddress(returnPath.get());
        }
    }
    if (address)
        result.sender = address;

    result.date = gmimeDate(headerValue(message.get(), "Date"));
    if (!result.date) {
        if (const char *received = headerValue(message.get(), "Received")) {
            if (const char *semicolon = std::strrchr(received, ';'))
                result.date = gmimeDate(semicolon + 1);
        }
    }
    return result;
}

std::string hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// The same replacement and bound as the separator line's (MessageHeaders::SenderAddress).
std::string asToken(std::string address)
{
    if (address.size() > quorvex::MessageHeaders::kSenderLimit)
        address.resize(quorvex::MessageHeaders::kSenderLimit);
    for (char &c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            c = '-';
    }
    return address;
}

std::string dateText(std::optional<std::int64_t> date)
{
    return date ? std::to_string(*date) : "-";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvex-header-oracle CASES\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quorvex-header-oracle: cannot read %s\n", argv[1]);
        return 2;
    }
    g_mime_init();
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        std::string bytes(std::stoul(line), '\0');
        if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            std::fprintf(stderr, "quorvex-header-oracle: truncated case\n");
            return 2;
        }
        quorvex::MessageHeaders ours;
        ours.LoadFromBytes(bytes, kNoDate);
        const std::int64_t ourUnix = quorvex::UnixTimeFromOleDate(ours.Date());
        const bool ourSender = ours.SenderAddress() != quorvex::MessageHeaders::kUnknownSender;

        const Result theirs = readWithGmime(bytes);
        out << (ourSender ? hex(ours.SenderAddress()) : "-") << '\t'
            << dateText(ourUnix == kNoDate ? std::nullopt : std::optional<std::int64_t>(ourUnix)) << '\t'
            << (theirs.sender ? hex(asToken(*theirs.sender)) : "-") << '\t' << dateText(theirs.date) << '\n';
    }
    std::cout << out.str();
    g_mime_shutdown();
    return 0;
}
