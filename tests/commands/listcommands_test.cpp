/*
 * Tests the list commands through the window fixture: single adds, the clear command and its
 * question, the file command's dialog text turned into rows, and the folder command's search of a
 * tree. Each test scripts the dialogs' answers before pressing a control, then checks the rows,
 * the count label, the boxes shown and which buttons are on. The file command replaces the list,
 * while the folder command appends to it. The folder command yields while it works; the tests use
 * those yields to try other commands and to close the window part way through.
 */
#include "commands/openfileresult.h"
#include "convert/pathhelpers.h"
#include "testsupport/tempdir.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

using namespace std::string_literals;
using test::WindowTest;
using enum ControlId;

using ListCommandsTest = WindowTest;

// Adds neither trim nor drop duplicates, and the current row follows the last add: after three
// adds it is row 2.
TEST_F(ListCommandsTest, firstAddTakesRowZero_laterAddsAppend)
{
    add("/m/a.eml");
    EXPECT_EQ(rows(), std::vector<std::string>{"/m/a.eml"});
    EXPECT_EQ(shown(lblCount1), "1 files");

    add(" /m/b.eml ");
    add("/m/a.eml");
    EXPECT_EQ(rows(), (std::vector<std::string>{"/m/a.eml", " /m/b.eml ", "/m/a.eml"}));
    EXPECT_EQ(list.currentRow(), 2);
    EXPECT_EQ(shown(lblCount1), "3 files");
}

// The convert button follows the list, whichever command changed it: available
// exactly when the list holds at least one message.
TEST_F(ListCommandsTest, convertFollowsTheList)
{
    EXPECT_FALSE(view.enabled(CmdConvert2PDF)) << "empty at start";
    add("/m/a.eml");
    EXPECT_TRUE(view.enabled(CmdConvert2PDF));
    // A cleared list still gives one blank row through rows(), yet counts as empty and shows "0
    // files".
    window.listCommands().ClearFileList();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(rows(), std::vector<std::string>{""});
    EXPECT_EQ(shown(lblCount1), "0 files");
    EXPECT_FALSE(view.enabled(CmdConvert2PDF)) << "cleared";

    // The file command's cancel empties the list: nothing left to convert.
    add("/m/a.eml");
    // No open-file result is scripted, so the dialog counts as cancelled.
    window.press(cmdAdd);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(view.enabled(CmdConvert2PDF)) << "file command cancelled";
}

TEST_F(ListCommandsTest, clearCommand_asksFirst_andNoKeepsTheList)
{
    window.press(cmdClear1);
    EXPECT_TRUE(dialogs.shown.empty()) << "the empty list asks nothing";

    add("/m/a.eml");
    add("/m/b.eml");
    // Answering No keeps both rows, but the current row ends at 0, not at row 1 where the last add
    // left it.
    dialogs.messageAnswers = {MessageAnswer::No};
    window.press(cmdClear1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Do you want to clear all the files in the list\r\n Proceed?");
    EXPECT_EQ(dialogs.shown[0].style, 36);
    EXPECT_EQ(dialogs.shown[0].title, "Quorvex");
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.currentRow(), 0);

    dialogs.messageAnswers = {MessageAnswer::Yes};
    window.press(cmdClear1);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(shown(lblCount1), "0 files");
}

struct ResultCase {
    const char *name;
    PathStyle style; // the case runs where this is the native style
    std::string result;
    std::vector<std::string> paths;
    friend void PrintTo(const ResultCase &c, std::ostream *out) { *out << c.name; }
};

// Each case gives the text the open-file dialog hands back and the rows it must become.
class FileCommandResults : public WindowTest, public testing::WithParamInterface<ResultCase> {};

TEST_P(FileCommandResults, listExactlyTheChosenFiles)
{
    if (GetParam().style != kNativePathStyle)
        GTEST_SKIP() << "a form of the other system";
    // This row is gone afterwards, because the rows must equal the case's paths exactly: the file
    // command replaces the list.
    add("/old/listed.eml");
    dialogs.openFileResults = {OpenFileResult{false, GetParam().result, 0}};
    window.press(cmdAdd);

    // One press makes exactly one request, with an empty starting name and a 1000-character limit.
    // That is the same limit the result builder is given in the other tests.
    ASSERT_EQ(dialogs.openFileRequests.size(), 1u);
    const OpenFileRequest &request = dialogs.openFileRequests[0];
    EXPECT_EQ(request.fileName, "");
    EXPECT_EQ(request.filter, "Outlook Express Email Messages (*.eml)|*.eml");
    EXPECT_EQ(request.flags, 0x80200u);
    EXPECT_EQ(request.maxFileSize, 1000u);

    EXPECT_EQ(rows(), GetParam().paths);
    EXPECT_EQ(view.text(lblCount1), std::to_string(GetParam().paths.size()) + " files");
    EXPECT_TRUE(view.enabled(CmdConvert2PDF));
    EXPECT_TRUE(dialogs.shown.empty());
}

