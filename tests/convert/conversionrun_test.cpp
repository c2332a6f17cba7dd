/*
 * Drives the convert command end to end against a fake window port. Each test lists message files
 * under Mail/A and Mail/B, queues the port's answers to the folder picker and to message boxes,
 * then clicks convert. It then reads the mbox files and what the port recorded. One CommandState
 * over the port and one SourceList is shared by ListCommands and ConversionRun, so the list, the
 * enabled flags and a stop request are seen by both.
 */
#include "conversionrun.h"
#include "fakewindowport.h"
#include "listcommands.h"
#include "pathhelpers.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvex {
namespace {

// A small CRLF message whose sender, subject and body all carry n, so every source's record
// differs from the others.
std::string messageFile(int n)
{
    return "From: sender" + std::to_string(n) + "@example.com\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\nSubject: "
        + std::to_string(n) + "\r\n\r\nbody " + std::to_string(n) + "\r\n";
}

// The record a conversion is expected to write for messageFile(n): a separator line with the
// sender and the Date header written as "Mon Jan 05 09:03:07 2009", then the message bytes, then
// one more CRLF closing the record.
std::string recordOf(int n)
{
    return "From sender" + std::to_string(n) + "@example.com Mon Jan 05 09:03:07 2009\r\n" + messageFile(n) + "\r\n";
}

class ConversionRunTest : public testing::Test {
protected:
    test::TempDir dir;
    std::string out = dir / "Out";
    test::FakeWindowPort port;
    SourceList list;
    CommandState state{port, list};
    ListCommands listCommands{state};
    ConversionRun run{state};

    // Lists messages 1..n; 1-3 lie in A, the rest in B.
    void listMessages(int n)
    {
        for (int i = 1; i <= n; ++i) {
            const std::string path = source(i);
            test::writeFile(path, messageFile(i));
            listCommands.AddFileToList(path);
        }
    }
    std::string source(int n) const { return dir / ((n <= 3 ? "Mail/A/" : "Mail/B/") + std::to_string(n) + ".eml"); }
    std::string mbox(const char *folder) const
    {
        // The destination given without its final separator gets one; the temporary
        // folder is mirrored without its root ("/" or "C:\\").
        const std::string mirrored = dir.path().substr(RootLength(dir.path()));
        // With dir "/tmp/t" this gives <out>/tmp/t/Mail/A/A.mbox: each source folder gets one mbox
        // carrying that folder's name.
        return EnsureTrailingSeparator(out) + mirrored + test::nativePath(std::string("/Mail/") + folder + "/") + folder
            + ".mbox";
    }
    void convertInto(const std::string &destination)
    {
        // The picker's answer is queued before the click; with none queued the choice counts as
        // cancelled, which cancel_changesNothing relies on.
        port.folderAnswers.push_back(destination);
        run.CmdConvert2PDF_Click();
    }
};

TEST_F(ConversionRunTest, twoFolders_giveTwoMboxesInListOrder_withProgress)
{
    listMessages(4);
    convertInto(out); // without its final separator
    EXPECT_EQ(port.folderTitles, std::vector<std::string>{"Choose Folder to Save..."});
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1) + recordOf(2) + recordOf(3));
    EXPECT_EQ(test::readFile(mbox("B")), recordOf(4));
    EXPECT_EQ(port.progressMinimum, 0.0f);
    EXPECT_EQ(port.progressMaximum, 100.0f);
    // One step of 100 / 4 = 25 for each of the four messages.
    EXPECT_EQ(port.progressValues, (std::vector<float>{25, 50, 75, 100}));
    EXPECT_EQ(port.progressCaptions, (std::vector<std::string>{"Message 1 (of 4)", "Message 2 (of 4)",
                                                               "Message 3 (of 4)", "Message 4 (of 4)"}));
    EXPECT_TRUE(port.messages.empty());
    EXPECT_EQ(list.currentRow(), 3);
}

TEST_F(ConversionRunTest, secondRun_appendsTheSameRecordsAgain)
{
    listMessages(2);
    convertInto(EnsureTrailingSeparator(out));
    convertInto(out);
    // A second run appends rather than replacing the records already there, and both forms of the
    // destination reach the same file.
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1) + recordOf(2) + recordOf(1) + recordOf(2));
}

TEST_F(ConversionRunTest, cancel_changesNothing)
{
    listMessages(1);
    // No folder answer is queued, so the picker is cancelled before anything is read, written or
    // yielded.
    run.CmdConvert2PDF_Click();
    EXPECT_FALSE(test::fileExists(out));
    EXPECT_TRUE(port.progressValues.empty());
    EXPECT_TRUE(port.messages.empty());
    EXPECT_EQ(port.yields, 0);
}

