// The portable part of the file-system layer.
#include "platform/filesystem.h"

#include <algorithm>
#include <thread>

namespace quorvex::platform {

bool AppendFile::Lock(std::chrono::milliseconds timeout, const std::function<bool()> &keepWaiting)
{
    constexpr std::chrono::milliseconds kLongestPause{50};
    constexpr std::chrono::milliseconds kAskEvery{200};
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + timeout;
    auto nextAsk = start + kAskEvery;
    auto pause = std::chrono::milliseconds(1);
    while (!TryLock()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            throw SystemError(SystemError::Kind::LockTimeout, "Another program keeps the file locked");
        if (keepWaiting && now >= nextAsk) {
            if (!keepWaiting())
                return false;
            nextAsk = std::chrono::steady_clock::now() + kAskEvery;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
    return true;
}

} // namespace quorvex::platform