// A result is either one path, or a folder followed by names, all NUL-separated, with or without a
// final NUL. Each row is the folder, a separator and a name, so the POSIX root "/" gives
// "//a.eml". Non-ASCII bytes pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Forms, FileCommandResults,
    testing::Values(
        ResultCase{"singlePath", PathStyle::Posix, "/Mail/a.eml", {"/Mail/a.eml"}},
        ResultCase{"singlePathWithNul", PathStyle::Posix, "/Mail/a.eml\0"s, {"/Mail/a.eml"}},
        ResultCase{"folderAndNames", PathStyle::Posix, "/Mail\0a.eml\0b.eml"s, {"/Mail/a.eml", "/Mail/b.eml"}},
        ResultCase{"folderAndNamesWithNul", PathStyle::Posix, "/Mail\0a.eml\0b.eml\0"s, {"/Mail/a.eml", "/Mail/b.eml"}},
        ResultCase{"rootGetsDoubleSeparator", PathStyle::Posix, "/\0a.eml\0b.eml"s, {"//a.eml", "//b.eml"}},
        ResultCase{"winSinglePath", PathStyle::Windows, "C:\\Mail\\a.eml", {"C:\\Mail\\a.eml"}},
        ResultCase{"winFolderAndNames",
                   PathStyle::Windows,
                   "C:\\Mail\\\xce\xb1\xce\xb2\0a.eml\0c \xc3\xa9.eml\0"s,
                   {"C:\\Mail\\\xce\xb1\xce\xb2\\a.eml", "C:\\Mail\\\xce\xb1\xce\xb2\\c \xc3\xa9.eml"}}),
    [](const testing::TestParamInfo<ResultCase> &info) { return std::string(info.param.name); });

// Several files picked at a drive root: the dialog's folder piece is the root,
// "C:\", and the files are listed as C:\a.eml, as a single file picked there is.
// The doubled separator the POSIX root gets ("//a.eml", which the POSIX root absorbs)
// would here send each message to Root.mbox instead of the destination's own mbox.
TEST_F(ListCommandsTest, filesPickedAtADriveRoot_areListedWithOneSeparator)
{
    if (kNativePathStyle != PathStyle::Windows)
        GTEST_SKIP() << "drive roots are Windows'";
    dialogs.openFileResults = {BuildOpenFileResult({"C:\\a.eml", "C:\\b.eml"}, 1000)};
    window.press(cmdAdd);
    EXPECT_EQ(rows(), (std::vector<std::string>{"C:\\a.eml", "C:\\b.eml"}));
    // A file at the drive root maps to the destination folder itself.
    EXPECT_EQ(OutputFolderFor(rows()[0], "E:\\Out\\"), "E:\\Out\\");
    // The mbox takes its name from the last folder of the destination, here "Out".
    EXPECT_EQ(MboxPathFor(OutputFolderFor(rows()[0], "E:\\Out\\")), "E:\\Out\\Out.mbox");
}

TEST_F(ListCommandsTest, fileCommandCancel_leavesTheListEmpty)
{
    // Cancelling empties the list, even when rows were listed before, and shows no box.
    add("/old/listed.eml");
    window.press(cmdAdd);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(view.text(lblCount1), "0 files");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ListCommandsTest, fileCommandOverflow_warns_andLeavesTheListEmpty)
{
    add("/old/listed.eml");
    // The result holds overflow, then the dialog text, then how many files would fit. The warning
    // repeats that count, here 7.
    dialogs.openFileResults = {OpenFileResult{true, "", 7}};
    window.press(cmdAdd);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Please select only 7 files at a time");
    EXPECT_EQ(dialogs.shown[0].style, 48);
    EXPECT_EQ(dialogs.shown[0].title, "Quorvex");
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(view.text(lblCount1), "0 files") << "shown before the warning";
    EXPECT_FALSE(view.enabled(CmdConvert2PDF));
}

// The tree mixes ".eml" in several letter cases with names that only resemble it (".emlx",
// ".eml.txt"). Only the first kind may be listed.
class FolderCommand : public WindowTest {
protected:
    test::TempDir dir;
    std::string root = dir / "Mail";

    void SetUp() override
    {
        for (const char *name :
             {"a.eml", "B.EML", "x.emlx", "y.eml.txt", "notes.txt", "sub/c.Eml", "sub/deeper/d.eml", "other/e.eml"})
            test::writeFile(dir / (std::string("Mail/") + name), "From: a@b\r\n\r\nx\r\n");
    }

    // Builds an expected row with the platform's separators.
    std::string below(const std::string &relative) const { return root + test::nativePath("/" + relative); }

    // The expected order puts the folder's own files first, sorted by byte, so "B.EML" comes
    // before "a.eml". Subfolders follow in byte order, and each subfolder's files come before its
    // own subfolders.
    std::vector<std::string> expectedRows() const
    {
        return {below("B.EML"), below("a.eml"), below("other/e.eml"), below("sub/c.Eml"), below("sub/deeper/d.eml")};
    }
};

