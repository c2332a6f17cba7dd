#include "commands/conversionrun.h"
#include "convert/pathhelpers.h"
#include "testsupport/tempdir.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvex {
namespace {

using enum ControlId;

std::string messageFile(int n)
{
    return "From: sender" + std::to_string(n) + "@example.com\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\nSubject: "
        + std::to_string(n) + "\r\n\r\nbody " + std::to_string(n) + "\r\n";
}

std::string recordOf(int n)
{
    return "From sender" + std::to_string(n) + "@example.com Mon Jan 05 09:03:07 2009\r\n" + messageFile(n) + "\r\n";
}

class ConversionRunTest : public test::WindowTest {
protected:
    test::TempDir dir;
    std::string out = dir / "Out";

    // Lists messages 1..n; 1-3 lie in A, the rest in B.
    void listMessages(int n)
    {
        for (int i = 1; i <= n; ++i) {
            const std::string path = source(i);
            test::writeFile(path, messageFile(i));
            add(path);
        }
    }
    std::string source(int n) const { return dir / ((n <= 3 ? "Mail/A/" : "Mail/B/") + std::to_string(n) + ".eml"); }
    // The mirror of a path below the temporary folder (written with '/') under the
    // destination: the temporary folder is mirrored without its root (/ or C:\).
    std::string mirrored(const std::string &below) const
    {
        return EnsureTrailingSeparator(out) + dir.path().substr(RootLength(dir.path())) + test::nativePath(below);
    }
    std::string mbox(const char *folder) const
    {
        return mirrored(std::string("/Mail/") + folder + "/" + folder + ".mbox");
    }
    void convertInto(const std::string &destination)
    {
        dialogs.folderAnswers.push_back(destination);
        window.press(CmdConvert2PDF);
    }
    // The first line of each failure question, in order.
    std::vector<std::string> asked() const
    {
        std::vector<std::string> questions;
        for (const auto &box : dialogs.shown) {
            if (box.skipQuestion)
                questions.push_back(box.text.substr(0, box.text.find(':')));
        }
        return questions;
    }
};

TEST_F(ConversionRunTest, twoFolders_giveTwoMboxesInListOrder_withProgress)
{
    listMessages(4);
    convertInto(out); // without its final separator
    EXPECT_EQ(dialogs.folderTitles, std::vector<std::string>{"Choose Folder to Save..."});
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1) + recordOf(2) + recordOf(3));
    EXPECT_EQ(test::readFile(mbox("B")), recordOf(4));
    EXPECT_EQ(view.progressMinimum, 0);
    EXPECT_EQ(view.progressMaximum, 100);
    EXPECT_EQ(view.progressValues, (std::vector<int>{0, 25, 50, 75, 100}));
    EXPECT_EQ(view.progressCaptions,
              (std::vector<std::string>{"Message 0 (of 4)", "Message 1 (of 4)", "Message 2 (of 4)", "Message 3 (of 4)",
                                        "Message 4 (of 4)"}));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(list.currentRow(), 3);
}

// A second run shows nothing of the first one's end while it works: at its first
// failure question the bar is empty and the counter reads "Message 0 (of N)", and
// so they stay when the user stops there.
TEST_F(ConversionRunTest, eachRunStartsItsProgressAfresh)
{
    listMessages(3);
    convertInto(out);
    ASSERT_EQ(view.text(LblProgessCurrent), "Message 3 (of 3)");
    ASSERT_EQ(view.progressValues.back(), 100);

    std::filesystem::remove(source(1));
    std::string captionAtQuestion;
    int barAtQuestion = -1;
    dialogs.onMessage = [&](const test::ScriptedDialogs::Shown &) {
        captionAtQuestion = view.text(LblProgessCurrent);
        barAtQuestion = view.progressValues.back();
    };
    dialogs.skipAnswers = {SkipAnswer::Stop};
    convertInto(dir / "Out2");
    EXPECT_EQ(captionAtQuestion, "Message 0 (of 3)");
    EXPECT_EQ(barAtQuestion, 0);
    EXPECT_EQ(view.text(LblProgessCurrent), "Message 0 (of 3)");
    EXPECT_EQ(view.progressValues.back(), 0);
}

