// A subfolder the user may not open, on Windows: reported as itself, never as a
// failure of its parent, and passed by the walks that go on past failures.
// Permissions do not apply to the tests under Wine, run as root: the platform
// layer's test hook gives the system's answer for such a folder ("access denied").
#include "platform/folders.h"
#include "sourcelist/emlfilter.h"
#include "sourcelist/pathlogger.h"
#include "sourcelist/walkerror.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvex {
namespace {

// The folders the hook refuses, as the platform layer names them (no final separator).
std::vector<std::string> g_refused;

class UnopenableFolder : public ::testing::Test {
protected:
    test::TempDir dir;

    void SetUp() override
    {
        for (const char *name : {"a.eml", "A/b.eml", "Locked/c.eml", "Locked/Deep/d.eml", "Z/e.eml"})
            test::writeFile(dir / name, "x");
        g_refused = {dir / "Locked"};
        platform::faults::SetFolderRefusal([](const std::string &folder) {
            return std::find(g_refused.begin(), g_refused.end(), folder) != g_refused.end();
        });
    }
    void TearDown() override { platform::faults::SetFolderRefusal(nullptr); }
};

TEST_F(UnopenableFolder, walkGoingPast_reportsItAndFindsTheRest)
{
    std::vector<WalkError> failures;
    const std::vector<std::string> found = FindEmlFiles(dir.path(), failures);
    EXPECT_EQ(found, (std::vector<std::string>{dir / "a.eml", dir / "A/b.eml", dir / "Z/e.eml"}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].folder(), dir / "Locked\\");
    EXPECT_EQ(failures[0].reason(), "Permission denied");
}

// The window's walk stops at the failing folder and names it (the window then adds
// no row).
TEST_F(UnopenableFolder, windowsWalk_stopsThereNamingIt)
{
    pathLogger logger;
    logger.PathLogInit();
    try {
        logger.LogPath(dir.path());
        ADD_FAILURE() << "no failure";
    } catch (const WalkError &error) {
        EXPECT_STREQ(error.what(), ("Cannot list the folder '" + dir / "Locked\\" + "': Permission denied").c_str());
    }
}

} // namespace
} // namespace quorvex
