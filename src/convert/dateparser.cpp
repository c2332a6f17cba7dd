/*
 * Reads a date header in one left-to-right pass: DateScanner sorts each token by its first
 * character and fills in the day, month, year, time and zone, and result() turns them into seconds
 * since the epoch. Digits become a time when a colon follows, else a day or a year; letters become
 * a month, AM/PM or a zone; a sign after the time starts a numeric offset. A field, once set, is
 * not changed by later tokens. Any out-of-range part makes the whole value unreadable at once.
 */
#include "convert/dateparser.h"

#include "convert/headerfields.h"

#include <array>

namespace quorvex {

namespace {

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A run of letters, compared without regard to case.
bool wordIs(std::string_view word, std::string_view lowerName) noexcept
{
    // Only word is folded to lower case, so lowerName must already be lower case.
    if (word.size() != lowerName.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(word[i]) != lowerName[i])
            return false;
    }
    return true;
}

// True when word is the name or its abbreviation of at least three letters
// ("Apr", "April", "Sept").
bool abbreviates(std::string_view word, std::string_view lowerName) noexcept
{
    // For example, "Sept" is compared with "sept", the first 4 letters of "september", and
    // matches; "Ma" is too short to match anything.
    return word.size() >= 3 && word.size() <= lowerName.size() && wordIs(word, lowerName.substr(0, word.size()));
}

constexpr std::array<std::string_view, 12> kMonths = {"january",   "february", "march",    "april",
                                                      "may",       "june",     "july",     "august",
                                                      "september", "october",  "november", "december"};
constexpr std::array<std::string_view, 7> kDays = {"monday", "tuesday",  "wednesday", "thursday",
                                                   "friday", "saturday", "sunday"};

// Gives the month as 1 to 12, or 0 when no name matches; the first match in calendar order wins.
int monthOf(std::string_view word) noexcept
{
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (abbreviates(word, kMonths[i]))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

bool isDayName(std::string_view word) noexcept
{
    for (std::string_view day : kDays) {
        if (abbreviates(word, day))
            return true;
    }
    return false;
}

// A zone name with its offset from UTC in minutes, negative west of UTC.
struct NamedZone {
    std::string_view name;
    int minutes;
};

// RFC 5322 section 4.3, plus UTC. Every other alphabetic zone (the military letters
// included, whose sign RFC 822 got wrong) means -0000: the time is UTC, the sender's
// zone unknown.
constexpr std::array<NamedZone, 11> kZones = {{{"ut", 0},
                                               {"utc", 0},
                                               {"gmt", 0},
                                               {"est", -5 * 60},
                                               {"edt", -4 * 60},
                                               {"cst", -6 * 60},
                                               {"cdt", -5 * 60},
                                               {"mst", -7 * 60},
                                               {"mdt", -6 * 60},
                                               {"pst", -8 * 60},
                                               {"pdt", -7 * 60}}};

// An unknown name gives 0, the same as UTC, which is how every other alphabetic zone reads as
// -0000.
int zoneMinutesOf(std::string_view word) noexcept
{
    for (const NamedZone &zone : kZones) {
        if (wordIs(word, zone.name))
            return zone.minutes;
    }
    return 0;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (H. Hinnant's
// days_from_civil).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) noexcept
{
    // Counts years from March, so the leap day falls at the end of the year. For 1970-01-01: year
    // 1969, era 4, yearOfEra 369, shiftedMonth 10, dayOfYear 306, dayOfEra 135080, and 4 * 146097
    // + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month) noexcept
{
    static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month must be 1 to 12; result() passes only months that monthOf gave.
    return month == 2 && leap ? 29 : kLengths[month - 1];
}

// The position after any white space and comments from pos on.
std::size_t afterBlanks(std::string_view text, std::size_t pos) noexcept
{
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '(')
            pos = AfterComment(text, pos);
        else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            ++pos;
        else
            break;
    }
    return pos;
}

// A number as written: its value (saturated far above any valid field) and how many
// digits it has.
struct Number {
    int value = 0;
    std::size_t digits = 0;
};

class DateScanner final {
public:
    explicit DateScanner(std::string_view text) noexcept
        : m_text(text)
    {
    }

    // Every branch moves m_pos forward by at least one character, so the loop ends. Checking
    // m_invalid after each token stops at the first bad part.
    std::optional<std::int64_t> read() noexcept
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '(') {
                m_pos = AfterComment(m_text, m_pos);
            } else if (isDigit(c)) {
                readNumberOrTime();
            } else if (isLetter(c)) {
                readWord();
            } else if ((c == '+' || c == '-') && m_hasTime && !m_hasZone && m_pos + 1 < m_text.size()
                       && isDigit(m_text[m_pos + 1])) {
                // A sign starts an offset only after the time, before any zone, and with a digit
                // right after it; anywhere else it is skipped like a separator.
                ++m_pos;
                readOffset(c == '-' ? -1 : 1);
            } else {
                ++m_pos; // white space, commas and other separators
            }
            if (m_invalid)
                return std::nullopt;
        }
        return result();
    }

private:
    Number readNumber() noexcept
    {
        Number number;
        while (m_pos < m_text.size() && isDigit(m_text[m_pos])) {
            // The value stops growing at 100000000, so it can never overflow an int. The digit
            // count goes on rising, so an overlong field is still found too long.
            if (number.value < 100000000)
                number.value = number.value * 10 + (m_text[m_pos] - '0');
            ++number.digits;
            ++m_pos;
        }
        return number;
    }

