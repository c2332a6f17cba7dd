// The list commands' case that needs Windows: a subfolder the user may not open.
// Permissions do not apply to the tests under Wine, run as root: the platform
// layer's test hook gives the system's answer for such a folder ("access denied").
#include "platform/folders.h"
#include "testsupport/tempdir.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex {
namespace {

std::string g_refused; // as the platform layer names it: no final separator

class UnopenableFolder : public test::WindowTest {
protected:
    test::TempDir dir;
    std::string root = dir / "Mail";

    void SetUp() override
    {
        for (const char *name : {"a.eml", "sub/c.eml", "z/d.eml"})
            test::writeFile(root + "\\" + name, "From: a@b\r\n\r\nx\r\n");
        g_refused = root + "\\sub";
        platform::faults::SetFolderRefusal([](const std::string &folder) { return folder == g_refused; });
    }
    void TearDown() override { platform::faults::SetFolderRefusal(nullptr); }
};

// The message names the subfolder, not the folder the user added, and nothing is
// added, as on POSIX.
TEST_F(UnopenableFolder, unopenableSubfolder_isReportedByItsName_andAddsNothing)
{
    dialogs.folderAnswers = {root};
    window.press(ControlId::CmdAddFolder);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(dialogs.texts(),
              std::vector<std::string>{"Cannot list the folder '" + root + "\\sub\\': Permission denied"});
    EXPECT_TRUE(view.enabled(ControlId::cmdAdd));
}

} // namespace
} // namespace quorvex
