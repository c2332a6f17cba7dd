#pragma once

#include <cstdint>
#include <optional>
#include <string>

// OLE dates: days since 1899-12-30 00:00 as a double, the time of day in the
// fraction. Before the epoch the integer part counts days back while the fraction
// still runs forward from midnight, so -1.25 is 1899-12-29 06:00 (and -0.5 equals 0.5).

namespace quorvex {

// Range of years that an OLE date covers (100-01-01 to 9999-12-31).
inline constexpr double kOleDateMin = -657434.0;
inline constexpr double kOleDateMax = 2958465.99999;

// The OLE date of a moment given in seconds since the Unix epoch (UTC). Empty when
// the moment lies outside the years 100 to 9999.
std::optional<double> OleDateFromUnixTime(std::int64_t unixSeconds);

// Seconds since the Unix epoch of an OLE date, rounded to the nearest second.
// Throws std::out_of_range for a value that is not finite or outside the OLE range.
std::int64_t UnixTimeFromOleDate(double oleDate);

// The mbox separator's date text "ddd mmm dd hh:mm:ss yyyy" ("Mon Jan 05 09:03:07 2009"),
// always with English names and ':' whatever the locale, rounded to the second.
// Throws std::out_of_range like UnixTimeFromOleDate.
std::string FormatMboxDate(double oleDate);

} // namespace quorvex