// An mbox left ending inside a record (a run killed while writing) is mended before
// the next record goes in, and the window says so once the run is over.
TEST_F(ConversionRunTest, tornMbox_isMendedAndTold)
{
    listMessages(4);
    const std::string torn = recordOf(1).substr(0, 70); // the separator line and part of the message
    test::writeFile(mbox("A"), recordOf(2) + torn);
    convertInto(out);
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(2) + recordOf(1) + recordOf(2) + recordOf(3));
    EXPECT_EQ(test::readFile(mbox("B")), recordOf(4));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const std::string &told = dialogs.shown[0].text;
    EXPECT_NE(told.find("'" + mbox("A") + "' ended inside an unfinished record (70 bytes"), std::string::npos) << told;
    EXPECT_EQ(dialogs.shown[0].style, MessageStyle::kOkOnly);
}

TEST_F(ConversionRunTest, secondRun_appendsTheSameRecordsAgain)
{
    listMessages(2);
    convertInto(EnsureTrailingSeparator(out));
    convertInto(out);
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1) + recordOf(2) + recordOf(1) + recordOf(2));
}

// Each row is read from exactly the path listed, and its folder mirrored by exactly
// its names: "x.eml " (a name macOS, Linux or a network share may give a file) is its
// own file beside "x.eml", "con.eml" and "nul.eml" are ordinary files, and the
// folders "Box " and "Mail." keep their trailing space and dot.
TEST_F(ConversionRunTest, eachRowIsReadFromExactlyItsListedPath)
{
    const std::string sources[] = {dir / "Mail/Box /x.eml", dir / "Mail/Box /x.eml ", dir / "Mail./con.eml",
                                   dir / "Mail./nul.eml"};
    for (int n = 1; n <= 4; ++n) {
        test::writeFile(sources[n - 1], messageFile(n));
        add(sources[n - 1]);
    }
    convertInto(out);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text;
    EXPECT_EQ(test::readFile(mirrored("/Mail/Box /Box .mbox")), recordOf(1) + recordOf(2));
    EXPECT_EQ(test::readFile(mirrored("/Mail./Mail..mbox")), recordOf(3) + recordOf(4));
}

TEST_F(ConversionRunTest, cancel_changesNothing)
{
    listMessages(1);
    window.press(CmdConvert2PDF);
    EXPECT_FALSE(test::fileExists(out));
    EXPECT_TRUE(view.progressValues.empty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(view.processed, 0);
}

TEST_F(ConversionRunTest, missingSource_endsTheRunWithAReport_earlierRowsIntact)
{
    listMessages(3);
    std::filesystem::remove(source(2));
    dialogs.skipAnswers = {SkipAnswer::Stop};
    convertInto(out);

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const auto &report = dialogs.shown[0];
    EXPECT_TRUE(report.skipQuestion);
    EXPECT_EQ(report.title, "Quorvex");
    for (const std::string &part :
         {std::string("Message 2 of 3"), source(2), "Cannot read '" + source(2) + "': No such file or directory",
          std::string("1 message was converted before it."), std::string("Skip this message")})
        EXPECT_NE(report.text.find(part), std::string::npos) << part << "\n" << report.text;
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1));
    EXPECT_EQ(view.progressCaptions, (std::vector<std::string>{"Message 0 (of 3)", "Message 1 (of 3)"}));
    EXPECT_TRUE(view.enabled(cmdAdd));
}