TEST_F(FolderCommand, appendsEveryEmlBelowTheFolder_rootFilesFirst)
{
    // The folder command appends after this row, unlike the file command.
    add("/already/listed.eml");
    dialogs.folderAnswers = {root};
    window.press(CmdAddFolder);

    std::vector<std::string> expected = expectedRows();
    expected.insert(expected.begin(), "/already/listed.eml");
    EXPECT_EQ(rows(), expected);
    // The label counts the whole list (1 + 5), while the box counts only this run's 5.
    EXPECT_EQ(view.text(lblCount1), "6 files");
    EXPECT_EQ(dialogs.folderTitles, std::vector<std::string>{"Choose Source Folder..."});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "5 Files Added to List.");
    EXPECT_EQ(dialogs.shown[0].style, 0);
    EXPECT_EQ(view.busyPointer, (std::vector<bool>{true, false}));
    EXPECT_TRUE(view.enabled(CmdConvert2PDF));
    EXPECT_TRUE(view.enabled(cmdAdd));
}

// A folder without messages adds nothing and takes nothing away: the messages
// listed before can still be converted.
TEST_F(FolderCommand, convertFollowsTheList_notThisRunsCount)
{
    // The cases run one after another on the same window, so the third finds the row the second
    // added.
    struct Case {
        const char *folder;
        const char *message;
        bool convert;
    } cases[] = {
        {"none", "0 Files Added to List.", false},
        {"sub/deeper", "1 Files Added to List.", true},
        {"none", "0 Files Added to List.", true},
    };
    // "none" exists but holds no message.
    test::writeFile(dir / "Mail/none/readme.txt", "x");
    for (const Case &c : cases) {
        // Emptied so that each case sees only its own box.
        dialogs.shown.clear();
        dialogs.folderAnswers = {below(c.folder)};
        window.press(CmdAddFolder);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, c.message);
        EXPECT_EQ(view.enabled(CmdConvert2PDF), c.convert) << c.folder;
    }
    EXPECT_EQ(list.rowCount(), 1);
}

// Names in any script are listed as their bytes, folders in byte order.
TEST_F(WindowTest, folderCommand_listsNamesInAnyScript)
{
    test::TempDir tree;
    const std::vector<std::string> files{
        tree / "root.EML",
        tree / "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1/\xe6\x97\xa5\xe6\x9c\xac.eml", // Greek, CJK
        tree / "sub/c \xc3\xa9.eml",
        tree / "sub/notes.txt",
    };
    for (const std::string &file : files)
        test::writeFile(file, "From: a@b\r\n\r\nx\r\n");
    dialogs.folderAnswers = {tree.path()};
    window.press(CmdAddFolder);
    // "sub" sorts before the Greek folder because the Greek name's first byte is above 0x7F.
    EXPECT_EQ(rows(), (std::vector<std::string>{files[0], files[2], files[1]})) << "sub first: byte order";
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"3 Files Added to List."});
}

TEST_F(FolderCommand, cancel_changesNothing)
{
    // No folder answer is scripted, so the dialog is cancelled before the busy pointer is ever
    // set.
    window.press(CmdAddFolder);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(view.busyPointer.empty());
}

TEST_F(FolderCommand, otherListCommandsCannotRunInsideItsYields)
{
    // Two answers are scripted, yet only one folder dialog may open. A second title would mean a
    // nested press got through.
    dialogs.folderAnswers = {root, root};
    // Runs at every yield. Pressing through the view and calling the handlers directly must both
    // be refused.
    view.onProcessEvents = [&](int) {
        EXPECT_FALSE(view.enabled(cmdAdd));
        EXPECT_FALSE(view.enabled(CmdConvert2PDF));
        window.press(cmdClear1);
        window.press(cmdAdd);
        window.press(CmdAddFolder);
        window.listCommands().cmdClear1_Click(); // refused by the commands themselves too
        window.listCommands().cmdAdd_Click();
        window.listCommands().CmdAddFolder_Click();
    };
    window.press(CmdAddFolder);
    EXPECT_EQ(rows(), expectedRows());
    EXPECT_EQ(dialogs.folderTitles.size(), 1u);
    EXPECT_TRUE(dialogs.openFileRequests.empty());
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(view.enabled(cmdAdd));
    EXPECT_TRUE(view.enabled(CmdConvert2PDF));
}

TEST_F(FolderCommand, userLeaving_stopsAtTheNextYield_withoutTouchingTheWindow)
{
    dialogs.folderAnswers = {root};
    // Closing at the third yield leaves only the first row added. The busy pointer stays on and
    // the add button stays off, because nothing is restored after the user has left.
    view.onProcessEvents = [&](int round) {
        if (round == 3)
            window.Form_Unload();
    };
    window.press(CmdAddFolder);
    EXPECT_EQ(rows(), std::vector<std::string>{below("B.EML")});
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(view.busyPointer, std::vector<bool>{true});
    EXPECT_FALSE(view.enabled(cmdAdd));
    EXPECT_EQ(view.closed, 1) << "closed once the command had unwound";
}

} // namespace
} // namespace quorvex