TEST_F(ConversionRunTest, missingSource_endsTheRunWithAReport_earlierRowsIntact)
{
    listMessages(3);
    std::filesystem::remove(source(2));
    // The single answer, No, to the failure report for message 2 ends the run.
    port.messageAnswers = {MessageAnswer::No};
    convertInto(out);

    ASSERT_EQ(port.messages.size(), 1u);
    const auto &report = port.messages[0];
    EXPECT_EQ(report.style, 4 + 48);
    EXPECT_EQ(report.title, "Quorvex");
    for (const std::string &part : {std::string("Message 2 of 3"), source(2),
                                    "Cannot read '" + source(2) + "': No such file or directory",
                                    std::string("1 message was converted before it."), std::string("Skip this message")})
        EXPECT_NE(report.text.find(part), std::string::npos) << part << "\n" << report.text;
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1));
    EXPECT_EQ(port.progressCaptions, std::vector<std::string>{"Message 1 (of 3)"});
    EXPECT_TRUE(port.listCommandsEnabled);
}

TEST_F(ConversionRunTest, skipAndGoOn_convertsTheRest_andListsTheSkipped)
{
    listMessages(25);
    // 21 sources go missing, 2 and 5 to 24, leaving 1, 3, 4 and 25.
    for (int n : {2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24})
        std::filesystem::remove(source(n));
    // One Yes (skip) per failure report; with the summary that makes 22 messages.
    port.messageAnswers.assign(21, MessageAnswer::Yes);
    convertInto(out);

    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1) + recordOf(3));
    EXPECT_EQ(test::readFile(mbox("B")), recordOf(4) + recordOf(25));
    ASSERT_EQ(port.messages.size(), 22u);
    const auto &summary = port.messages.back();
    EXPECT_EQ(summary.style, 0);
    // rfind starting at 0 can only match at the very beginning, so this checks that the summary
    // starts with the count.
    EXPECT_EQ(summary.text.rfind("21 messages were skipped", 0), 0u) << summary.text;
    EXPECT_NE(summary.text.find(source(2)), std::string::npos);
    EXPECT_NE(summary.text.find(source(23)), std::string::npos);
    // The first twenty skipped are 2 and 5 to 23; 24 is the twenty-first and is only counted in
    // "and 1 more".
    EXPECT_EQ(summary.text.find(source(24)), std::string::npos) << "only the first twenty are listed";
    EXPECT_NE(summary.text.find("and 1 more"), std::string::npos);
    EXPECT_EQ(port.progressValues.back(), 100.0f);
}

TEST_F(ConversionRunTest, emptyList_isReportedPlainly_andMakesNothing)
{
    convertInto(out);
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0].text, "The list is empty: there are no messages to convert.");
    EXPECT_EQ(port.messages[0].style, 48);
    EXPECT_FALSE(test::fileExists(out));
}

TEST_F(ConversionRunTest, userLeaving_stopsBetweenRecords_withoutTouchingTheWindow)
{
    listMessages(3);
    // Stop inside the second message's conversion, after the first one was written.
    int stopAt = 0;
    port.onYield = [&](int yield) {
        // Once A's mbox exists the first record has been written, and the stop is set two yields
        // later so that it falls inside the second message.
        if (stopAt == 0 && test::fileExists(mbox("A")))
            stopAt = yield + 2;
        if (yield == stopAt)
            state.requestStop();
    };
    convertInto(out);
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1));
    EXPECT_TRUE(port.messages.empty());
    EXPECT_FALSE(port.listCommandsEnabled) << "the window is not touched after the stop";
}

TEST_F(ConversionRunTest, commandsCannotRunInsideItsYields)
{
    listMessages(2);
    // A second answer is queued so that a nested convert click that got through would be seen
    // asking again; only one title is expected.
    port.folderAnswers = {out, dir / "Elsewhere"};
    port.onYield = [&](int) {
        EXPECT_FALSE(port.listCommandsEnabled);
        EXPECT_FALSE(port.convertEnabled);
        run.CmdConvert2PDF_Click();
        listCommands.cmdClear1_Click();
        listCommands.CmdAddFolder_Click();
    };
    state.setConvertEnabled(true);
    run.CmdConvert2PDF_Click();
    EXPECT_EQ(port.folderTitles.size(), 1u);
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1) + recordOf(2));
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_TRUE(port.listCommandsEnabled);
    EXPECT_TRUE(port.convertEnabled);
}

} // namespace
} // namespace quorvex
