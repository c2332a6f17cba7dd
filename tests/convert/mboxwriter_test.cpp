#include "convert/conversion.h"
#include "convert/fileerror.h"
#include "convert/mboxwriter.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include "platform/filesystem.h"
#include "convert/recordtext.h"

#include "mboxwriter_fixture.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quorvex {
namespace {

using namespace mboxtest;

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
    AppendMessageToMbox(mbox,
                        source("a.eml",
                               std::string("\xEF\xBB\xBF"
                                           "From ann@example.com Sat Jan  3 00:00:00 2009\n")
                                   + kMessage));
    EXPECT_EQ(test::readFile(mbox), kRecord);
}

// A message without an empty line (empty, or headers only, with or without a final
// line break) gets one line break more before the closing empty line: a reader takes
// the first empty line after the separator for the end of the header block, and
// only then an empty line for the one before the next separator. One with an empty
// line anywhere (its header block ended there) gets only the closing one.
struct EndingCase {
    const char *name;
    std::string message;
    std::string record; // after "From " and the sender
};

class RecordEnd : public AppendMessage, public testing::WithParamInterface<EndingCase> {};

TEST_P(RecordEnd, emptyLineAfterTheHeaderBlock_thenTheClosingOne)
{
    const std::string path = source("a.eml", GetParam().message);
    test::setModificationTime(path, 1231146187); // the date of a message without one
    AppendMessageToMbox(mbox, path);
    AppendMessageToMbox(mbox, path);
    const std::string record = "From " + GetParam().record;
    EXPECT_EQ(test::readFile(mbox), record + record);
}

#define ANN "ann@example.com Mon Jan 05 09:03:07 2009\r\nFrom: ann@example.com"
#define NOBODY "MAILER-DAEMON Mon Jan 05 09:03:07 2009\r\n"

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordEnd,
    testing::Values(
        EndingCase{"empty", "", NOBODY "\r\n\r\n"},
        EndingCase{"envelopeLineOnly", "From a@b Mon Jan  5 09:03:07 2009\r\n", NOBODY "\r\n\r\n"},
        EndingCase{"headersOnly", "From: ann@example.com\r\nX: 1\r\n", ANN "\r\nX: 1\r\n\r\n\r\n"},
        EndingCase{"headersOnlyNoFinalBreak", "From: ann@example.com\r\nX: 1", ANN "\r\nX: 1\r\n\r\n\r\n"},
        EndingCase{"headersOnlyLoneCrs", "From: ann@example.com\rX: 1\r", ANN "\r\nX: 1\r\n\r\n\r\n"},
        // A lone LF stays with CR LF line breaks; readers end a line there all the same.
        EndingCase{"lfOnly", "From: ann@example.com\n\nbody\n", ANN "\n\nbody\n\r\n\r\n"},
        EndingCase{"lfOnlyHeadersOnly", "From: ann@example.com\nX: 1\n", ANN "\nX: 1\n\r\n\r\n\r\n"},
        EndingCase{"headerBlockEndsTheFile", "From: ann@example.com\r\n\r\n", ANN "\r\n\r\n\r\n"},
        EndingCase{"onlyAnEmptyLine", "\r\n", NOBODY "\r\n\r\n"},
        EndingCase{"emptyLineInTheBody", "From: ann@example.com\r\n\r\na\r\n\r\nb", ANN "\r\n\r\na\r\n\r\nb\r\n\r\n"},
        EndingCase{"emptyLineOfLoneCrs", "From: ann@example.com\r\rbody", ANN "\r\n\r\nbody\r\n\r\n"}),
    [](const testing::TestParamInfo<EndingCase> &info) { return std::string(info.param.name); });
// clang-format on

#undef ANN
#undef NOBODY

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

