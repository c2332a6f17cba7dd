/*
 * Formats console output for quorvex-cli. Print does printf-style formatting and hands the text to
 * the platform writer. Grouped and Counted build comma-grouped counts, which ListFailures uses to
 * report failures. ProgressLine rewrites one line on the standard error with carriage returns,
 * throttled by time and padded with spaces to cover a longer earlier line.
 */
#include "cli/console.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace quorvex::cli {

void Print(StandardStream stream, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char small[512];
    va_list again;
    va_copy(again, arguments);
    // The first pass goes into a 512-byte stack buffer; the copied argument list is kept because
    // this pass uses up the first, and the returned length says whether the text fit.
    const int length = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    // A formatting error writes nothing.
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        va_end(again);
        platform::WriteText(stream, std::string_view(small, static_cast<std::size_t>(length)));
        return;
    }
    // The extra byte holds the terminating null that vsnprintf writes, which pop_back removes
    // below.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.pop_back();
    platform::WriteText(stream, text);
}

std::string Grouped(std::size_t count)
{
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: for 1234567
        // (7 digits) that is before i=1 and i=4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string Counted(std::size_t count, const char *singular, const char *plural)
{
    return Grouped(count) + " " + (count == 1 ? singular : plural);
}

void ListFailures(const std::vector<std::string> &failures)
{
    if (failures.empty())
        return;
    Print(StandardStream::Error, "quorvex-cli: %s:\n", Counted(failures.size(), "failure", "failures").c_str());
    for (const std::string &failure : failures)
        Print(StandardStream::Error, "  %s\n", failure.c_str());
}

ProgressLine::ProgressLine()
    : m_enabled(platform::IsTerminal(StandardStream::Error))
{
}

void ProgressLine::show(std::size_t done, std::size_t found, bool totalKnown)
{
    if (!m_enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The final count is always shown, even inside the 100 ms window, so the line never ends short
    // of the total.
    const bool last = totalKnown && done == found;
    if (!last && now - m_lastShown < std::chrono::milliseconds(100))
        return;
    m_lastShown = now;
    const std::string line = "Message " + Grouped(done) + " (of " + Grouped(found)
        + (totalKnown ? ")" : " found so far)");
    // Spaces blank what a longer line before left.
    const std::string blank(m_shownLength > line.size() ? m_shownLength - line.size() : 0, ' ');
    Print(StandardStream::Error, "\r%s%s", line.c_str(), blank.c_str());
    m_shownLength = line.size() + blank.size();
}

void ProgressLine::clear()
{
    if (!m_enabled || m_shownLength == 0)
        return;
    // The second carriage return leaves the cursor at the line's start, so the next output
    // overwrites the blanks.
    Print(StandardStream::Error, "\r%s\r", std::string(m_shownLength, ' ').c_str());
    m_shownLength = 0;
}

} // namespace quorvex::cli