    // A ':' and a digit follow, white space and comments allowed around the ':' (the
    // obsolete "09(comment):   55  :  06"). Moves to the digit when they do.
    bool skipToTimeDigits() noexcept
    {
        // Looks ahead without moving m_pos unless both the colon and the digit are found, so "16
        // :" with no digit leaves 16 to be read as a day or a year.
        const std::size_t colon = afterBlanks(m_text, m_pos);
        if (colon >= m_text.size() || m_text[colon] != ':')
            return false;
        const std::size_t digit = afterBlanks(m_text, colon + 1);
        if (digit >= m_text.size() || !isDigit(m_text[digit]))
            return false;
        m_pos = digit;
        return true;
    }

    void readNumberOrTime() noexcept
    {
        // The order of tests sets the meaning: a time if a colon follows, then a day of at most
        // two digits while none is set, then a year. In "16 Apr 2020 09:55", 16 is the day, 2020
        // the year and 09 the hour.
        const Number number = readNumber();
        if (skipToTimeDigits()) {
            readTime(number);
        } else if (number.digits <= 2 && m_day == 0) {
            m_day = number.value;
            // A day of 0 makes the value unreadable.
            m_invalid = m_day == 0;
        } else if (!m_hasYear) {
            setYear(number);
        }
        // Any further number is noise ("Thu Apr 16 16:25:39 EST 2020 2020").
    }

    void readTime(Number hour) noexcept
    {
        const Number minute = readNumber();
        Number second;
        if (skipToTimeDigits())
            second = readNumber();
        // A second time is still consumed, so its digits are not read as a day or a year, but it
        // is ignored.
        if (m_hasTime)
            return;
        m_hasTime = true;
        // A second of 60 is allowed, for a leap second.
        m_invalid = hour.digits > 2 || minute.digits > 2 || second.digits > 2 || hour.value > 23 || minute.value > 59
            || second.value > 60;
        if (m_invalid)
            return;
        // For example, 16:25:39 gives 57600 + 1500 + 39 = 59139.
        m_seconds = hour.value * 3600 + minute.value * 60 + second.value;
        m_hour = hour.value;
    }

    // RFC 5322 section 4.3: a two-digit year 00-49 is 20xx, 50-99 is 19xx; a year of three
    // digits or more has 1900 added (there are no years 0-999 in mail).
    void setYear(Number year) noexcept
    {
        m_hasYear = true;
        // For example, "20" gives 2020, "99" gives 1999 and "120" gives 2020; a saturated year of
        // five digits or more lands above 9999 and is refused.
        if (year.digits <= 2)
            m_year = year.value < 50 ? 2000 + year.value : 1900 + year.value;
        else if (year.digits == 3)
            m_year = 1900 + year.value;
        else
            m_year = year.value;
        m_invalid = m_year < 1000 || m_year > 9999;
    }