TEST_F(ConversionRunTest, skipAndGoOn_convertsTheRest_andListsTheSkipped)
{
    listMessages(25);
    for (int n : {2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24})
        std::filesystem::remove(source(n));
    dialogs.skipAnswers.assign(21, SkipAnswer::Skip);
    convertInto(out);

    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1) + recordOf(3));
    EXPECT_EQ(test::readFile(mbox("B")), recordOf(4) + recordOf(25));
    ASSERT_EQ(dialogs.shown.size(), 22u);
    const auto &summary = dialogs.shown.back();
    EXPECT_EQ(summary.style, 0);
    EXPECT_EQ(summary.text.rfind("21 messages were skipped", 0), 0u) << summary.text;
    EXPECT_NE(summary.text.find(source(2)), std::string::npos);
    EXPECT_NE(summary.text.find(source(23)), std::string::npos);
    EXPECT_EQ(summary.text.find(source(24)), std::string::npos) << "only the first twenty are listed";
    EXPECT_NE(summary.text.find("and 1 more"), std::string::npos);
    EXPECT_NE(summary.text.find("\r\n\r\n4 messages were converted."), std::string::npos) << summary.text;
    EXPECT_EQ(view.progressValues.back(), 100);
}

TEST_F(ConversionRunTest, emptyList_isReportedBeforeTheDestinationIsAsked_andMakesNothing)
{
    // Unreachable from the window (the convert button is disabled while the list is
    // empty); the command still refuses it.
    dialogs.folderAnswers.push_back(out);
    window.press(CmdConvert2PDF);
    EXPECT_TRUE(dialogs.folderTitles.empty());
    EXPECT_TRUE(dialogs.shown.empty()) << "a disabled button runs nothing";

    ConversionRun(window.state()).CmdConvert2PDF_Click();
    EXPECT_TRUE(dialogs.folderTitles.empty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "The list is empty: there are no messages to convert.");
    EXPECT_EQ(dialogs.shown[0].style, 48);
    EXPECT_FALSE(test::fileExists(out));
    EXPECT_EQ(view.processed, 0);
}

TEST_F(ConversionRunTest, skipAll_coversLaterFailuresOfTheSameKindOnly)
{
    // 1-3 go to A, 4-7 to B. B's mirrored folder is blocked by a file, so each of
    // its mboxes fails to open for the same reason; 2, 3 and 6 are missing sources.
    listMessages(7);
    for (int n : {2, 3, 6})
        std::filesystem::remove(source(n));
    test::writeFile(mirrored("/Mail/B"), "not a folder");
    dialogs.skipAnswers = {SkipAnswer::SkipAll, SkipAnswer::Skip, SkipAnswer::SkipAll};
    convertInto(out);

    // 3 and 6 fail like 2 (a missing file); 5 is asked again after a plain Skip for 4;
    // 7 fails like 5.
    EXPECT_EQ(
        asked(),
        (std::vector<std::string>{"Message 2 of 7 could not be converted", "Message 4 of 7 could not be converted",
                                  "Message 5 of 7 could not be converted"}));
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1));
    ASSERT_FALSE(dialogs.shown.back().skipQuestion);
    const std::string &summary = dialogs.shown.back().text;
    EXPECT_EQ(summary.rfind("6 messages were skipped", 0), 0u) << summary;
    for (int n : {2, 3, 4, 5, 6, 7})
        EXPECT_NE(summary.find(source(n)), std::string::npos) << n;
    EXPECT_NE(summary.find("1 message was converted."), std::string::npos) << summary;
    EXPECT_EQ(view.progressValues.back(), 100);
}

// A destination where no mirrored folder can be made (here every one lies below a
// file): each source folder's failure names its own folder, yet it is one failure,
// asked about once.
TEST_F(ConversionRunTest, skipAll_coversTheSameFailureInEveryFolder)
{
    listMessages(5);
    test::writeFile(mirrored("/Mail"), "not a folder");
    dialogs.skipAnswers = {SkipAnswer::SkipAll};
    convertInto(out);
    EXPECT_EQ(asked(), std::vector<std::string>{"Message 1 of 5 could not be converted"});
    const std::string &summary = dialogs.shown.back().text;
    EXPECT_EQ(summary.rfind("5 messages were skipped", 0), 0u) << summary;
}

TEST_F(ConversionRunTest, stopAfterASkip_stillListsTheSkipped)
{
    listMessages(4);
    std::filesystem::remove(source(2));
    std::filesystem::remove(source(3));
    dialogs.skipAnswers = {SkipAnswer::Skip, SkipAnswer::Stop};
    convertInto(out);
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[2].text.rfind("1 message was skipped", 0), 0u) << dialogs.shown[2].text;
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1));
    EXPECT_FALSE(test::fileExists(mbox("B")));
}

