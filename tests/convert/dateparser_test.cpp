/*
 * Checks the header date reader against the text a separator line would carry. Each case's value
 * goes through ParseHeaderDate, OleDateFromUnixTime and FormatMboxDate, and the result must match
 * the case's expected UTC text, or "(unreadable)" when none is given. Three parameterised suites
 * cover the RFC 5322 appendix A examples, the looser forms that are accepted, and inputs that must
 * be refused. Each test is named after its case.
 */
#include "convert/dateparser.h"
#include "convert/oledate.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex {
namespace {

// One test case; name becomes the test's name through caseName, so it holds only letters, digits
// and underscores.
struct DateCase {
    const char *name;
    std::string value;
    const char *utc; // as the separator line writes it; nullptr: unreadable
};

// Gives a different text for each stage that can fail, so a mismatch shows whether parsing or the
// OLE conversion refused the value.
std::string utcText(std::string_view value)
{
    const auto unixTime = ParseHeaderDate(value);
    if (!unixTime)
        return "(unreadable)";
    // The OLE conversion can fail for times outside its range; no case here expects that, so years
    // 1000 and 9999 must both pass it.
    const auto ole = OleDateFromUnixTime(*unixTime);
    // The day is padded to two digits, as in "Tue Jan 05 09:03:07 2049".
    return ole ? FormatMboxDate(*ole) : "(outside the OLE range)";
}

class DateValues : public testing::TestWithParam<DateCase> {};

TEST_P(DateValues, readAsUtc)
{
    const DateCase &c = GetParam();
    // The raw value is printed on failure, since folded and spaced values are hard to tell apart
    // by case name alone.
    EXPECT_EQ(utcText(c.value), c.utc ? c.utc : "(unreadable)") << c.value;
}

// Used by all three suites to name each test after its case.
std::string caseName(const testing::TestParamInfo<DateCase> &info)
{
    return info.param.name;
}

// RFC 5322 appendix A.
INSTANTIATE_TEST_SUITE_P(
    Rfc5322Examples, DateValues,
    testing::Values(DateCase{"a1_simple", "Fri, 21 Nov 1997 09:55:06 -0600", "Fri Nov 21 15:55:06 1997"},
                    DateCase{"a4_receivedDate", " 21 Nov 1997 10:05:43 -0600", "Fri Nov 21 16:05:43 1997"},
                    DateCase{"a5_foldedWithComment",
                             "Thu,\r\n      13\r\n        Feb\r\n          1969\r\n      23:32\r\n               -0330 "
                             "(Newfoundland Time)",
                             "Fri Feb 14 03:02:00 1969"},
                    DateCase{"a62_obsoleteYearAndZone", "21 Nov 97 09:55:06 GMT", "Fri Nov 21 09:55:06 1997"},
                    DateCase{"a63_commentsInsideTheTime", "Fri, 21 Nov 1997 09(comment):   55  :  06 -0600",
                             "Fri Nov 21 15:55:06 1997"}),
    caseName);

// The zone is taken off the clock time to get UTC: 16:25 +0100 becomes 15:25, and +9959 moves
// 16:25:39 back 99 h 59 min to 12:26:39 four days earlier. Named zones use the US offsets (EST -5,
// EDT -4, PST -8), while military letters, unknown names, a missing zone and -0000 all read as
// UTC. Two-digit years 00-49 mean 20xx and 50-99 mean 19xx, and 105 gives 2005. A given day name
// is ignored in favour of the date's own weekday. 04:25 PM gives 16:25 and 12:05 AM gives 00:05.
INSTANTIATE_TEST_SUITE_P(
    Forms, DateValues,
    testing::Values(
        DateCase{"noDayName", "16 Apr 2020 16:25:39 +0000", "Thu Apr 16 16:25:39 2020"},
        DateCase{"wrongDayNameIgnored", "Mon, 16 Apr 2020 16:25:39 +0000", "Thu Apr 16 16:25:39 2020"},
        DateCase{"lowerCase", "thu, 16 apr 2020 16:25:39 est", "Thu Apr 16 21:25:39 2020"},
        DateCase{"upperCase", "THU, 16 APR 2020 16:25:39 EDT", "Thu Apr 16 20:25:39 2020"},
        DateCase{"twoDigitYear49", "5 Jan 49 09:03:07 GMT", "Tue Jan 05 09:03:07 2049"},
        DateCase{"twoDigitYear50", "5 Jan 50 09:03:07 GMT", "Thu Jan 05 09:03:07 1950"},
        DateCase{"twoDigitYear00", "5 Jan 00 09:03:07 GMT", "Wed Jan 05 09:03:07 2000"},
        DateCase{"threeDigitYear", "5 Jan 105 09:03:07 GMT", "Wed Jan 05 09:03:07 2005"},
        DateCase{"fourDigitYearBefore1970", "1 Jan 1950 12:00:00 +0000", "Sun Jan 01 12:00:00 1950"},
        DateCase{"year1000", "1 Jan 1000 00:00:00 +0000", "Wed Jan 01 00:00:00 1000"},
        DateCase{"after2038", "1 Jan 2100 00:00:00 +0000", "Fri Jan 01 00:00:00 2100"},
        DateCase{"year9999", "31 Dec 9999 23:59:59 +0000", "Fri Dec 31 23:59:59 9999"},
        DateCase{"missingSeconds", "16 Apr 2020 16:25 +0100", "Thu Apr 16 15:25:00 2020"},
        DateCase{"ut", "16 Apr 2020 16:25:39 UT", "Thu Apr 16 16:25:39 2020"},
        DateCase{"cst", "16 Apr 2020 16:25:39 CST", "Thu Apr 16 22:25:39 2020"},
        DateCase{"cdt", "16 Apr 2020 16:25:39 CDT", "Thu Apr 16 21:25:39 2020"},
        DateCase{"mst", "16 Apr 2020 16:25:39 MST", "Thu Apr 16 23:25:39 2020"},
        DateCase{"mdt", "16 Apr 2020 16:25:39 MDT", "Thu Apr 16 22:25:39 2020"},
        DateCase{"pst", "16 Apr 2020 16:25:39 PST", "Fri Apr 17 00:25:39 2020"},
        DateCase{"pdt", "16 Apr 2020 16:25:39 pdt", "Thu Apr 16 23:25:39 2020"},
        DateCase{"militaryZoneIsUtc", "16 Apr 2020 16:25:39 M", "Thu Apr 16 16:25:39 2020"},
        DateCase{"militaryZoneYIsUtc", "16 Apr 2020 16:25:39 y", "Thu Apr 16 16:25:39 2020"},
        DateCase{"unknownZoneIsUtc", "16 Apr 2020 16:25:39 CET", "Thu Apr 16 16:25:39 2020"},
        DateCase{"missingZoneIsUtc", "16 Apr 2020 16:25:39", "Thu Apr 16 16:25:39 2020"},
        DateCase{"minusZeroIsUtc", "16 Apr 2020 16:25:39 -0000", "Thu Apr 16 16:25:39 2020"},
        DateCase{"trailingZoneComment", "Thu, 16 Apr 2020 16:25:39 -0500 (EST)", "Thu Apr 16 21:25:39 2020"},
        DateCase{"colonInZone", "Thu, 16 Apr 2020 16:25:39 +05:30", "Thu Apr 16 10:55:39 2020"},
        DateCase{"gmtWithOffset", "Thu, 16 Apr 2020 16:25:39 GMT+0100", "Thu Apr 16 15:25:39 2020"},
        DateCase{"utc", "Thu, 16 Apr 2020 16:25:39 UTC", "Thu Apr 16 16:25:39 2020"},
        DateCase{"asctime", "Thu Apr 16 16:25:39 2020", "Thu Apr 16 16:25:39 2020"},
        DateCase{"asctimeWithZone", "Thu Apr 16 16:25:39 EST 2020", "Thu Apr 16 21:25:39 2020"},
        DateCase{"missingComma", "Thu 16 Apr 2020 16:25:39 +0200", "Thu Apr 16 14:25:39 2020"},
        DateCase{"extraWhiteSpace", "  Thu,   16  Apr\t2020   16:25:39   +0200  ", "Thu Apr 16 14:25:39 2020"},
        DateCase{"nestedComments", "(a (b) c) Thu, 16 (x(y)) Apr 2020 16:25:39 +0000 (z)", "Thu Apr 16 16:25:39 2020"},
        DateCase{"fullNamesAndPm", "Thursday, April 16, 2020 04:25 PM", "Thu Apr 16 16:25:00 2020"},
        DateCase{"twelveAm", "16 Apr 2020 12:05 AM", "Thu Apr 16 00:05:00 2020"},
        DateCase{"dashesBetweenDateParts", "16-Apr-2020 16:25:39 -0500", "Thu Apr 16 21:25:39 2020"},
        DateCase{"zoneCrossesTheYear", "Thu, 31 Dec 1998 23:30:00 -0100", "Fri Jan 01 00:30:00 1999"},
        DateCase{"leapDay", "29 Feb 2000 00:00:00 +0000", "Tue Feb 29 00:00:00 2000"},
        DateCase{"largestZone", "16 Apr 2020 16:25:39 +9959", "Sun Apr 12 12:26:39 2020"}),
    caseName);

// Every field is checked against its range rather than carried over. Day 0 and day 32 are refused,
// as are February 30 and February 29 of 1900 (a century year not divisible by 400). So are hour
// 24, minute 60, second 61, zone minutes 60, a five-digit zone and year 10000. A missing year,
// time or month is refused, and so are numbers too large for any field.
INSTANTIATE_TEST_SUITE_P(Unreadable, DateValues,
                         testing::Values(DateCase{"empty", "", nullptr}, DateCase{"words", "someday soon", nullptr},
                                         DateCase{"month13", "16 Foo 2020 16:25:39 +0000", nullptr},
                                         DateCase{"day32", "32 Jan 2020 16:25:39 +0000", nullptr},
                                         DateCase{"day0", "0 Jan 2020 16:25:39 +0000", nullptr},
                                         DateCase{"february30", "30 Feb 2020 16:25:39 +0000", nullptr},
                                         DateCase{"february29InCommonYear", "29 Feb 1900 16:25:39 +0000", nullptr},
                                         DateCase{"hour25", "16 Apr 2020 25:25:39 +0000", nullptr},
                                         DateCase{"hour24", "16 Apr 2020 24:00:00 +0000", nullptr},
                                         DateCase{"minute60", "16 Apr 2020 16:60:39 +0000", nullptr},
                                         DateCase{"second61", "16 Apr 2020 16:25:61 +0000", nullptr},
                                         DateCase{"zoneMinutes60", "16 Apr 2020 16:25:39 +0060", nullptr},
                                         DateCase{"zoneTooLong", "16 Apr 2020 16:25:39 +10000", nullptr},
                                         DateCase{"yearBeyond9999", "16 Apr 10000 16:25:39 +0000", nullptr},
                                         DateCase{"noYear", "Thu, 16 Apr 16:25:39 +0000", nullptr},
                                         DateCase{"noTime", "Thu, 16 Apr 2020", nullptr},
                                         DateCase{"noMonth", "16 2020 16:25:39 +0000", nullptr},
                                         DateCase{"hugeNumbers", "99999999999999999999 Apr 2020 16:25:39", nullptr},
                                         DateCase{"hugeTimeFields", "16 Apr 2020 144444444:99999999999:9999999999",
                                                  nullptr},
                                         DateCase{"hugeZone", "16 Apr 2020 16:25:39 +99999999999", nullptr}),
                         caseName);

} // namespace
} // namespace quorvex