    void readWord() noexcept
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && isLetter(m_text[m_pos]))
            ++m_pos;
        const std::string_view word = m_text.substr(start, m_pos - start);
        // Month names count only before the time; after it, any other word is read as a zone.
        if (m_month == 0 && !m_hasTime) {
            if (const int month = monthOf(word)) {
                m_month = month;
                return;
            }
        }
        // Before the time, words other than months are skipped; after it, day names are.
        if (!m_hasTime || isDayName(word))
            return; // day names, and words in front of the time, carry nothing
        if (wordIs(word, "am") || wordIs(word, "pm")) {
            if (!m_meridiemSeen && m_hour >= 1 && m_hour <= 12) {
                // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15, with m_seconds shifted by
                // the same hours. Only the first AM or PM, and only an hour from 1 to 12, changes
                // the time.
                const int hour24 = (m_hour % 12) + (wordIs(word, "pm") ? 12 : 0);
                m_seconds += (hour24 - m_hour) * 3600;
                m_hour = hour24;
            }
            m_meridiemSeen = true;
            return;
        }
        // Only the first zone counts.
        if (m_hasZone)
            return;
        m_hasZone = true;
        m_zoneMinutes = zoneMinutesOf(word);
        // "GMT+0100", "UTC-05:00": the offset that follows counts instead.
        if (m_zoneMinutes == 0 && m_pos + 1 < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')
            && isDigit(m_text[m_pos + 1])) {
            // The sign must follow the zone word directly, with no space between them.
            const int sign = m_text[m_pos] == '-' ? -1 : 1;
            ++m_pos;
            readOffset(sign);
        }
    }

    // +hhmm or +hh:mm (after the sign).
    void readOffset(int sign) noexcept
    {
        // The zone counts as set even when the offset turns out invalid, which then ends the read
        // anyway.
        m_hasZone = true;
        const Number first = readNumber();
        int hours = 0;
        int minutes = 0;
        // For example, "+05:30" and "+0530" both give 330 minutes and "+5" gives 300. The minutes
        // after a colon need exactly two digits, and three or more than four digits are refused.
        if (first.digits <= 2 && m_pos + 1 < m_text.size() && m_text[m_pos] == ':' && isDigit(m_text[m_pos + 1])) {
            ++m_pos;
            const Number second = readNumber();
            hours = first.value;
            minutes = second.value;
            m_invalid = second.digits != 2;
        } else if (first.digits == 4) {
            hours = first.value / 100;
            minutes = first.value % 100;
        } else if (first.digits <= 2) {
            hours = first.value;
        } else {
            m_invalid = true;
        }
        // Hours are not checked beyond their two digits, so offsets reach at most +-99:59.
        m_invalid = m_invalid || minutes > 59;
        m_zoneMinutes = sign * (hours * 60 + minutes);
    }

    std::optional<std::int64_t> result() const noexcept
    {
        // Day, month, year and time are all needed; a missing zone leaves 0 minutes, that is, UTC.
        if (m_day == 0 || m_month == 0 || !m_hasYear || !m_hasTime)
            return std::nullopt;
        if (m_day > daysInMonth(m_year, m_month))
            return std::nullopt;
        // Subtracting the offset brings local time to UTC; for example, 09:00 +0100 becomes 08:00
        // UTC.
        return daysFromCivil(m_year, m_month, m_day) * 86400 + m_seconds - std::int64_t{m_zoneMinutes} * 60;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_invalid = false;
    int m_day = 0;
    int m_month = 0;
    bool m_hasYear = false;
    int m_year = 0;
    bool m_hasTime = false;
    // The hour is kept apart from m_seconds so that AM or PM can shift it later.
    int m_hour = 0;
    int m_seconds = 0; // of the day
    bool m_meridiemSeen = false;
    bool m_hasZone = false;
    int m_zoneMinutes = 0;
};

} // namespace

std::optional<std::int64_t> ParseHeaderDate(std::string_view value) noexcept
{
    return DateScanner(value).read();
}

} // namespace quorvex
