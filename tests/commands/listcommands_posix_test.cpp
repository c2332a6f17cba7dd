// The list commands' cases that need POSIX: the POSIX forms of the open-file
// dialog's result, a folder that may not be listed, and names that are not UTF-8.

#include "commands/openfileresult.h"
#include "testsupport/tempdir.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorvex {
namespace {

using namespace std::string_literals;

TEST(OpenFileResultText, buildsTheDialogsFormsAndParsesBack)
{
    struct Case {
        const char *name;
        std::vector<std::string> chosen;
        std::string text;
    } cases[] = {
        {"single", {"/Mail/a.eml"}, "/Mail/a.eml"},
        {"oneFolder", {"/Mail/a.eml", "/Mail/b.eml"}, "/Mail\0a.eml\0b.eml"s},
        {"root", {"/a.eml", "/b.eml"}, "/\0a.eml\0b.eml"s},
        {"sharedAncestor", {"/Mail/In/a.eml", "/Mail/Out/b.eml"}, "/Mail\0In/a.eml\0Out/b.eml"s},
    };
    for (const Case &c : cases) {
        const OpenFileResult result = BuildOpenFileResult(c.chosen, 1000);
        EXPECT_FALSE(result.overflow) << c.name;
        EXPECT_EQ(result.fileName, c.text) << c.name;
        if (std::string(c.name) != "root") { // the root form gains the dialog's doubled separator
            EXPECT_EQ(ParseOpenFileResult(result.fileName), c.chosen) << c.name;
        }
    }
    EXPECT_TRUE(BuildOpenFileResult({}, 1000).fileName.empty());
}

TEST(OpenFileResultText, tooLongSelection_overflowsWithTheNumberThatFits)
{
    // "/Mail" + 10 x ("\0" + "n.eml") = 5 + 60 characters, plus the final NUL.
    std::vector<std::string> chosen;
    for (int i = 0; i < 10; ++i)
        chosen.push_back("/Mail/" + std::to_string(i) + ".eml");
    EXPECT_FALSE(BuildOpenFileResult(chosen, 66).overflow);
    const OpenFileResult tooLong = BuildOpenFileResult(chosen, 40);
    EXPECT_TRUE(tooLong.overflow);
    EXPECT_EQ(tooLong.fittingFiles, 5); // 5 + 5 x 6 = 35, +1 NUL fits in 40; a sixth does not
    EXPECT_TRUE(tooLong.fileName.empty());
}

TEST(OpenFileResultText, limitCountsCharacters_neverAsksForZeroFiles_andTakesAnyOneFile)
{
    // Names of 20 two-byte characters (40 bytes) under "/Mail": 5 + 21 characters a file.
    std::string accented;
    for (int i = 0; i < 20; ++i)
        accented += "\u00e9";
    std::vector<std::string> chosen;
    for (int i = 0; i < 10; ++i)
        chosen.push_back("/Mail/" + std::to_string(i) + accented.substr(2) + ".eml"); // 1 + 19 + 4 = 24 characters
    const std::size_t characters = 5 + 10 * 25;
    EXPECT_FALSE(BuildOpenFileResult(chosen, characters + 1).overflow) << "bytes were counted";
    const OpenFileResult tooLong = BuildOpenFileResult(chosen, characters);
    EXPECT_TRUE(tooLong.overflow);
    EXPECT_EQ(tooLong.fittingFiles, 9);

    // A folder too long for even one name with it: the warning still asks for one file.
    const std::string longFolder = "/" + std::string(1200, 'd');
    const OpenFileResult two = BuildOpenFileResult({longFolder + "/a.eml", longFolder + "/b.eml"}, 1000);
    EXPECT_TRUE(two.overflow);
    EXPECT_EQ(two.fittingFiles, 1);

    // ... and that one file is taken, however long its path.
    const OpenFileResult one = BuildOpenFileResult({longFolder + "/a.eml"}, 1000);
    EXPECT_FALSE(one.overflow);
    EXPECT_EQ(one.fileName, longFolder + "/a.eml");
}

class UnreadableFolder : public test::WindowTest {
protected:
    test::TempDir dir;
    std::string root = dir / "Mail";

    void SetUp() override
    {
        for (const char *name : {"a.eml", "sub/c.Eml"})
            test::writeFile(root + "/" + name, "From: a@b\r\n\r\nx\r\n");
    }
};

TEST_F(UnreadableFolder, unreadableSubfolder_isReported_andAddsNothing)
{
    ASSERT_EQ(chmod((root + "/sub").c_str(), 0), 0);
    const int failures = test::runAsUnprivileged([&] {
        dialogs.folderAnswers = {root};
        window.press(ControlId::CmdAddFolder);
        int failed = 0;
        if (!list.isEmpty())
            failed |= 1;
        if (dialogs.shown.size() != 1 || dialogs.shown[0].style != 48
            || dialogs.shown[0].text.find(root + "/sub/") == std::string::npos
            || dialogs.shown[0].text.find("Permission denied") == std::string::npos)
            failed |= 2;
        if (view.busyPointer != std::vector<bool>{true, false})
            failed |= 4;
        if (!view.enabled(ControlId::cmdAdd))
            failed |= 8;
        return failed;
    });
    EXPECT_EQ(failures, 0);
}

// A drop holding a folder that cannot be listed, or a path that cannot be looked at,
// is reported with the path and the reason, and adds nothing, not even what the rest
// of the drop holds.
TEST_F(UnreadableFolder, dropThatCannotBeSearched_isReported_andAddsNothing)
{
    test::writeFile(dir / "loose/b.eml", "From: a@b\r\n\r\nx\r\n");
    test::writeFile(dir / "locked/c.eml", "From: a@b\r\n\r\nx\r\n");
    ASSERT_EQ(chmod((root + "/sub").c_str(), 0), 0);
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
    struct Case {
        const char *name;
        std::vector<std::string> dropped;
        std::string message;
    } cases[] = {
        {"unlistable subfolder", {dir / "loose/b.eml", root}, "Cannot list the folder '" + root + "/sub/': "},
        {"path below a closed folder",
         {dir / "loose/b.eml", dir / "locked/c.eml"},
         "Cannot look at '" + dir / "locked/c.eml" + "': "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int failures = test::runAsUnprivileged([&] {
            int failed = 0;
            if (!window.filesDropped(c.dropped) || !list.isEmpty())
                failed |= 1;
            if (dialogs.texts() != std::vector<std::string>{c.message + "Permission denied"}
                || dialogs.shown[0].style != MessageStyle::kExclamation)
                failed |= 2;
            if (view.busyPointer != std::vector<bool>{true, false} || !window.canAcceptDrop())
                failed |= 4;
            return failed;
        });
        EXPECT_EQ(failures, 0);
    }
}

// Names are bytes: a name that is not UTF-8 is listed as it is on the disk.
TEST(Drop, namesThatAreNotUtf8_keepTheirBytes)
{
    test::WindowUnderTest w;
    test::TempDir dir;
    const std::string file = dir / "caf\xe9.eml", folder = dir / "\xff\xfe";
    test::writeFile(file, "x");
    test::writeFile(folder + "/\x80.EML", "x");
    EXPECT_TRUE(w.window.filesDropped({file, folder}));
    EXPECT_EQ(w.rows(), (std::vector<std::string>{file, folder + "/\x80.EML"}));
    EXPECT_EQ(w.dialogs.texts(), std::vector<std::string>{"2 Files Added to List."});
}

} // namespace
} // namespace quorvex
