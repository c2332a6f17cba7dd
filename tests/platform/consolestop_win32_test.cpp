// Ctrl+C reaching the stop request through the console. The test opens a console of
// its own, and a console is a window on the desktop (conhost's, under Wine too) that
// takes the focus: so this program holds the display's lock, apart from the other
// platform tests.
#include "platform/filesystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <windows.h>

namespace quorvex::platform {
namespace {

bool waitForStopRequest()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!StopRequested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return StopRequested();
}

TEST(StopRequests, ctrlCIsRecordedAndDoesNotEndTheProcess)
{
    InstallStopRequestHandlers();
    InstallStopRequestHandlers(); // safe twice
    ASSERT_FALSE(StopRequested());
    // A console of the test's own: one run from a pipe has none, and in a shared one
    // Ctrl+C would reach every program attached to it.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << "error " << ::GetLastError();
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << ::GetLastError();
    EXPECT_TRUE(waitForStopRequest());
    EXPECT_EQ(StopRequestSignal(), 2); // counted as SIGINT: exit status 130
    // Still running here: the handler only records the request.
}

} // namespace
} // namespace quorvex::platform
