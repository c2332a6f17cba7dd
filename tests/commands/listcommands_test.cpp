#include "testsupport/fakewindowport.h"
#include "commands/listcommands.h"
#include "commands/openfileresult.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorvex {
namespace {

using namespace std::string_literals;

class ListCommandsTest : public testing::Test {
protected:
    test::FakeWindowPort port;
    SourceList list;
    CommandState state{port, list};
    ListCommands commands{state};

    std::vector<std::string> rows() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < list.rowCount(); ++i)
            texts.push_back(list.text(i));
        return texts;
    }
};

TEST_F(ListCommandsTest, firstAddTakesRowZero_laterAddsAppend)
{
    commands.AddFileToList("/m/a.eml");
    EXPECT_EQ(rows(), std::vector<std::string>{"/m/a.eml"});
    EXPECT_EQ(port.countLabel, "1 files");

    commands.AddFileToList(" /m/b.eml ");
    commands.AddFileToList("/m/a.eml");
    EXPECT_EQ(rows(), (std::vector<std::string>{"/m/a.eml", " /m/b.eml ", "/m/a.eml"}));
    EXPECT_EQ(list.currentRow(), 2);
    EXPECT_EQ(port.countLabel, "3 files");
}

TEST_F(ListCommandsTest, clearLeavesOneEmptyRow_andKeepsConvertState)
{
    state.setConvertEnabled(true);
    commands.AddFileToList("/m/a.eml");
    commands.AddFileToList("/m/b.eml");
    commands.ClearFileList();
    EXPECT_EQ(rows(), std::vector<std::string>{""});
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(port.countLabel, "0 files");
    EXPECT_TRUE(port.convertEnabled);
}

TEST_F(ListCommandsTest, clearCommand_asksFirst_andNoKeepsTheList)
{
    commands.cmdClear1_Click();
    EXPECT_TRUE(port.messages.empty()) << "the empty list asks nothing";

    commands.AddFileToList("/m/a.eml");
    commands.AddFileToList("/m/b.eml");
    port.messageAnswers = {MessageAnswer::No};
    commands.cmdClear1_Click();
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0].text, "Do you want to clear all the files in the list\r\n Proceed?");
    EXPECT_EQ(port.messages[0].style, 36);
    EXPECT_EQ(port.messages[0].title, "Quorvex");
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.currentRow(), 0);

    port.messageAnswers = {MessageAnswer::Yes};
    commands.cmdClear1_Click();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(port.countLabel, "0 files");
}

struct ResultCase {
    const char *name;
    std::string result;
    std::vector<std::string> paths;
};

class FileCommandResults : public ListCommandsTest, public testing::WithParamInterface<ResultCase> {};

TEST_P(FileCommandResults, listExactlyTheChosenFiles)
{
    commands.AddFileToList("/old/listed.eml");
    port.openFileResults = {OpenFileResult{false, GetParam().result, 0}};
    commands.cmdAdd_Click();

    ASSERT_EQ(port.openFileRequests.size(), 1u);
    const OpenFileRequest &request = port.openFileRequests[0];
    EXPECT_EQ(request.fileName, "");
    EXPECT_EQ(request.filter, "Outlook Express Email Messages (*.eml)|*.eml");
    EXPECT_EQ(request.flags, 0x80200u);
    EXPECT_EQ(request.maxFileSize, 1000u);

    EXPECT_EQ(rows(), GetParam().paths);
    EXPECT_EQ(port.countLabel, std::to_string(GetParam().paths.size()) + " files");
    EXPECT_TRUE(port.convertEnabled);
    EXPECT_TRUE(port.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FileCommandResults,
    testing::Values(ResultCase{"singlePath", "/Mail/a.eml", {"/Mail/a.eml"}},
                    ResultCase{"singlePathWithNul", "/Mail/a.eml\0"s, {"/Mail/a.eml"}},
                    ResultCase{"folderAndNames", "/Mail\0a.eml\0b.eml"s, {"/Mail/a.eml", "/Mail/b.eml"}},
                    ResultCase{"folderAndNamesWithNul", "/Mail\0a.eml\0b.eml\0"s, {"/Mail/a.eml", "/Mail/b.eml"}},
                    ResultCase{"rootGetsDoubleSeparator", "/\0a.eml\0b.eml"s, {"//a.eml", "//b.eml"}}),
    [](const testing::TestParamInfo<ResultCase> &info) { return std::string(info.param.name); });

TEST_F(ListCommandsTest, fileCommandCancel_leavesTheListEmpty_andConvertAsItWas)
{
    for (bool convertBefore : {false, true}) {
        state.setConvertEnabled(convertBefore);
        commands.AddFileToList("/old/listed.eml");
        commands.cmdAdd_Click();
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(port.countLabel, "0 files");
        EXPECT_EQ(port.convertEnabled, convertBefore);
        EXPECT_TRUE(port.messages.empty());
    }
}

TEST_F(ListCommandsTest, fileCommandOverflow_warns_andLeavesTheListEmpty)
{
    commands.AddFileToList("/old/listed.eml");
    port.openFileResults = {OpenFileResult{true, "", 7}};
    commands.cmdAdd_Click();
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0].text, "Please select only 7 files at a time");
    EXPECT_EQ(port.messages[0].style, 48);
    EXPECT_EQ(port.messages[0].title, "Quorvex");
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(port.convertEnabled);
}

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

