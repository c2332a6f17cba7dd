#include "messageheaders.h"

#include "oledate.h"
#include "recordtext.h"
#include "sourcefile.h"

#include <gmime/gmime.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvex {

namespace {

// GMime keeps global tables (charsets, iconv cache); it is set up on the first
// message loaded in the process and left in place until the process ends.
void initialiseMailLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct DateTimeUnref {
    void operator()(GDateTime *dateTime) const noexcept { g_date_time_unref(dateTime); }
};
using DateTimePtr = std::unique_ptr<GDateTime, DateTimeUnref>;

GMimeParserOptions *parserOptions()
{
    // The options are immutable after set-up and shared by every parse.
    static GMimeParserOptions *options = [] {
        GMimeParserOptions *created = g_mime_parser_options_new();
        g_mime_parser_options_set_address_compliance_mode(created, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_allow_addresses_without_domain(created, TRUE);
        return created;
    }();
    return options;
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// True when the value holds the year as a four-digit number of its own.
bool holdsFourDigitYear(const std::string &value, int year)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", year);
    for (std::size_t pos = value.find(digits); pos != std::string::npos; pos = value.find(digits, pos + 1)) {
        const bool startsToken = pos == 0 || !isDigit(value[pos - 1]);
        const bool endsToken = pos + 4 >= value.size() || !isDigit(value[pos + 4]);
        if (startsToken && endsToken)
            return true;
    }
    return false;
}

// The first mailbox with an address, looking into groups in order.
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

// The end of the line that starts at pos: its CR or LF, or the end of the text.
std::size_t lineEndAt(std::string_view text, std::size_t pos)
{
    const char *begin = text.data() + pos;
    std::size_t length = text.size() - pos;
    if (const void *lf = std::memchr(begin, '\n', length))
        length = static_cast<std::size_t>(static_cast<const char *>(lf) - begin);
    if (const void *cr = std::memchr(begin, '\r', length))
        length = static_cast<std::size_t>(static_cast<const char *>(cr) - begin);
    return pos + length;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The field name of a header line: the text before ':' without trailing blanks.
std::string_view fieldName(std::string_view line)
{
    std::string_view name = line.substr(0, line.find(':'));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return name;
}

// Only the fields that give the sender and the date go to the parser, so that the
// long tails of Received, DKIM and list headers cost nothing. The topmost Received
// field is the only one used.
bool isWantedField(std::string_view name, bool receivedSeen)
{
    for (std::string_view wanted : {"From", "Sender", "Return-Path", "Date"}) {
        if (equalsIgnoringCase(name, wanted))
            return true;
    }
    return !receivedSeen && equalsIgnoringCase(name, "Received");
}

const char *headerValue(GMimeHeaderList *headers, const char *name)
{
    GMimeHeader *header = g_mime_header_list_get_header(headers, name);
    return header ? g_mime_header_get_value(header) : nullptr;
}

std::string senderOf(GMimeMessage *message)
{
    const char *address = firstAddress(g_mime_message_get_from(message));
    if (!address)
        address = firstAddress(g_mime_message_get_sender(message));
    GObjectPtr<InternetAddressList> returnPath;
    if (!address) {
        if (const char *value = headerValue(g_mime_object_get_header_list(GMIME_OBJECT(message)), "Return-Path")) {
            returnPath.reset(internet_address_list_parse(parserOptions(), value));
            address = firstAddress(returnPath.get());
        }
    }
    std::string sender = address ? address : std::string(MessageHeaders::kUnknownSender);
    for (char &c : sender) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            c = '-';
    }
    return sender;
}

std::optional<double> oleDateOfHeader(const char *value)
{
    std::int64_t unixTime = 0;
    if (!value || !ParseHeaderDate(value, unixTime))
        return std::nullopt;
    return OleDateFromUnixTime(unixTime);
}

std::optional<double> dateOf(GMimeMessage *message)
{
    GMimeHeaderList *headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    if (auto date = oleDateOfHeader(headerValue(headers, "Date")))
        return date;
    // The topmost Received header was added last, by the server that delivered the
    // message; its date follows the last ';'.
    if (const char *received = headerValue(headers, "Received")) {
        if (const char *semicolon = std::strrchr(received, ';'))
            return oleDateOfHeader(semicolon + 1);
    }
    return std::nullopt;
}

} // namespace

std::string HeaderBlockOf(std::string_view text)
{
    text = text.substr(0, MessageHeaders::kHeaderLimit);
    std::string block;
    bool keeping = false; // the current field is one of the wanted ones
    bool receivedSeen = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lineEnd = lineEndAt(text, pos);
        if (lineEnd == pos)
            break; // the empty line that ends the header block
        const std::string_view line = text.substr(pos, lineEnd - pos);
        if (line[0] != ' ' && line[0] != '\t') {
            const std::string_view name = fieldName(line);
            keeping = isWantedField(name, receivedSeen);
            receivedSeen = receivedSeen || equalsIgnoringCase(name, "Received");
        }
        if (keeping) {
            block.append(line);
            block += '\n';
        }
        if (lineEnd == text.size())
            break;
        pos = lineEnd + 1;
        if (text[lineEnd] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    block += '\n';
    return block;
}

bool ParseHeaderDate(const std::string &value, std::int64_t &unixTime)
{
    initialiseMailLibrary();
    DateTimePtr date(g_mime_utils_header_decode_date(value.c_str()));
    if (!date)
        return false;
    const int year = g_date_time_get_year(date.get());
    if (year >= 2050 && year <= 2069 && !holdsFourDigitYear(value, year)) {
        DateTimePtr corrected(g_date_time_add_years(date.get(), -100));
        if (!corrected)
            return false;
        date = std::move(corrected);
    }
    unixTime = g_date_time_to_unix(date.get());
    return true;
}

void MessageHeaders::Load(const std::string &path)
{
    // Room for the header block behind a byte-order mark and an envelope line.
    const SourceFile head = ReadSourceFile(path, kHeaderLimit + 4096);
    LoadFromBytes(head.bytes(), head.modificationTime);
}

void MessageHeaders::LoadFromBytes(std::string_view fileBytes, std::int64_t fileTime)
{
    initialiseMailLibrary();
    const std::string block = HeaderBlockOf(fileBytes.substr(MessageTextStart(fileBytes)));

    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(block.data(), block.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), parserOptions()));

    std::optional<double> date;
    if (message) {
        m_sender = senderOf(message.get());
        date = dateOf(message.get());
    } else {
        m_sender = std::string(kUnknownSender);
    }
    if (!date)
        date = OleDateFromUnixTime(fileTime);
    m_date = date.value_or(0.0);
}

} // namespace quorvex
