#include "conversion.h"
#include "fileerror.h"
#include "mboxwriter.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace quorvex {
namespace {

constexpr const char *kMessage = "From: Ann <ann@example.com>\r\n"
                                 "Date: Mon, 5 Jan 2009 09:03:07 +0000\r\n"
                                 "Subject: hi\r\n"
                                 "\r\n"
                                 "From the start.\r\n";
constexpr const char *kRecord = "From ann@example.com Mon Jan 05 09:03:07 2009\r\n"
                                "From: Ann <ann@example.com>\r\n"
                                "Date: Mon, 5 Jan 2009 09:03:07 +0000\r\n"
                                "Subject: hi\r\n"
                                "\r\n"
                                ">From the start.\r\n"
                                "\r\n";

class AppendMessage : public testing::Test {
protected:
    test::TempDir dir;
    std::string mbox = dir / "out/Inbox.mbox";

    void SetUp() override { ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0); }

    std::string source(const std::string &name, std::string_view bytes)
    {
        const std::string path = dir / name;
        test::writeFile(path, bytes);
        return path;
    }
};

TEST_F(AppendMessage, writesSeparatorTextAndEmptyLine)
{
    AppendMessageToMbox(mbox, source("a.eml", kMessage));
    EXPECT_EQ(test::readFile(mbox), kRecord);
}

TEST_F(AppendMessage, secondRecordFollowsTheFirstsEmptyLine)
{
    const std::string path = source("a.eml", kMessage);
    AppendMessageToMbox(mbox, path);
    AppendMessageToMbox(mbox, path);
    EXPECT_EQ(test::readFile(mbox), std::string(kRecord) + kRecord);
}

TEST_F(AppendMessage, envelopeLineAndByteOrderMarkAreLeftOut)
{
    AppendMessageToMbox(mbox, source("a.eml", std::string("\xEF\xBB\xBF" "From ann@example.com Sat Jan  3 00:00:00 2009\n")
                                                    + kMessage));
    EXPECT_EQ(test::readFile(mbox), kRecord);
}

TEST_F(AppendMessage, emptyFileGivesSeparatorAndOneEmptyLine)
{
    AppendMessageToMbox(mbox, source("empty.eml", ""));
    const std::string record = test::readFile(mbox);
    EXPECT_EQ(record.rfind("From MAILER-DAEMON ", 0), 0u) << record;
    EXPECT_EQ(record.substr(record.size() - 4), "\r\n\r\n");
    EXPECT_EQ(record.find("\r\n"), record.size() - 4);
}

TEST_F(AppendMessage, largeMessageIsCopiedWhole)
{
    std::string bytes = kMessage;
    while (bytes.size() < 3 * 1024 * 1024)
        bytes += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0NTY3\r\n";
    AppendMessageToMbox(mbox, source("big.eml", bytes));
    const std::string separator = "From ann@example.com Mon Jan 05 09:03:07 2009\r\n";
    std::string expected = separator + bytes + "\r\n";
    expected.replace(expected.find("From the start."), 0, ">");
    EXPECT_EQ(test::readFile(mbox), expected);
}

TEST_F(AppendMessage, missingSource_failsNamingIt_andWritesNothing)
{
    const std::string missing = dir / "gone.eml";
    try {
        AppendMessageToMbox(mbox, missing);
        FAIL() << "no error";
    } catch (const FileError &error) {
        EXPECT_EQ(error.path(), missing);
        EXPECT_EQ(std::string(error.what()), "Cannot read '" + missing + "': No such file or directory");
    }
    EXPECT_FALSE(test::fileExists(mbox));
}

TEST_F(AppendMessage, unreadableSource_failsWithPermissionDenied)
{
    const std::string path = source("secret.eml", kMessage);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    ASSERT_EQ(chmod((dir / "out").c_str(), 0777), 0);
    const int result = test::runAsUnprivileged([&] {
        try {
            AppendMessageToMbox(mbox, path);
        } catch (const FileError &error) {
            return error.reason() == "Permission denied" && error.path() == path ? 0 : 2;
        }
        return 3;
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(test::fileExists(mbox));
}

TEST_F(AppendMessage, mboxThatCannotBeOpened_failsNamingIt)
{
    const std::string path = source("a.eml", kMessage);
    const std::string unreachable = dir / "no/such/folder/x.mbox";
    try {
        AppendMessageToMbox(unreachable, path);
        FAIL() << "no error";
    } catch (const FileError &error) {
        EXPECT_EQ(error.action(), FileError::Action::Open);
        EXPECT_EQ(error.path(), unreachable);
        EXPECT_EQ(error.reason(), "No such file or directory");
    }
}

TEST_F(AppendMessage, failedWrite_leavesTheMboxExactlyAsItWas)
{
    const std::string small = source("small.eml", kMessage);
    std::string bigBytes = kMessage;
    bigBytes.append(256 * 1024, 'x');
    const std::string big = source("big.eml", bigBytes);
    AppendMessageToMbox(mbox, small);
    const std::string before = test::readFile(mbox);

    // A file size limit just above the current length makes the next write stop
    // part-way, the way a full disk does.
    const int result = test::runInChildProcess([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{before.size() + 1000, before.size() + 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        try {
            AppendMessageToMbox(mbox, big);
        } catch (const FileError &error) {
            return error.action() == FileError::Action::Write && error.path() == mbox ? 0 : 11;
        }
        return 12;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test::readFile(mbox), before);
}

TEST_F(AppendMessage, yieldHookIsCalledAndCanStopBeforeTheMboxIsOpened)
{
    const std::string path = source("a.eml", kMessage);
    int calls = 0;
    EXPECT_EQ(AppendMessageToMbox(mbox, path, [&] { return ++calls > 0; }), AppendOutcome::Appended);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(test::readFile(mbox), kRecord);

    // Asked to stop at any yield before the write: nothing more is written.
    for (int stopAt = 1; stopAt <= 2; ++stopAt) {
        int seen = 0;
        EXPECT_EQ(AppendMessageToMbox(mbox, path, [&] { return ++seen < stopAt; }), AppendOutcome::Stopped);
        EXPECT_EQ(test::readFile(mbox), kRecord) << "stop at yield " << stopAt;
    }
}

TEST(ConvertMessage, makesTheMirroredFolderAndAppendsToItsMbox)
{
    test::TempDir dir;
    const std::string sourcePath = dir / "Mail/Inbox/a.eml";
    test::writeFile(sourcePath, kMessage);
    const std::string destination = dir / "Out/";

    const MessageConversion result = ConvertMessage(sourcePath, destination);
    const std::string expectedFolder = destination + dir.path().substr(1) + "/Mail/Inbox/";
    EXPECT_EQ(result.outputFolder, expectedFolder);
    EXPECT_EQ(result.mboxPath, expectedFolder + "Inbox.mbox");
    EXPECT_EQ(test::readFile(result.mboxPath), kRecord);
}

TEST(ConvertMessage, emptySourcePath_isRefusedBeforeAnyFolderIsMade)
{
    test::TempDir dir;
    EXPECT_THROW(ConvertMessage("", dir / "Out/"), PathError);
    EXPECT_FALSE(test::fileExists(dir / "Out"));
}

} // namespace
} // namespace quorvex
