// The mbox writer's tests that need POSIX: permissions, file-size and memory limits,
// links and FIFOs, several processes, signals. Built on Linux only.
#include "convert/conversion.h"
#include "convert/fileerror.h"
#include "convert/mboxjournal.h"
#include "convert/mboxwriter.h"
#include "testsupport/sanitizers.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include "mboxwriter_fixture.h"
#include "platform/filesystem.h"
#include "convert/recordtext.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorvex {
namespace {

using namespace mboxtest;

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
            return error.reason()
                    == "File too large; taking the part written back failed too (Operation not permitted), so the "
                       "mbox file ends with an incomplete record, which the next conversion into it cuts off"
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
    EXPECT_EQ(refusal,
              "It ends inside an unfinished record that cannot be cut off (Operation not permitted); "
              "nothing was added to it");
    EXPECT_EQ(test::readFile(mbox).size(), before.size() + 1000) << "the torn record is there";

    std::string notice;
    AppendOptions options;
    options.notice = &notice;
    AppendMessageToMbox(mbox, small, options);
    EXPECT_EQ(test::readFile(mbox), std::string(kRecord) + kRecord);
    EXPECT_NE(notice.find("1000 bytes"), std::string::npos) << notice;
}

// The mbox may be written but no file made beside it: the message fails, saying why,
// before a byte of its record is written.
TEST_F(AppendMessage, journalThatCannotBeMade_failsTheMessageBeforeItsRecord)
{
    const std::string path = source("a.eml", kMessage);
    AppendMessageToMbox(mbox, path);
    const std::string before = test::readFile(mbox);
    ASSERT_EQ(chmod(mbox.c_str(), 0666), 0);
    ASSERT_EQ(chmod((dir / "out").c_str(), 0555), 0);
    const int result = test::runAsUnprivileged([&] {
        try {
            AppendMessageToMbox(mbox, path);
        } catch (const FileError &error) {
            return error.reason()
                    == "Its journal '" + JournalPathFor(mbox)
                        + "' cannot be made (Permission denied); nothing was added to it"
                ? 0
                : 2;
        }
        return 3;
    });
    ASSERT_EQ(chmod((dir / "out").c_str(), 0755), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test::readFile(mbox), before);
}

