#include "conversion.h"
#include "fileerror.h"
#include "mboxwriter.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include "platform/filesystem.h"
#include "recordtext.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// A file size limit just above the current length makes the next write stop
// part-way, the way a full disk does. No handler of the caller's: the writer itself
// makes SIGXFSZ an ordinary write error.
TEST_F(AppendMessage, fileSizeLimit_isAWriteErrorNamingBothFiles_andIsTakenBack)
{
    const std::string small = source("small.eml", kMessage);
    std::string bigBytes = kMessage;
    bigBytes.append(256 * 1024, 'x');
    const std::string big = source("big.eml", bigBytes);
    AppendMessageToMbox(mbox, small);
    const std::string before = test::readFile(mbox);

    const int result = test::runInChildProcess([&] {
        const rlimit limit{before.size() + 1000, before.size() + 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        try {
            AppendMessageToMbox(mbox, big);
        } catch (const FileError &error) {
            const bool named = error.path() == mbox && error.messagePath() == big;
            return error.action() == FileError::Action::Write && named && error.reason() == "File too large"
                    && std::string(error.what()) == "Cannot add '" + big + "' to '" + mbox + "': File too large"
                ? 0
                : 11;
        }
        return 12;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test::readFile(mbox), before);
}

// The append-only attribute lets the record be written up to the limit but not taken
// back: the error says so, and the next append mends the file.
TEST_F(AppendMessage, rollBackThatFails_isReported_andTheNextAppendMendsTheFile)
{
    const std::string small = source("small.eml", kMessage);
    std::string bigBytes = kMessage;
    bigBytes.append(256 * 1024, 'x');
    const std::string big = source("big.eml", bigBytes);
    AppendMessageToMbox(mbox, small);
    const std::string before = test::readFile(mbox);
    if (std::system(("chattr +a '" + mbox + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "the file system or the user cannot set the append-only attribute";

    const int result = test::runInChildProcess([&] {
        const rlimit limit{before.size() + 1000, before.size() + 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        try {
            AppendMessageToMbox(mbox, big);
        } catch (const FileError &error) {
            return error.reason().find("File too large; taking the part written back failed too (Operation not "
                                       "permitted), so the mbox file now ends with an incomplete record")
                    == 0
                ? 0
                : 11;
        }
        return 12;
    });
    // While the attribute stays, the torn record cannot be cut off: nothing is added.
    std::string refusal;
    try {
        AppendMessageToMbox(mbox, small);
    } catch (const FileError &error) {
        refusal = error.reason();
    }
    ASSERT_EQ(std::system(("chattr -a '" + mbox + "'").c_str()), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(refusal, "It ends inside an unfinished record that cannot be cut off (Operation not permitted); "
                       "nothing was added to it");
    EXPECT_EQ(test::readFile(mbox).size(), before.size() + 1000) << "the torn record is there";

    std::string notice;
    AppendOptions options;
    options.notice = &notice;
    AppendMessageToMbox(mbox, small, options);
    EXPECT_EQ(test::readFile(mbox), std::string(kRecord) + kRecord);
    EXPECT_NE(notice.find("1000 bytes"), std::string::npos) << notice;
}

TEST_F(AppendMessage, linkOrFifoAtTheMboxPath_isRefusedNamingBothFiles)
{
    const std::string path = source("a.eml", kMessage);
    const std::string target = source("target", "");
    ASSERT_EQ(symlink(target.c_str(), mbox.c_str()), 0);
    const std::string fifo = dir / "out/Fifo.mbox";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const auto &[at, reason] : {std::pair{mbox, "Is a symbolic link"}, std::pair{fifo, "Not a regular file"}}) {
        try {
            AppendMessageToMbox(at, path);
            ADD_FAILURE() << "appended to " << at;
        } catch (const FileError &error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open '" + at + "' to add '" + path + "': " + reason);
        }
    }
    EXPECT_EQ(test::readFile(target), "");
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

std::string lotsOfLoneCrs(std::size_t size)
{
    std::string bytes = kMessage;
    bytes.resize(size, '\r');
    return bytes;
}

std::string recordOf(const std::string &bytes)
{
    std::string record = "From ann@example.com Mon Jan 05 09:03:07 2009\r\n";
    AppendRecordText(record, bytes);
    return record + "\r\n";
}

// Splits an mbox of records that all equal one of the given ones; -1 on anything else.
int countWholeRecords(std::string_view mbox, const std::vector<std::string> &records)
{
    int count = 0;
    while (!mbox.empty()) {
        bool matched = false;
        for (const std::string &record : records) {
            if (mbox.substr(0, record.size()) == record) {
                mbox.remove_prefix(record.size());
                matched = true;
                ++count;
                break;
            }
        }
        if (!matched)
            return -1;
    }
    return count;
}

// Two processes appending to one mbox at once: every record needs many writes, and
// without the lock they would interleave. One of them also hits a file size limit
// and takes its record back, which must not take away anything of the other's.
TEST_F(AppendMessage, simultaneousAppends_neverMix_andARollBackTakesOnlyItsOwnRecord)
{
    const std::string crs = lotsOfLoneCrs(600 * 1024);
    const std::string froms = [] {
        std::string bytes = kMessage;
        while (bytes.size() < 500 * 1024)
            bytes += "From here\r\n";
        return bytes;
    }();
    const std::string a = source("a.eml", crs);
    const std::string b = source("b.eml", froms);
    constexpr int kEach = 15;

    const auto appendMany = [&](const std::string &path, bool limited) {
        return [&, path, limited] {
            for (int i = 0; i < kEach; ++i) {
                if (limited && i == kEach / 2) {
                    // From here on every record is too large for the limit.
                    const rlimit limit{kEach * 4 * 1024 * 1024, kEach * 4 * 1024 * 1024};
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                try {
                    AppendMessageToMbox(mbox, path);
                } catch (const FileError &) {
                    if (!limited)
                        return 20;
                }
            }
            return 0;
        };
    };
    test::writeFile(mbox, "");
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0)
            _exit(appendMany(i == 0 ? a : b, i == 1)());
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string result = test::readFile(mbox);
    const std::string recordA = recordOf(crs);
    const std::string recordB = recordOf(froms);
    const int records = countWholeRecords(result, {recordA, recordB});
    ASSERT_GE(records, kEach) << "the mbox holds a torn or mixed record";
    std::size_t countA = 0;
    for (std::size_t at = result.find(recordA); at != std::string::npos; at = result.find(recordA, at + 1))
        ++countA;
    EXPECT_EQ(countA, static_cast<std::size_t>(kEach)) << "every record of the unlimited process is there";
}

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEX_ASAN 1
#endif
#endif

TEST_F(AppendMessage, messageTooLargeForMemory_failsNamingItAndItsSize)
{
#ifdef QUORVEX_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    const std::string path = source("huge.eml", "");
    ASSERT_EQ(truncate(path.c_str(), 3LL << 30), 0); // sparse
    const int result = test::runInChildProcess([&] {
        const rlimit limit{1L << 30, 1L << 30};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 10;
        try {
            AppendMessageToMbox(mbox, path);
        } catch (const FileError &error) {
            return std::string(error.what()) == "Cannot read '" + path + "': Too large for memory (3221225472 bytes)"
                ? 0
                : 11;
        }
        return 12;
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(test::fileExists(mbox));
}

// SIGTERM sent from a second thread while a record is being written: the record is
// finished, the run stops before the next one, and the mbox holds whole records.
TEST_F(AppendMessage, stopRequestDuringARecord_finishesIt_andStopsBeforeTheNext)
{
    const std::string bytes = lotsOfLoneCrs(8 * 1024 * 1024);
    std::vector<std::string> sources;
    for (int i = 0; i < 6; ++i)
        sources.push_back(source("m" + std::to_string(i) + ".eml", bytes));

    const int converted = test::runInChildProcess([&] {
        platform::InstallStopRequestHandlers();
        std::atomic<bool> done{false};
        std::thread signaller([&] {
            struct stat info {};
            while (!done && (stat(mbox.c_str(), &info) != 0 || info.st_size == 0))
                std::this_thread::yield();
            kill(getpid(), SIGTERM);
        });
        const YieldHook yield = [] { return !platform::StopRequested(); };
        int count = 0;
        for (const std::string &path : sources) {
            if (platform::StopRequested() || AppendMessageToMbox(mbox, path, yield) == AppendOutcome::Stopped)
                break;
            ++count;
        }
        done = true;
        signaller.join();
        return platform::StopRequested() ? count : 100 + count;
    });
    ASSERT_GE(converted, 1) << "the child died or did not see the stop request";
    ASSERT_LT(converted, 6);
    EXPECT_EQ(countWholeRecords(test::readFile(mbox), {recordOf(bytes)}), converted);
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

// The folder cannot be made: the error names the message, the mbox and the folder,
// with the system's reason, not the "No such file or directory" of the mbox.
TEST(ConvertMessage, folderThatCannotBeMade_givesTheRealReason)
{
    test::TempDir dir;
    const std::string sourcePath = dir / "Mail/a.eml";
    test::writeFile(sourcePath, kMessage);
    test::writeFile(dir / "Blocked", "a file where a folder should go");
    ASSERT_EQ(mkdir((dir / "Locked").c_str(), 0755), 0);

    const auto reasonFor = [&](const std::string &destination) -> std::string {
        try {
            ConvertMessage(sourcePath, destination);
        } catch (const FileError &error) {
            const std::string folder = destination + dir.path().substr(1) + "/Mail/";
            const std::string start = "Cannot open '" + folder + "Mail.mbox' to add '" + sourcePath
                + "': The folder '" + folder + "' cannot be made: ";
            return std::string(error.what()).rfind(start, 0) == 0 ? error.reason().substr(error.reason().rfind(": ") + 2)
                                                                   : std::string("unexpected: ") + error.what();
        }
        return "no error";
    };
    EXPECT_EQ(reasonFor(dir / "Blocked/"), "Not a directory");
    const int result = test::runAsUnprivileged([&] { return reasonFor(dir / "Locked/") == "Permission denied" ? 0 : 1; });
    EXPECT_EQ(result, 0);
}

} // namespace
} // namespace quorvex
