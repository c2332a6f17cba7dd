// Linked into a test build of quorvex-cli (quorvex-cli-killable), which then ends
// itself at once, the way a killed process ends: TerminateProcess on Windows (exit
// status 9), SIGKILL elsewhere; nothing is flushed or unwound. Where, the environment
// says, counted through the platform layer's write hook over the whole run:
//   QUORVEX_TEST_KILL_AT=K        once exactly K bytes have gone to files whose names
//                                 end in ".mbox" (the write that would pass K is cut
//                                 there), so the kill falls at an exact byte of a record
//   QUORVEX_TEST_KILL_AT_WRITE=N  just before the N-th write to an mbox or a journal
//                                 file (from 1)

#include "platform/filesystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

constexpr std::uint64_t kNever = ~std::uint64_t(0);
std::uint64_t g_allowed = kNever; // bytes to .mbox files before the kill
std::uint64_t g_sent = 0;
std::uint64_t g_killAtWrite = kNever;
std::uint64_t g_writes = 0;

[[noreturn]] void endNow()
{
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 9);
#else
    ::kill(::getpid(), SIGKILL);
#endif
    std::abort(); // not reached: the process is gone
}

bool isMbox(const std::string &path)
{
    constexpr std::string_view kSuffix = ".mbox";
    return path.size() >= kSuffix.size() && path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

std::size_t limit(const std::string &path, std::size_t size)
{
    if (++g_writes == g_killAtWrite)
        endNow();
    if (!isMbox(path))
        return size;
    if (g_sent >= g_allowed)
        endNow();
    return static_cast<std::size_t>(std::min<std::uint64_t>(size, g_allowed - g_sent));
}

void written(const std::string &path, std::size_t count)
{
    if (!isMbox(path))
        return;
    g_sent += count;
    if (g_sent >= g_allowed)
        endNow();
}

const quorvex::platform::testing::WriteHook kKillHook{limit, written};

std::uint64_t numberFromEnvironment(const char *name)
{
    const char *text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : kNever;
}

// Installed before main runs, so that the program itself is left exactly as it is.
const bool g_installed = [] {
    g_allowed = numberFromEnvironment("QUORVEX_TEST_KILL_AT");
    g_killAtWrite = numberFromEnvironment("QUORVEX_TEST_KILL_AT_WRITE");
    if (g_allowed == kNever && g_killAtWrite == kNever)
        return false;
    quorvex::platform::testing::SetWriteHook(&kKillHook);
    return true;
}();

} // namespace