// Forcing a whole record to the disk fails, and so does taking it back: the error
// says what is known (the record is written; whether it is on the disk is not), not
// that the file ends with an incomplete record.
TEST_F(AppendMessage, syncAndRollBackBothFail_sayOnlyWhatIsKnown)
{
    const std::string path = source("a.eml", kMessage);
    AppendMessageToMbox(mbox, path);
    if (std::system(("chattr +a '" + mbox + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "the file system or the user cannot set the append-only attribute";
    static const platform::faults::WriteHook hook{[](const std::string &, std::size_t size) { return size; },
                                                  [](const std::string &, std::size_t) {},
                                                  [](const std::string &file) { return file.ends_with(".mbox"); }};
    platform::faults::SetWriteHook(&hook);
    std::string reason;
    AppendOptions options;
    options.sync = true;
    try {
        AppendMessageToMbox(mbox, path, options);
    } catch (const FileError &error) {
        reason = error.reason();
    }
    platform::faults::SetWriteHook(nullptr);
    ASSERT_EQ(std::system(("chattr -a '" + mbox + "'").c_str()), 0);
    EXPECT_EQ(reason,
              "The record was written, but making sure it reached the disk failed (Input/output error), "
              "and taking it back failed too (Operation not permitted); whether the record is on the disk "
              "is not known");
    // The journal says the record ends where the file does: the next append keeps it.
    AppendMessageToMbox(mbox, path);
    EXPECT_EQ(test::readFile(mbox), std::string(kRecord) + kRecord + kRecord);
}

// A writer keeps its mbox open from record to record; should the file be removed
// in between, the next record goes to a new file at the path, not to the removed one.
TEST_F(AppendMessage, mboxRemovedWhileKeptOpen_nextRecordGoesToTheNewFile)
{
    const std::string path = source("a.eml", kMessage);
    MboxWriter writer;
    writer.Append(mbox, path, {});
    ASSERT_EQ(unlink(mbox.c_str()), 0);
    writer.Append(mbox, path, {});
    writer.Close();
    EXPECT_EQ(test::readFile(mbox), kRecord);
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
            const std::string start = "Cannot open '" + folder + "Mail.mbox' to add '" + sourcePath + "': The folder '"
                + folder + "' cannot be made: ";
            return std::string(error.what()).rfind(start, 0) == 0
                ? error.reason().substr(error.reason().rfind(": ") + 2)
                : std::string("unexpected: ") + error.what();
        }
        return "no error";
    };
    EXPECT_EQ(reasonFor(dir / "Blocked/"), "Not a directory");
    const int result = test::runAsUnprivileged(
        [&] { return reasonFor(dir / "Locked/") == "Permission denied" ? 0 : 1; });
    EXPECT_EQ(result, 0);
}

// The destination removed during a run, between two messages of one folder (whose
// mbox the writer keeps open): the next message makes the folder again and goes in,
// as do the ones after it; the window (default options) and quorvex-cli (the lock
// kept, --skip-existing) run the same converter. Should the folder not be made
// again, that message fails with the reason, and the next one makes it.
struct RemovedCase {
    const char *name;
    bool mirrorOnly; // the source folder's mirror, not the whole destination
    ConverterOptions options;
};

class RemovedDuringARun : public testing::TestWithParam<RemovedCase> {};

TEST_P(RemovedDuringARun, folderIsMadeAgainForTheNextMessage)
{
    const RemovedCase &c = GetParam();
    test::TempDir dir;
    std::vector<std::string> sources;
    for (const char *name : {"a", "b", "c", "d"}) {
        sources.push_back(dir / ("Mail/Inbox/" + std::string(name) + ".eml"));
        test::writeFile(sources.back(), std::string(kMessage) + name + "\r\n");
    }
    const std::string destination = dir / "Out/";
    Converter converter(c.options);
    const MessageConversion first = converter.Convert(sources[0], destination);
    ASSERT_EQ(first.outcome, AppendOutcome::Appended);
    const std::string removed = c.mirrorOnly ? first.outputFolder : destination;

    std::filesystem::remove_all(removed);
    EXPECT_EQ(converter.Convert(sources[1], destination).outcome, AppendOutcome::Appended);
    EXPECT_EQ(test::readFile(first.mboxPath), recordOf(std::string(kMessage) + "b\r\n"));

    // Gone again, and a file where the folder should go: the message fails naming
    // the folder and why; once the file is gone, the next one makes the folder.
    std::filesystem::remove_all(removed);
    test::writeFile(removed.substr(0, removed.size() - 1), "a file where a folder should go");
    try {
        converter.Convert(sources[2], destination);
        ADD_FAILURE() << "converted with a file where its folder should be";
    } catch (const FileError &error) {
        EXPECT_EQ(error.path(), first.mboxPath);
        EXPECT_EQ(error.messagePath(), sources[2]);
        EXPECT_NE(error.reason().find("cannot be made: "), std::string::npos) << error.what();
    }
    std::filesystem::remove(removed.substr(0, removed.size() - 1));
    EXPECT_EQ(converter.Convert(sources[3], destination).outcome, AppendOutcome::Appended);
    converter.Finish();
    EXPECT_EQ(test::readFile(first.mboxPath), recordOf(std::string(kMessage) + "d\r\n"));
    EXPECT_FALSE(test::fileExists(JournalPathFor(first.mboxPath)));
}

ConverterOptions commandLineOptions()
{
    ConverterOptions options;
    options.skipExisting = true;
    options.keepLock = std::chrono::milliseconds(60000);
    return options;
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovedDuringARun,
                         testing::Values(RemovedCase{"destination", false, {}},
                                         RemovedCase{"destinationWithTheCommandLinesOptions", false,
                                                     commandLineOptions()},
                                         RemovedCase{"mirrorOfTheSourceFolder", true, {}}),
                         [](const testing::TestParamInfo<RemovedCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quorvex
