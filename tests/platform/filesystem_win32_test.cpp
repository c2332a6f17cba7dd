// What only Windows has: device names, the \\?\ form given by the caller, drive
// roots, and Ctrl+C reaching the stop request through the console.
#include "filesystem.h"
#include "folders.h"
#include "tempdir.h"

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

template <typename Body>
SystemError::Kind kindOfFailure(Body body)
{
    try {
        body();
    } catch (const SystemError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "no SystemError";
    return SystemError::Kind::Other;
}

TEST(Win32Paths, deviceNamesAreRefusedNotOpened)
{
    test::TempDir dir;
    // "NUL" and "CON" name devices in every folder.
    EXPECT_EQ(kindOfFailure([&] { ReadFileContents(dir / "NUL", 100); }), SystemError::Kind::NotRegularFile);
    EXPECT_EQ(kindOfFailure([&] { OpenAppendFile(dir / "nul.mbox"); }), SystemError::Kind::NotRegularFile);
    EXPECT_EQ(kindOfFailure([&] { OpenAppendFile(dir / "NUL"); }), SystemError::Kind::NotRegularFile);
}

TEST(Win32Paths, theLongFormAndDriveRootsAreAccepted)
{
    test::TempDir dir;
    const std::string longForm = "\\\\?\\" + (dir / "made\\here");
    EXPECT_FALSE(MakeFolderPath(longForm).has_value());
    EXPECT_TRUE(IdentifyFolder(dir / "made\\here").has_value());
    {
        const auto mbox = OpenAppendFile(longForm + "\\a.mbox");
        mbox->Append({"x"});
    }
    EXPECT_EQ(ReadFileContents(dir / "made\\here\\a.mbox", 10).bytes(), "x");

    const std::string drive = dir.path().substr(0, 3); // "C:\"
    EXPECT_FALSE(MakeFolderPath(drive).has_value());
    // A drive that is not there: its root cannot be made, nor anything below it.
    const DWORD drives = ::GetLogicalDrives();
    char missing = 'Z';
    while (missing > 'D' && (drives & (1u << (missing - 'A'))))
        --missing;
    ASSERT_GT(missing, 'D') << "every drive letter is in use";
    const std::string missingRoot = std::string(1, missing) + ":\\";
    const std::optional<SystemError> noDrive = MakeFolderPath(missingRoot + "nowhere\\at\\all");
    ASSERT_TRUE(noDrive.has_value());
    EXPECT_EQ(noDrive->kind(), SystemError::Kind::NotFound) << noDrive->what();
    EXPECT_TRUE(MakeFolderPath(missingRoot).has_value());
    EXPECT_EQ(ListFolder(dir / "made\\").folders.size(), 1u);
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
    // Still running here: the handler only records the request.
}

} // namespace
} // namespace quorvex::platform
