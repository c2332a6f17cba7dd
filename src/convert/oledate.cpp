/*
 * Converts between Unix seconds and OLE dates (whole days since 1899-12-30 plus the time of day as
 * a fraction), and formats an OLE date as the mbox separator's date. Both conversions split
 * seconds into a day and a second of that day with a floor division, so times before 1970 land on
 * the right day.
 */
#include "convert/oledate.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace quorvex {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// 1899-12-30 relative to 1970-01-01.
constexpr std::int64_t kOleEpochUnixDay = -25569;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    // Rounds toward minus infinity: floorDiv(-1, 86400) gives -1, not 0, so the second of day
    // becomes 86399.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

std::optional<double> OleDateFromUnixTime(std::int64_t unixSeconds)
{
    // Keep the arithmetic away from overflow before checking the range.
    constexpr std::int64_t kLimit = std::int64_t{400000} * 365 * kSecondsPerDay;
    if (unixSeconds < -kLimit || unixSeconds > kLimit)
        return std::nullopt;
    const std::int64_t unixDay = floorDiv(unixSeconds, kSecondsPerDay);
    const std::int64_t secondOfDay = unixSeconds - unixDay * kSecondsPerDay;
    const std::int64_t oleDay = unixDay - kOleEpochUnixDay;
    const double fraction = static_cast<double>(secondOfDay) / kSecondsPerDay;
    // Before the epoch, the OLE day keeps its sign and the fraction counts the time forward from
    // that day's midnight. Day -1 at 06:00 is therefore -1.25, not -0.75.
    const double ole = oleDay >= 0 ? static_cast<double>(oleDay) + fraction : static_cast<double>(oleDay) - fraction;
    if (ole < kOleDateMin || ole > kOleDateMax)
        return std::nullopt;
    return ole;
}

std::int64_t UnixTimeFromOleDate(double oleDate)
{
    if (!std::isfinite(oleDate) || oleDate < kOleDateMin || oleDate > kOleDateMax + 1e-5)
        throw std::out_of_range("The date lies outside the years 100 to 9999");
    const double wholeDays = std::trunc(oleDate);
    // Taking the fraction's magnitude undoes that sign convention: -1.25 gives day -1 and 21600
    // seconds.
    const double fraction = std::fabs(oleDate - wholeDays);
    const std::int64_t seconds = std::llround(fraction * kSecondsPerDay);
    const std::int64_t result = (static_cast<std::int64_t>(wholeDays) + kOleEpochUnixDay) * kSecondsPerDay + seconds;
    constexpr std::int64_t kLastSecondOf9999 = 253402300799;
    // The 1e-5 slack above kOleDateMax is allowed through, so the result is capped here.
    if (result > kLastSecondOf9999)
        throw std::out_of_range("The date lies outside the years 100 to 9999");
    return result;
}

std::string FormatMboxDate(double oleDate)
{
    using namespace std::chrono;
    static constexpr const char *kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

    const std::int64_t unixSeconds = UnixTimeFromOleDate(oleDate);
    const std::int64_t unixDay = floorDiv(unixSeconds, kSecondsPerDay);
    const std::int64_t secondOfDay = unixSeconds - unixDay * kSecondsPerDay;
    const sys_days day{days{unixDay}};
    const year_month_day date{day};
    const weekday weekDay{day};

    char text[32];
    // Sunday is c_encoding 0, matching kDays. The range check in UnixTimeFromOleDate keeps the
    // year to four digits, so the text fits in 32 bytes.
    std::snprintf(text, sizeof text, "%s %s %02u %02d:%02d:%02d %04d", kDays[weekDay.c_encoding()],
                  kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<unsigned>(date.day()),
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60), static_cast<int>(date.year()));
    return text;
}

} // namespace quorvex