// A run in which a row is skipped, stopped by the user leaving at each of its yields
// in turn: the run ends there, shows nothing more, leaves only whole records, and the
// window closes once.
TEST(ConversionRunStop, atEveryYieldOfARunWithASkippedRow_showsNothingMore)
{
    struct Run : test::WindowUnderTest {
        test::TempDir dir;
        std::string mboxA() const
        {
            return EnsureTrailingSeparator(dir / "Out") + dir.path().substr(RootLength(dir.path()))
                + test::nativePath("/Mail/A/A.mbox");
        }
        void go()
        {
            for (int n = 1; n <= 3; ++n) {
                const std::string path = dir / ("Mail/A/" + std::to_string(n) + ".eml");
                if (n != 2)
                    test::writeFile(path, messageFile(n));
                add(path);
            }
            dialogs.folderAnswers = {dir / "Out"};
            dialogs.skipAnswers = {SkipAnswer::Skip};
            window.press(CmdConvert2PDF);
        }
    };

    Run whole;
    whole.go();
    const int yields = whole.view.processed;
    ASSERT_GT(yields, 3);
    ASSERT_EQ(whole.dialogs.shown.size(), 2u); // the question and the list of skipped rows

    for (int stopAt = 1; stopAt <= yields; ++stopAt) {
        SCOPED_TRACE("stop at yield " + std::to_string(stopAt));
        Run run;
        std::size_t messagesAtStop = 0, progressAtStop = 0;
        run.view.onProcessEvents = [&](int yield) {
            if (yield != stopAt)
                return;
            run.window.Form_Unload();
            messagesAtStop = run.dialogs.shown.size();
            progressAtStop = run.view.progressValues.size();
        };
        run.go();
        EXPECT_TRUE(run.window.state().stopRequested());
        EXPECT_EQ(run.dialogs.shown.size(), messagesAtStop);
        EXPECT_EQ(run.view.progressValues.size(), progressAtStop);
        EXPECT_EQ(run.view.processed, stopAt) << "the run yielded again after the stop";
        EXPECT_EQ(run.view.closed, 1);
        const std::string written = test::fileExists(run.mboxA()) ? test::readFile(run.mboxA()) : std::string();
        EXPECT_TRUE(written.empty() || written == recordOf(1) || written == recordOf(1) + recordOf(3)) << written;
    }
}

TEST_F(ConversionRunTest, userLeaving_stopsBetweenRecords_withoutTouchingTheWindow)
{
    listMessages(3);
    // Stop inside the second message's conversion, after the first one was written.
    int stopAt = 0;
    view.onProcessEvents = [&](int yield) {
        if (stopAt == 0 && test::fileExists(mbox("A")))
            stopAt = yield + 2;
        if (yield == stopAt)
            window.Form_Unload();
    };
    convertInto(out);
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(view.enabled(cmdAdd)) << "the window is not touched after the stop";
}

TEST_F(ConversionRunTest, commandsCannotRunInsideItsYields)
{
    listMessages(2);
    dialogs.folderAnswers = {out, dir / "Elsewhere"};
    view.onProcessEvents = [&](int) {
        EXPECT_FALSE(view.enabled(cmdAdd));
        EXPECT_FALSE(view.enabled(CmdConvert2PDF));
        window.press(CmdConvert2PDF);
        window.press(cmdClear1);
        window.press(CmdAddFolder);
        ConversionRun(window.state()).CmdConvert2PDF_Click(); // refused by the command itself too
    };
    window.press(CmdConvert2PDF);
    EXPECT_EQ(dialogs.folderTitles.size(), 1u);
    EXPECT_EQ(test::readFile(mbox("A")), recordOf(1) + recordOf(2));
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_TRUE(view.enabled(cmdAdd));
    EXPECT_TRUE(view.enabled(CmdConvert2PDF));
}

} // namespace
} // namespace quorvex
