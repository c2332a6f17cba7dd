/*
 * Tests the POSIX side of the platform file layer. It covers OpenAppendFile refusing whatever is
 * planted at an mbox path, appending, reading back, truncating and locking, the ReadFileContents
 * limit and its too-large error, MakeFolderPath and LookAtPath with the system's reasons,
 * ResolvePath, and the stop-request signal handlers. errorOf turns a thrown SystemError into a
 * value, so checks can compare its kind and its text. Work that changes process-wide state runs in
 * a child process and reports back through an exit code. These states are resource limits, the
 * current folder, signal dispositions and the user. In that code, 0 means every check passed, and
 * each other number marks the first check that failed.
 */
#include "platform/filesystem.h"
#include "platform/folders.h"
#include "testsupport/sanitizers.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvex::platform {
namespace {

using Kind = SystemError::Kind;

// Runs body and gives back the error it threw, or nothing.
template <typename Body>
std::optional<SystemError> errorOf(Body body)
{
    // Only SystemError is caught. Any other exception leaves errorOf and fails the test through
    // gtest, so a wrong exception type never passes as "no error".
    try {
        body();
    } catch (const SystemError &error) {
        return error;
    }
    return std::nullopt;
}

// One row of the planted-object table. name becomes the test's name through the naming lambda of
// INSTANTIATE_TEST_SUITE_P, and kind and reason are the exact error expected from OpenAppendFile.
struct PlantedCase {
    const char *name;
    Kind kind;
    const char *reason;
    // Puts something at the mbox path dir/Inbox.mbox and gives back the path to open.
    std::string (*plant)(const test::TempDir &dir);
};

// An empty fixture whose only purpose is to let TEST_P draw its PlantedCase from GetParam.
class PlantedAtMboxPath : public testing::TestWithParam<PlantedCase> {};

// Each is refused at once: never followed, never waited on, nothing written.
TEST_P(PlantedAtMboxPath, isRefusedWithoutBlockingOrFollowing)
{
    test::TempDir dir;
    // An empty file for the link cases to point at. The last check reads it back and expects it to
    // still be empty.
    test::writeFile(dir / "target", "");
    const std::string path = GetParam().plant(dir);
    // The opened file is thrown away, because only the error matters. If OpenAppendFile blocked on
    // the reader-less FIFO, the test would hang instead of failing.
    const std::optional<SystemError> error = errorOf([&] { OpenAppendFile(path); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), GetParam().kind);
    // The reason is compared as the exact what() text, so kind and wording are checked separately.
    // The folder case has kind NotRegularFile but the text "Is a directory".
    EXPECT_STREQ(error->what(), GetParam().reason);
    EXPECT_EQ(test::readFile(dir / "target"), "") << "a link's target is never written";
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedAtMboxPath,
                         testing::Values(PlantedCase{"symbolicLink", Kind::IsLink, "Is a symbolic link",
                                                     [](const test::TempDir &dir) {
                                                         // The target exists here, so this case shows a link
                                                         // is refused even when following it would reach a
                                                         // regular file.
                                                         symlink((dir / "target").c_str(),
                                                                 (dir / "Inbox.mbox").c_str());
                                                         return dir / "Inbox.mbox";
                                                     }},
                                         PlantedCase{"danglingLink", Kind::IsLink, "Is a symbolic link",
                                                     [](const test::TempDir &dir) {
                                                         // "nowhere" is never created, so the link dangles.
                                                         // It is still IsLink, which means the link itself is
                                                         // judged, not what it leads to.
                                                         symlink((dir / "nowhere").c_str(),
                                                                 (dir / "Inbox.mbox").c_str());
                                                         return dir / "Inbox.mbox";
                                                     }},
                                         PlantedCase{"fifoWithoutReader", Kind::NotRegularFile, "Not a regular file",
                                                     [](const test::TempDir &dir) {
                                                         // No process ever opens the FIFO for reading, so an
                                                         // open for writing that waited for a reader would
                                                         // never return.
                                                         mkfifo((dir / "Inbox.mbox").c_str(), 0600);
                                                         return dir / "Inbox.mbox";
                                                     }},
                                         PlantedCase{"folder", Kind::NotRegularFile, "Is a directory",
                                                     [](const test::TempDir &dir) {
                                                         // A folder at the mbox path: same kind as a FIFO or
                                                         // device, but the system's own "Is a directory"
                                                         // reason.
                                                         mkdir((dir / "Inbox.mbox").c_str(), 0700);
                                                         return dir / "Inbox.mbox";
                                                     }},
                                         PlantedCase{"device", Kind::NotRegularFile, "Not a regular file",
                                                     [](const test::TempDir &) { return std::string("/dev/null"); }}),
                         [](const testing::TestParamInfo<PlantedCase> &info) { return std::string(info.param.name); });

TEST(AppendFile, appendsPiecesInOrder_readsBack_andTruncates)
{
    test::TempDir dir;
    const std::string path = dir / "a.mbox";
    test::writeFile(path, "old|");
    auto file = OpenAppendFile(path);
    // The lock is taken before Append and released before the file is closed, in the order the
    // append file is used.
    file->Lock(std::chrono::milliseconds(100));
    std::vector<std::string_view> pieces;
    std::string many;
    for (int i = 0; i < 3000; ++i) // more pieces than one writev takes
        many += static_cast<char>('a' + i % 26);
    // Each piece is a one-byte view into many. The views own nothing, so many must stay alive
    // until Append returns.
    for (std::size_t i = 0; i < many.size(); ++i)
        pieces.emplace_back(many.data() + i, 1);
    file->Append(pieces);
    file->Flush();
    // The 4 bytes of "old|" written beforehand stay in front, because appends go after existing
    // content: 4 + 3000 = 3004.
    EXPECT_EQ(file->Size(), 4 + many.size());
    char head[4];
    EXPECT_EQ(file->ReadAt(0, head, 4), 4u);
    EXPECT_EQ(std::string_view(head, 4), "old|");
    char tail[10];
    // Asking for 10 bytes two bytes before the end gives back only the 2 that exist, not an error.
    EXPECT_EQ(file->ReadAt(file->Size() - 2, tail, 10), 2u);
    // Truncate(4) cuts back to the original "old|", which is what a roll-back after a failed
    // append relies on.
    file->Truncate(4);
    file->Unlock();
    // Closing the file before reading the path from outside, so the check sees what reached the
    // file.
    file.reset();
    EXPECT_EQ(test::readFile(path), "old|");
}

// OpenAppendFile creates the missing file itself. The second call shows it does not create a
// missing parent folder: the parent is reported NotFound.
TEST(AppendFile, missingFileIsCreated_butNotItsFolder)
{
    test::TempDir dir;
    OpenAppendFile(dir / "new.mbox");
    EXPECT_TRUE(test::fileExists(dir / "new.mbox"));
    const std::optional<SystemError> error = errorOf([&] { OpenAppendFile(dir / "none/new.mbox"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::NotFound);
}

// A record lock of the kind mail delivery agents take (fcntl), held by another
// process, and the lock of another open of the file in this process: both keep the
// lock from being had, until they are let go.
TEST(AppendFile, lockHeldElsewhere_timesOut_thenIsHadOnceReleased)
{
    test::TempDir dir;
    const std::string path = dir / "a.mbox";
    test::writeFile(path, "");

    auto holder = OpenAppendFile(path);
    holder->Lock(std::chrono::milliseconds(100));
    // A second open of the same path in this same process. Classic fcntl record locks never make
    // two descriptors of one process exclude each other, so this check needs the lock to exclude
    // per open file.
    auto file = OpenAppendFile(path);
    std::optional<SystemError> error = errorOf([&] { file->Lock(std::chrono::milliseconds(100)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::LockTimeout);
    holder->Unlock();
    EXPECT_FALSE(errorOf([&] { file->Lock(std::chrono::milliseconds(100)); }));
    file->Unlock();

    // ready carries the child's 'y' or 'n' once it has tried the lock. release keeps the child,
    // and so its lock, alive until the parent writes to it.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        // Zero l_start and l_len, from the value-initialisation, cover the whole file from its
        // start.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_SETLK does not wait. If it fails, the child reports 'n' at once instead of hanging the
        // test.
        char byte = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        // _exit leaves the child without running the parent's exit handlers or gtest's teardown a
        // second time.
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child has tried the lock, so the timeout check below runs only while the
    // child holds it.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    error = errorOf([&] { file->Lock(std::chrono::milliseconds(150)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::LockTimeout);
    // Letting the child end. Its fcntl lock goes when the process exits, and waitpid makes sure
    // that has happened before the next Lock.
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    // A generous 1000 ms, so a slow system cannot turn a free lock into a false timeout.
    EXPECT_FALSE(errorOf([&] { file->Lock(std::chrono::milliseconds(1000)); }));
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

TEST(ReadFileContents, readsBytesAndTime_refusesWhatIsNoRegularFile)
{
    test::TempDir dir;
    // The explicit length of 3 keeps the embedded NUL and the byte after it, so a read that
    // stopped at NUL would fail the comparison.
    test::writeFile(dir / "a.eml", std::string("x\0y", 3));
    const FileContents contents = ReadFileContents(dir / "a.eml", 100);
    EXPECT_EQ(contents.bytes(), std::string_view("x\0y", 3));
    EXPECT_GT(contents.modificationTime, 0);
    EXPECT_EQ(ReadFileContents(dir / "a.eml", 2).bytes(), std::string_view("x\0", 2)) << "at most limit bytes";

    // A FIFO with no writer: opening it for reading could wait forever, so it must be refused as
    // NotRegularFile without being read.
    ASSERT_EQ(mkfifo((dir / "pipe.eml").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder.eml").c_str(), 0700), 0);
    for (const char *name : {"pipe.eml", "folder.eml"}) {
        const std::optional<SystemError> error = errorOf([&] { ReadFileContents(dir / name, 100); });
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->kind(), Kind::NotRegularFile) << name;
    }
}

TEST(ReadFileContents, fileTooLargeForMemory_isTooLargeWithItsSize)
{
#ifdef QUORVEX_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    test::TempDir dir;
    const std::string path = dir / "huge.eml";
    test::writeFile(path, "");
    // 1 << 32 is 4294967296, the exact number the expected message names.
    ASSERT_EQ(truncate(path.c_str(), 1LL << 32), 0); // sparse: takes no disk space
    const int result = test::runInChildProcess([&] {
        // Caps the child's address space at 512 MiB (512 << 20 bytes), so a 4 GiB buffer cannot be
        // had and ReadFileContents must report TooLarge instead.
        const rlimit limit{512L << 20, 512L << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 10;
        // A SIZE_MAX limit means no limit cuts the read, so the file's own size decides the
        // outcome.
        const std::optional<SystemError> error = errorOf([&] { ReadFileContents(path, SIZE_MAX); });
        if (!error || error->kind() != Kind::TooLarge)
            return 11;
        return std::string(error->what()) == "Too large for memory (4294967296 bytes)" ? 0 : 12;
    });
    EXPECT_EQ(result, 0);
}

// One MakeFolderPath case. reason is the exact expected what(). unprivileged runs the attempt
// through runAsUnprivileged for the cases that depend on the permission bits of "locked".
struct FolderCase {
    const char *name;
    const char *folder; // below the temporary folder
    const char *reason; // empty: made
    bool unprivileged;
};

class MakeFolderPathTest : public testing::TestWithParam<FolderCase> {};

TEST_P(MakeFolderPathTest, makesEveryLevel_orGivesTheSystemsReason)
{
    test::TempDir dir;
    test::writeFile(dir / "file", "x");
    // "locked" is 0555, so nothing new can be made inside it by a process those bits apply to.
    ASSERT_EQ(mkdir((dir / "locked").c_str(), 0555), 0);
    ASSERT_EQ(mkdir((dir / "locked/open").c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, and chmod sets 0777 on "open" exactly.
    ASSERT_EQ(chmod((dir / "locked/open").c_str(), 0777), 0);
    // mkdir says "File exists" at a link that leads nowhere a look can reach.
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    const FolderCase &c = GetParam();
    const std::string folder = dir / c.folder;
    // MakeFolderPath returns its error instead of throwing. An empty string stands for success,
    // matching the empty reason of the cases that are made.
    const auto attempt = [&]() -> std::string {
        const std::optional<SystemError> error = MakeFolderPath(folder);
        return error ? error->what() : "";
    };
    if (!c.unprivileged) {
        EXPECT_EQ(attempt(), c.reason);
    } else {
        const int result = test::runAsUnprivileged([&] { return attempt() == c.reason ? 0 : 1; });
        EXPECT_EQ(result, 0);
    }
    // For every case expected to succeed, a folder must really be there afterwards, not just no
    // error.
    if (*c.reason == '\0') {
        struct stat info {};
        EXPECT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
    }
}

// existingAboveUnwritable passes only if levels that already exist are left alone: making "locked"
// or "open" again is not attempted, and only "new" is made inside the writable "open".
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeFolderPathTest,
    testing::Values(FolderCase{"newLevels", "a/b/c/", "", false}, FolderCase{"withoutFinalSeparator", "a/b", "", false},
                    FolderCase{"doubledSeparators", "a//b///", "", false},
                    FolderCase{"existingAboveUnwritable", "locked/open/new/", "", true},
                    FolderCase{"unwritableParent", "locked/new/", "Permission denied", true},
                    FolderCase{"fileInTheWay", "file/sub/", "Not a directory", false},
                    FolderCase{"fileAtTheLastLevel", "file", "Not a directory", false},
                    FolderCase{"existsButCannotBeLookedAt", "loop/sub/", "Too many levels of symbolic links", false}),
    [](const testing::TestParamInfo<FolderCase> &info) { return std::string(info.param.name); });

// What a source path is: a folder, something else, nothing; and a path that cannot be
// looked at is an error with the system's reason, never taken for one of those.
TEST(LookAtPath, tellsFolderFileAndNothing_andFailsWhereItCannotLook)
{
    test::TempDir dir;
    test::writeFile(dir / "folder/file.eml", "x");
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    ASSERT_EQ(symlink("folder", (dir / "link").c_str()), 0);
    using K = PathLook::Kind;
    EXPECT_EQ(LookAtPath(dir / "folder").kind, K::Folder);
    // LookAtPath follows a link. Unlike OpenAppendFile, it reports the folder the link leads to,
    // with the same id.
    EXPECT_EQ(LookAtPath(dir / "link").id, LookAtPath(dir / "folder").id);
    EXPECT_EQ(LookAtPath(dir / "folder/file.eml").kind, K::NotFolder);
    EXPECT_EQ(LookAtPath(dir / "missing").kind, K::Missing);
    // A path below a regular file is Missing, not an error. Only a look that fails otherwise, as
    // through "loop", throws.
    EXPECT_EQ(LookAtPath(dir / "folder/file.eml/below").kind, K::Missing);
    const std::optional<SystemError> error = errorOf([&] { LookAtPath(dir / "loop"); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Too many levels of symbolic links");
}

TEST(ResolvePath, resolvesLinksAndDotDotAsTheSystemDoes_andKeepsAMissingRest)
{
    test::TempDir dir;
    // Expectations are built on the resolved temporary folder, so any link in that folder's own
    // path is already followed on both sides.
    const std::string root = ResolvePath(dir.path());
    ASSERT_EQ(mkdir((dir / "a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "elsewhere/deep").c_str(), 0700), 0);
    ASSERT_EQ(symlink((dir / "elsewhere/deep").c_str(), (dir / "a/link").c_str()), 0);
    test::writeFile(dir / "elsewhere/b.eml", "x");

    // a/link/.. is elsewhere, not a: the file the system opens.
    EXPECT_EQ(ResolvePath(dir / "a/link/../b.eml"), root + "/elsewhere/b.eml");
    // "." is dropped and "missing/.." cancels even though "missing" does not exist. The missing
    // rest "new/x.mbox" is kept as given.
    EXPECT_EQ(ResolvePath(dir / "a/./missing/../new/x.mbox"), root + "/a/new/x.mbox");
    // The trailing separator is dropped and the link is replaced by its target folder.
    EXPECT_EQ(ResolvePath(dir / "a/link/"), root + "/elsewhere/deep");
    // The root stays "/" with nothing trimmed from it.
    EXPECT_EQ(ResolvePath("/"), "/");
}

TEST(ResolvePath, relativePathInADeletedCurrentFolder_isAnError)
{
    test::TempDir dir;
    ASSERT_EQ(mkdir((dir / "gone").c_str(), 0700), 0);
    const int result = test::runInChildProcess([&] {
        // The child's current folder is removed while in use, so there is no current folder to
        // resolve a relative path against. 10 means the setup itself failed.
        if (chdir((dir / "gone").c_str()) != 0 || rmdir((dir / "gone").c_str()) != 0)
            return 10;
        const std::optional<SystemError> error = errorOf([] { ResolvePath("out"); });
        if (!error)
            return 11;
        if (ResolvePath(dir / "x") != ResolvePath(dir.path()) + "/x")
            return 12; // absolute paths need no current folder
        // The error text must mention the current folder, so a user can tell why a relative path
        // failed.
        return std::string(error->what()).find("current folder") != std::string::npos ? 0 : 13;
    });
    EXPECT_EQ(result, 0);
}

TEST(StopRequests, areRecordedNotFatal_ignoredSignalsStayIgnored_fileSizeSignalIgnored)
{
    const int result = test::runInChildProcess([] {
        // SIGHUP is ignored before the handlers are installed, and installing them must keep it
        // that way, so the raise below records nothing.
        std::signal(SIGHUP, SIG_IGN); // as nohup leaves it
        InstallStopRequestHandlers();
        InstallStopRequestHandlers(); // more than once is fine
        if (StopRequested() || StopRequestSignal() != 0)
            return 10;
        raise(SIGHUP);
        // SIGXFSZ's default action ends the process. This line checks that it is neither fatal nor
        // counted as a stop request.
        raise(SIGXFSZ);
        if (StopRequested())
            return 11;
        // SIGTERM is recorded, and StopRequestSignal reports which signal asked.
        raise(SIGTERM);
        if (!StopRequested() || StopRequestSignal() != SIGTERM)
            return 12;
        raise(SIGINT); // the first request's signal is the one that counts
        return StopRequested() && StopRequestSignal() == SIGTERM ? 0 : 13;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
} // namespace quorvex::platform
