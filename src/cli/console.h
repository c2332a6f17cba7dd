#pragma once

#include "platform/commandline.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// What quorvex-cli writes to its standard streams: through the platform layer, so
// that a Windows console shows every character of a path.

namespace quorvex::cli {

using platform::StandardStream;

// printf into the standard stream.
[[gnu::format(gnu_printf, 2, 3)]] void Print(StandardStream stream, const char *format, ...);

// A count with its thousands grouped: "3,000", "1,000,000".
std::string Grouped(std::size_t count);

// "1 message", "3,000 messages".
std::string Counted(std::size_t count, const char *singular, const char *plural);

// "quorvex-cli: 3 failures:" and the failures, one an indented line, on the standard
// error; nothing for none.
void ListFailures(const std::vector<std::string> &failures);

// The line on a terminal that says which message is being converted, rewritten in
// place at most ten times a second: "Message 732 (of 3,000)" once the total is
// known, "Message 732 (of 1,204 found so far)" while the walk is still finding them.
// Nothing on a file or a pipe.
class ProgressLine final {
public:
    ProgressLine();

    void show(std::size_t done, std::size_t found, bool totalKnown);

    // Blanks the line with spaces rather than an escape sequence, which not every
    // console understands (the Windows console before Windows 10 does not).
    void clear();

private:
    bool m_enabled;
    std::size_t m_shownLength = 0;
    std::chrono::steady_clock::time_point m_lastShown{};
};

} // namespace quorvex::cli