TEST_F(AppendMessage, mboxLockedByAnother_timesOutNamingIt_orStopsWhenAsked)
{
    const std::string path = source("a.eml", kMessage);
    AppendMessageToMbox(mbox, path);
    auto holder = platform::OpenAppendFile(mbox);
    holder->Lock(std::chrono::milliseconds(100));

    AppendOptions options;
    options.lockTimeout = std::chrono::milliseconds(300);
    try {
        AppendMessageToMbox(mbox, path, options);
        FAIL() << "appended while another held the lock";
    } catch (const FileError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open '" + mbox + "' to add '" + path + "': Another program has kept it locked for 300 ms");
    }

    // A stop request while waiting ends the wait; nothing is written.
    options.lockTimeout = std::chrono::seconds(30);
    int waits = 0;
    options.yield = [&] { return ++waits < 4; };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(AppendMessageToMbox(mbox, path, options), AppendOutcome::Stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    holder.reset();
    EXPECT_EQ(test::readFile(mbox), kRecord);
}

// Whether another handle on the mbox can take its lock now.
bool lockIsFree(const std::string &mbox)
{
    auto other = platform::OpenAppendFile(mbox);
    const bool free = other->TryLock();
    other->Unlock();
    return free;
}

// A lock kept across records (keepLock) is the writer's until the time is up, the
// writer moves on, fails, stops or is told to let go; records still come out whole
// and in order.
TEST_F(AppendMessage, lockKeptAcrossRecords_goesWhenItsTimeIsUpOrTheWriterMovesOn)
{
    const std::string path = source("a.eml", kMessage);
    const std::string other = dir / "out/Other.mbox";
    using Step = std::function<void(MboxWriter &, AppendOptions &)>;
    const auto append = [&](MboxWriter &writer, AppendOptions &options) {
        EXPECT_EQ(writer.Append(mbox, path, options), AppendOutcome::Appended);
    };
    std::chrono::steady_clock::time_point fakeNow{};
    struct Case {
        const char *name;
        std::chrono::milliseconds keepLock;
        std::vector<Step> steps;
        bool freeAfter;
        std::size_t records;
    };
    const Case cases[] = {
        {"notKept", std::chrono::milliseconds(0), {append}, true, 1},
        {"kept", std::chrono::hours(1), {append, append}, false, 2},
        {"released",
         std::chrono::hours(1),
         {append, [](MboxWriter &writer, AppendOptions &) { writer.ReleaseLock(); }},
         true,
         1},
        {"closed",
         std::chrono::hours(1),
         {append, [](MboxWriter &writer, AppendOptions &) { writer.Close(); }},
         true,
         1},
        {"anotherMbox",
         std::chrono::hours(1),
         {append, [&](MboxWriter &writer, AppendOptions &options) { writer.Append(other, path, options); }},
         true,
         1},
        {"failed",
         std::chrono::hours(1),
         {append,
          [&](MboxWriter &writer, AppendOptions &options) {
              EXPECT_THROW(writer.Append(mbox, dir / "missing.eml", options), FileError);
          }},
         true,
         1},
        {"stopped",
         std::chrono::hours(1),
         {append,
          [&](MboxWriter &writer, AppendOptions &options) {
              options.yield = [] { return false; };
              EXPECT_EQ(writer.Append(mbox, path, options), AppendOutcome::Stopped);
          }},
         true,
         1},
        // Kept after the first record, and held longer than allowed by the time the
        // second ends (on the test's clock, so that a slow first record under load
        // cannot make it another case).
        {"timeUp",
         std::chrono::milliseconds(5),
         {append, [&](MboxWriter &, AppendOptions &) { fakeNow += std::chrono::milliseconds(20); }, append},
         true,
         2},
        {"timeNotUp",
         std::chrono::milliseconds(50),
         {append, [&](MboxWriter &, AppendOptions &) { fakeNow += std::chrono::milliseconds(20); }, append},
         false,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::RemoveFileIfUnused(mbox);
        MboxWriter writer;
        AppendOptions options;
        options.keepLock = c.keepLock;
        options.clock = [&] { return fakeNow; };
        options.lockTimeout = std::chrono::milliseconds(200);
        for (const Step &step : c.steps)
            step(writer, options);
        EXPECT_EQ(lockIsFree(mbox), c.freeAfter);
        std::string expected;
        for (std::size_t i = 0; i < c.records; ++i)
            expected += kRecord;
        EXPECT_EQ(test::readFile(mbox), expected);
        writer.Close();
        EXPECT_TRUE(lockIsFree(mbox));
    }
}

// Records far larger than one write, made of short lines (lone CRs, quoted "From "
// lines) as well as long runs, come out exactly as the plain transform makes them.
TEST_F(AppendMessage, recordsWrittenInChunks_equalThePlainTransform)
{
    std::string bytes = kMessage;
    for (int i = 0; i < 200000; ++i)
        bytes += i % 3 == 0 ? "\r" : i % 3 == 1 ? "From x\n" : "ab\r\n";
    bytes.append(700 * 1024, 'y');
    for (int i = 0; i < 5000; ++i)
        bytes += std::string(600 + i % 7, 'z') + "\r>From \r";
    AppendMessageToMbox(mbox, source("mixed.eml", bytes));
    std::string expected = "From ann@example.com Mon Jan 05 09:03:07 2009\r\n";
    AppendRecordText(expected, bytes);
    expected += "\r\n";
    EXPECT_TRUE(test::readFile(mbox) == expected);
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
    const std::string expectedFolder = destination + dir.path().substr(RootLength(dir.path()))
        + test::nativePath("/Mail/Inbox/");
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
