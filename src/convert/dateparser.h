#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvex {

// Reads a date-time as mail carries it (RFC 5322 section 3.3 with the obsolete forms
// of section 4.3, and the common deviations) and gives the moment in seconds since the
// Unix epoch, UTC. Empty when the value holds no readable date.
//
// Read: an optional day name (a wrong one is ignored), day, month name and zone in any
// letter case; two-digit years (00-49 are 20xx, 50-99 are 19xx), three-digit years (plus
// 1900) and four-digit years from 1000 on; missing seconds; numeric zones (+hhmm, +hh:mm,
// also behind GMT or UTC), the zone names UT, UTC, GMT, EST, EDT, CST, CDT, MST, MDT, PST,
// PDT, and any other alphabetic zone (military letters included) as -0000; comments,
// commas and extra white space anywhere; the asctime order "Thu Apr 16 16:25:39 2020";
// full month and day names and a 12-hour clock with AM or PM. A missing zone reads as UTC.
// Out of range (month 13, 31 February, hour 24, minute 60, zone beyond +-9959, year
// outside 1000-9999) means unreadable.
//
// One pass over the value; nested comments are skipped with a depth counter.
std::optional<std::int64_t> ParseHeaderDate(std::string_view value) noexcept;

} // namespace quorvex
