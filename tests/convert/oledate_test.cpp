/*
 * Checks the OLE day count used for mbox dates. The count is whole days from 1899-12-30 plus a
 * fraction for the time of day. FormatMboxDate turns a count into mbox separator text, rounding to
 * the nearest second, and throws std::out_of_range outside 0100-01-01 to 9999-12-31.
 * OleDateFromUnixTime and UnixTimeFromOleDate convert between the count and Unix seconds.
 */
#include "convert/oledate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace quorvex {
namespace {

struct FormatCase {
    const char *name;
    double oleDate;
    const char *text;
};

class MboxDateText : public testing::TestWithParam<FormatCase> {};

TEST_P(MboxDateText, followsTheSeparatorPattern)
{
    EXPECT_EQ(FormatMboxDate(GetParam().oleDate), GetParam().text);
}

// 2009-01-05 is day 39818; 09:03:07 is 32587 s into it.
constexpr double kJan5th2009 = 39818.0;
// 32587 s is 9*3600 + 3*60 + 7, so this fraction added to day 39818 is 09:03:07. Unix 1231146187
// is 14249 days after 1970-01-01 (day 25569) plus the same 32587 s.
constexpr double kNineOhThreeSeven = 32587.0 / 86400.0;

// Each rounding case lies within half a second of 09:03:07 or of midnight; 0.2 s before midnight
// rounds into the next day's date. -1.25 is day -1 (Dec 29) plus a quarter day counted forward,
// 06:00, and -0.5 reads like +0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, MboxDateText,
    testing::Values(
        FormatCase{"zeroIsTheEpoch", 0.0, "Sat Dec 30 00:00:00 1899"},
        FormatCase{"dayPaddedWithZero", kJan5th2009 + kNineOhThreeSeven, "Mon Jan 05 09:03:07 2009"},
        FormatCase{"roundsUpToTheSecond", kJan5th2009 + (32587.0 - 0.001) / 86400.0, "Mon Jan 05 09:03:07 2009"},
        FormatCase{"roundsDownToTheSecond", kJan5th2009 + (32587.0 + 0.4) / 86400.0, "Mon Jan 05 09:03:07 2009"},
        FormatCase{"roundsIntoTheNextDay", kJan5th2009 + (86400.0 - 0.2) / 86400.0, "Tue Jan 06 00:00:00 2009"},
        FormatCase{"beforeTheEpochFractionRunsForward", -1.25, "Fri Dec 29 06:00:00 1899"},
        FormatCase{"negativeHalfDayEqualsPositive", -0.5, "Sat Dec 30 12:00:00 1899"},
        FormatCase{"leapDay", 36585.0, "Tue Feb 29 00:00:00 2000"},
        FormatCase{"lastSecond", 2958465.0 + 86399.0 / 86400.0, "Fri Dec 31 23:59:59 9999"},
        FormatCase{"firstDay", -657434.0, "Fri Jan 01 00:00:00 0100"}),
    [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

TEST(MboxDateText, refusesDatesOutsideTheRange)
{
    // The last value is 86399.9 s into 9999-12-31, which rounds to 86400 s, a second in year
    // 10000, so the rounded time is what falls out of range.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -700000.0,
                       2958466.5, 2958465.0 + 86399.9 / 86400.0})
        EXPECT_THROW(FormatMboxDate(bad), std::out_of_range) << bad;
}

TEST(OleDateFromUnixTime, convertsBothWaysAroundTheEpochs)
{
    struct Case {
        std::int64_t unix;
        double ole;
    } cases[] = {
        {0, 25569.0},                                  // 1970-01-01
        {1231146187, kJan5th2009 + kNineOhThreeSeven}, // 2009-01-05 09:03:07
        {-2209161600, 0.0},                            // 1899-12-30
        {-2209161600 - 86400 + 21600, -1.25},          // 1899-12-29 06:00
        {-2209161600 - 86400, -1.0},                   // 1899-12-29 00:00
    };
    for (const Case &c : cases) {
        const auto ole = OleDateFromUnixTime(c.unix);
        ASSERT_TRUE(ole.has_value()) << c.unix;
        EXPECT_NEAR(*ole, c.ole, 1e-9) << c.unix;
        // The way back must give the exact integer second, the negative ones before 1899 included.
        EXPECT_EQ(UnixTimeFromOleDate(*ole), c.unix);
    }
    // 253402300800 is (2958466 - 25569) days of 86400 s, the first second after the last accepted
    // day 2958465.
    EXPECT_FALSE(OleDateFromUnixTime(253402300800).has_value()); // year 10000
    EXPECT_FALSE(OleDateFromUnixTime(std::numeric_limits<std::int64_t>::min()).has_value());
}

} // namespace
} // namespace quorvex
