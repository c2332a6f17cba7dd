// The portable part of the file-system layer.
#include "platform/filesystem.h"

#include "platform/readall.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace quorvex::platform {

// Starts from an empty FileContents, so no earlier buffer is reused; any SystemError from
// ReadFileContentsInto passes through unchanged.
FileContents ReadFileContents(const std::string &path, std::size_t limit)
{
    FileContents contents;
    ReadFileContentsInto(path, limit, contents);
    return contents;
}

void ReadAll(FileContents &contents, std::uint64_t expected, std::size_t limit,
             const std::function<std::size_t(char *, std::size_t)> &read)
{
    // Turns a failed allocation into SystemError TooLarge rather than std::bad_alloc.
    const auto allocate = [&](std::size_t bytes) {
        char *memory = new (std::nothrow) char[bytes];
        if (!memory)
            throw SystemError(SystemError::Kind::TooLarge,
                              "Too large for memory (" + std::to_string(expected) + " bytes)");
        return memory;
    };
    contents.size = 0;
    // One byte more than the size tells at once whether the file ended there.
    const std::size_t wanted = expected < limit ? static_cast<std::size_t>(expected) + 1 : limit;
    if (contents.capacity < wanted) {
        // Frees the old buffer before allocating and zeroes capacity, so both buffers are never
        // held at once and a throwing allocate leaves contents consistent (null buffer, capacity
        // 0).
        contents.buffer.reset();
        contents.capacity = 0;
        contents.buffer.reset(allocate(wanted));
        contents.capacity = wanted;
    }
    // Read into at most this much for now: asking for all of a larger buffer kept
    // from an earlier file costs (Wine checks every page of it on each read).
    std::size_t capacity = wanted;
    std::size_t filled = 0;
    for (;;) {
        // Full buffer: with expected 100 and limit 1000, wanted is 101, so a 100-byte file ends on
        // a zero read; 101 bytes means it grew, and capacity becomes min(1000, 101*2+4096) = 1000.
        if (filled == capacity) {
            // At the limit reading stops silently, keeping only the first limit bytes.
            if (capacity >= limit)
                break;
            // The file grew while being read.
            const std::size_t larger = capacity > limit / 2 ? limit : std::min(limit, capacity * 2 + 4096);
            if (contents.capacity < larger) {
                std::unique_ptr<char[]> grown(allocate(larger));
                // Only the filled bytes are copied; the rest of the new buffer is read into next.
                std::memcpy(grown.get(), contents.buffer.get(), filled);
                contents.buffer = std::move(grown);
                contents.capacity = larger;
            }
            capacity = larger;
        }
        const std::size_t got = read(contents.buffer.get() + filled, capacity - filled);
        // A zero return is taken as end of file.
        if (got == 0)
            break;
        filled += got;
    }
    contents.size = filled;
}

bool ReadableFile::Lock(std::chrono::milliseconds timeout, const std::function<bool()> &keepWaiting,
                        std::chrono::microseconds longestPause)
{
    constexpr std::chrono::milliseconds kAskEvery{200};
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + timeout;
    auto nextAsk = start + kAskEvery;
    // The first pause is at most 1 ms and doubles up to longestPause: 1, 2, 4, ... 32, then 50 ms
    // by default.
    std::chrono::microseconds pause = std::min<std::chrono::microseconds>(std::chrono::milliseconds(1), longestPause);
    while (!TryLock()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            throw SystemError(SystemError::Kind::LockTimeout, "Another program keeps the file locked");
        if (keepWaiting && now >= nextAsk) {
            if (!keepWaiting())
                return false;
            // Timed from after keepWaiting returns, so a slow callback is not asked again at once.
            nextAsk = std::chrono::steady_clock::now() + kAskEvery;
        }
        // Clipped to the time left, so the deadline is checked promptly.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, longestPause);
    }
    return true;
}

} // namespace quorvex::platform