class FolderCommand : public ListCommandsTest {
protected:
    test::TempDir dir;
    std::string root = dir / "Mail";

    void SetUp() override
    {
        for (const char *name : {"a.eml", "B.EML", "x.emlx", "y.eml.txt", "notes.txt", "sub/c.Eml",
                                 "sub/deeper/d.eml", "other/e.eml"})
            test::writeFile(root + "/" + name, "From: a@b\r\n\r\nx\r\n");
    }

    const std::vector<std::string> expectedRows() const
    {
        return {root + "/B.EML", root + "/a.eml", root + "/other/e.eml", root + "/sub/c.Eml",
                root + "/sub/deeper/d.eml"};
    }
};

TEST_F(FolderCommand, appendsEveryEmlBelowTheFolder_rootFilesFirst)
{
    commands.AddFileToList("/already/listed.eml");
    port.folderAnswers = {root};
    commands.CmdAddFolder_Click();

    std::vector<std::string> expected = expectedRows();
    expected.insert(expected.begin(), "/already/listed.eml");
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(port.countLabel, "6 files");
    EXPECT_EQ(port.folderTitles, std::vector<std::string>{"Choose Source Folder..."});
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0].text, "5 Files Added to List.");
    EXPECT_EQ(port.messages[0].style, 0);
    EXPECT_EQ(port.busyPointer, (std::vector<bool>{true, false}));
    EXPECT_TRUE(port.convertEnabled);
    EXPECT_TRUE(port.listCommandsEnabled);
}

TEST_F(FolderCommand, convertFollowsThisRunsCountAlone)
{
    struct Case {
        const char *folder;
        const char *message;
        bool convert;
    } cases[] = {
        {"/sub/deeper/", "1 Files Added to List.", true},
        {"/none", "0 Files Added to List.", false},
    };
    test::writeFile(root + "/none/readme.txt", "x");
    for (const Case &c : cases) {
        port.messages.clear();
        state.setConvertEnabled(!c.convert);
        port.folderAnswers = {root + c.folder};
        commands.CmdAddFolder_Click();
        ASSERT_EQ(port.messages.size(), 1u);
        EXPECT_EQ(port.messages[0].text, c.message);
        EXPECT_EQ(port.convertEnabled, c.convert) << c.folder;
    }
    EXPECT_FALSE(list.isEmpty()) << "the list keeps its rows although convert is off";
}

TEST_F(FolderCommand, cancel_changesNothing)
{
    commands.CmdAddFolder_Click();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(port.messages.empty());
    EXPECT_TRUE(port.busyPointer.empty());
}

TEST_F(FolderCommand, otherListCommandsCannotRunInsideItsYields)
{
    port.folderAnswers = {root, root};
    port.onYield = [&](int) {
        EXPECT_FALSE(port.listCommandsEnabled);
        EXPECT_FALSE(port.convertEnabled);
        commands.cmdClear1_Click();
        commands.cmdAdd_Click();
        commands.CmdAddFolder_Click();
    };
    state.setConvertEnabled(false);
    commands.CmdAddFolder_Click();
    EXPECT_EQ(rows(), expectedRows());
    EXPECT_EQ(port.folderTitles.size(), 1u);
    EXPECT_TRUE(port.openFileRequests.empty());
    EXPECT_EQ(port.messages.size(), 1u);
    EXPECT_TRUE(port.listCommandsEnabled);
    EXPECT_TRUE(port.convertEnabled);
}

TEST_F(FolderCommand, userLeaving_stopsAtTheNextYield_withoutTouchingTheWindow)
{
    port.folderAnswers = {root};
    port.onYield = [&](int yield) {
        if (yield == 3)
            state.requestStop();
    };
    commands.CmdAddFolder_Click();
    EXPECT_EQ(rows(), std::vector<std::string>{root + "/B.EML"});
    EXPECT_TRUE(port.messages.empty());
    EXPECT_EQ(port.busyPointer, std::vector<bool>{true});
    EXPECT_FALSE(port.listCommandsEnabled);
}

TEST_F(FolderCommand, unreadableSubfolder_isReported_andAddsNothing)
{
    ASSERT_EQ(chmod((root + "/sub").c_str(), 0), 0);
    const int failures = test::runAsUnprivileged([&] {
        port.folderAnswers = {root};
        commands.CmdAddFolder_Click();
        int failed = 0;
        if (!list.isEmpty())
            failed |= 1;
        if (port.messages.size() != 1 || port.messages[0].style != 48
            || port.messages[0].text.find(root + "/sub/") == std::string::npos
            || port.messages[0].text.find("Permission denied") == std::string::npos)
            failed |= 2;
        if (port.busyPointer != std::vector<bool>{true, false})
            failed |= 4;
        if (!port.listCommandsEnabled)
            failed |= 8;
        return failed;
    });
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace quorvex
