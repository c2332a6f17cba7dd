/*
 * Tests the file layer through behaviour common to every platform, building paths with the native
 * separator. It covers whole and limited reads, reading into one reused FileContents buffer,
 * appending with the lock held together with read-back and truncation, the shared lock of readable
 * files against a writer, making folder paths, listing folders, and names that are non-ASCII or
 * longer than 260 characters. join builds paths from levels, and contentsOf reads a file back
 * through ReadFileContents with a 1 MiB cap. failureOf expects a SystemError of a given kind and
 * returns its text. One test runs a separate lock-probe program and reads its answer from a file.
 */
#include "platform/filesystem.h"
#include "platform/folders.h"
#include "convert/pathhelpers.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

namespace quorvex::platform {
namespace {

using namespace std::chrono_literals;

// The separator of the platform the tests run on, so the same paths work on every platform.
constexpr char kSeparator = separatorOf(kNativePathStyle);

// Puts the separator only between levels, and only once the path is non-empty. For example,
// join({"d", "x", ""}) gives "d/x/" with a trailing separator, while an empty first level adds
// nothing.
std::string join(std::initializer_list<std::string_view> levels)
{
    std::string path;
    for (const std::string_view level : levels) {
        if (!path.empty())
            path += kSeparator;
        path += level;
    }
    return path;
}

std::string contentsOf(const std::string &path)
{
    // Files longer than 1 << 20 bytes (1 MiB) would come back cut, which is enough for the small
    // files these tests write.
    return std::string(ReadFileContents(path, 1 << 20).bytes());
}

// Expects body to throw SystemError of the given kind; returns its text.
template <typename Body>
std::string failureOf(SystemError::Kind kind, Body body)
{
    // A wrong kind adds a failure but still returns the text. No throw at all adds a failure and
    // returns an empty string.
    try {
        body();
    } catch (const SystemError &error) {
        EXPECT_EQ(error.kind(), kind) << error.what();
        return error.what();
    }
    ADD_FAILURE() << "no SystemError";
    return {};
}

TEST(ReadFileContents, readsTheBytesAndTheModificationTime)
{
    test::TempDir dir;
    // The explicit length keeps every byte after the embedded NUL, so a read that stopped at NUL
    // would fail the comparison.
    const std::string bytes("From: a@b\r\n\r\nbody\0with a NUL\r\n", 31);
    test::writeFile(dir / "a.eml", bytes);
    const FileContents contents = ReadFileContents(dir / "a.eml", 1 << 20);
    EXPECT_EQ(contents.bytes(), bytes);
    const std::int64_t now = std::time(nullptr);
    // Allows 600 seconds between the file's time and the clock, so the check proves a real time
    // was read, not exact clock agreement.
    EXPECT_LE(std::abs(contents.modificationTime - now), 600) << contents.modificationTime << " against " << now;

    // At most limit bytes.
    EXPECT_EQ(ReadFileContents(dir / "a.eml", 4).bytes(), "From");
    test::writeFile(dir / "empty.eml", "");
    // An empty file is read as size 0, not as an error.
    EXPECT_EQ(ReadFileContents(dir / "empty.eml", 1 << 20).size, 0u);
}

// One FileContents read into again and again, as a run does: each read gives exactly
// that file's bytes (never a longer earlier file's tail), within the limit even when
// the kept buffer is larger, and a failed read leaves no bytes.
TEST(ReadFileContents, intoOneBufferAgainAndAgain_givesEachFileItsOwnBytes)
{
    test::TempDir dir;
    struct Step {
        std::string bytes; // written to the file read at this step
        std::size_t limit;
        std::string expected;
    };
    // 70000 bytes is larger than any earlier step, so this step must grow the kept buffer.
    const std::string large(70000, 'L');
    const Step steps[] = {
        {"short", 1 << 20, "short"},
        {large, 1 << 20, large},          // grows the buffer
        {"tiny", 1 << 20, "tiny"},        // in the large buffer
        {large, 10, large.substr(0, 10)}, // the limit, not the buffer's size
        {"", 1 << 20, ""},
        {std::string(5, '\0') + "x", 1 << 20, std::string(5, '\0') + "x"},
    };
    // One FileContents reused for every step, as a run reuses it between files.
    FileContents contents;
    int index = 0;
    for (const Step &step : steps) {
        const std::string path = dir / ("m" + std::to_string(index++) + ".eml");
        test::writeFile(path, step.bytes);
        ReadFileContentsInto(path, step.limit, contents);
        // index has already been incremented, so the step printed is counted from 1.
        EXPECT_EQ(contents.bytes(), step.expected) << "step " << index;
        EXPECT_GE(contents.capacity, contents.size);
    }
    // The capacity after the last step, compared again once a read has failed.
    const std::size_t kept = contents.capacity;
    // A failed read leaves size 0, so no bytes from the previous file can be taken as this file's
    // bytes.
    failureOf(SystemError::Kind::NotFound, [&] { ReadFileContentsInto(dir / "missing.eml", 100, contents); });
    EXPECT_EQ(contents.size, 0u);
    EXPECT_EQ(contents.capacity, kept) << "the buffer is kept for the next file";
    test::writeFile(dir / "after.eml", "after");
    ReadFileContentsInto(dir / "after.eml", 100, contents);
    EXPECT_EQ(contents.bytes(), "after");
}

TEST(ReadFileContents, refusesWhatIsNoRegularFileAndNamesTheReason)
{
    test::TempDir dir;
    EXPECT_EQ(failureOf(SystemError::Kind::NotFound, [&] { ReadFileContents(dir / "missing.eml", 100); }),
              "No such file or directory");
    // A missing parent folder is NotFound too, the same as a missing file.
    failureOf(SystemError::Kind::NotFound, [&] { ReadFileContents(join({dir.path(), "no", "a.eml"}), 100); });
    // The temporary folder itself is refused as NotRegularFile instead of being read.
    failureOf(SystemError::Kind::NotRegularFile, [&] { ReadFileContents(dir.path(), 100); });
}

TEST(AppendFile, appendsUnderTheLockReadsBackAndRollsBack)
{
    test::TempDir dir;
    const std::string path = dir / "Inbox.mbox";
    const std::string first = "From a Mon Jan 05 09:03:07 2009\r\nbody\r\n\r\n";
    const std::string second = "From b Tue Jan 06 10:00:00 2009\r\nsecond\r\n\r\n";
    {
        const auto mbox = OpenAppendFile(path); // made when missing
        mbox->Lock(1s);
        EXPECT_EQ(mbox->Size(), 0u);
        // Four pieces, one of them empty. Concatenated, they equal first exactly, so the empty
        // piece must add nothing.
        mbox->Append({"From a ", "Mon Jan 05 09:03:07 2009\r\n", "", "body\r\n\r\n"});
        EXPECT_EQ(mbox->Size(), first.size());

        char head[4] = {};
        EXPECT_EQ(mbox->ReadAt(0, head, sizeof head), 4u);
        EXPECT_EQ(std::string(head, 4), "From");
        char tail[16] = {};
        // Asking for 16 bytes six bytes before the end gives back only those 6.
        EXPECT_EQ(mbox->ReadAt(first.size() - 6, tail, sizeof tail), 6u); // fewer at the end
        EXPECT_EQ(std::string(tail, 6), "dy\r\n\r\n");
        // Reading beyond the end gives 0 bytes, not an error.
        EXPECT_EQ(mbox->ReadAt(first.size() + 100, tail, sizeof tail), 0u);

        // After reading at the start, the next record still goes to the end.
        mbox->Append({second});
        EXPECT_EQ(mbox->Size(), first.size() + second.size());

        // The roll-back after a failed append: back to the former length.
        mbox->Append({"From c half a rec"});
        mbox->Truncate(first.size() + second.size());
        EXPECT_EQ(mbox->Size(), first.size() + second.size());
        mbox->Append({"From d\r\n\r\n"});
        mbox->Flush();
        mbox->Unlock();
    }
    // The mbox was closed at the end of the block, so this reads what reached the file.
    EXPECT_EQ(contentsOf(path), first + second + "From d\r\n\r\n");

    // Opening again appends to what is there.
    const auto again = OpenAppendFile(path);
    again->Lock(1s);
    again->Append({"x"});
    again->Unlock();
    EXPECT_EQ(contentsOf(path), first + second + "From d\r\n\r\nx");
}

TEST(AppendFile, aLargeRecordOfManyPiecesArrivesWhole)
{
    test::TempDir dir;
    const std::string path = dir / "big.mbox";
    std::string line(1000, 'a');
    line += "\r\n";
    // 6000 lines of 1002 bytes each, 6,012,000 bytes in all.
    std::vector<std::string_view> pieces(6000, line); // about 6 MB: more than one write's buffer
    // 5 << 20 is 5,242,880 bytes, so the whole record is 11,254,880 bytes.
    const std::string big(5 << 20, 'b');
    pieces.insert(pieces.begin() + 10, big); // one piece larger than the buffer
    std::string expected;
    for (const std::string_view piece : pieces)
        expected += piece;
    {
        const auto mbox = OpenAppendFile(path);
        mbox->Lock(1s);
        mbox->Append(pieces);
        mbox->Flush();
    }
    // The 64 MiB limit exceeds the record's size, so any loss shows as a mismatch and not as a cut
    // read.
    EXPECT_EQ(ReadFileContents(path, 64 << 20).bytes(), expected);
}

TEST(AppendFile, aSecondLockerWaitsAndGivesUpAfterItsTime)
{
    test::TempDir dir;
    const std::string path = dir / "Inbox.mbox";
    const auto first = OpenAppendFile(path);
    const auto second = OpenAppendFile(path);
    first->Lock(1s);
    const auto started = std::chrono::steady_clock::now();
    // The timeout message must not be empty.
    EXPECT_EQ(failureOf(SystemError::Kind::LockTimeout, [&] { second->Lock(200ms); }).empty(), false);
    // The 200 ms wait must have really passed, with 50 ms of slack for the timer, so giving up at
    // once would fail.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
    first->Unlock();
    second->Lock(1s); // free now
    second->Append({"x"});
    second->Unlock();
    EXPECT_EQ(contentsOf(path), "x");
}

// Another process (quorvex-lockprobe) tries the lock for 300 ms while this one holds
// it, and again after it was released.
TEST(AppendFile, theLockKeepsOutAnotherProcess)
{
    test::TempDir dir;
    const std::string path = dir / "Inbox.mbox";
    const auto probe = [&](const char *resultName) {
        const std::string command = std::string(".") + kSeparator + QUORVEX_LOCK_PROBE + " \"" + path + "\" \""
            + (dir / resultName) + "\"";
        // std::system returns -1 only when it cannot run the command at all. The probe's answer is
        // checked through its result file.
        EXPECT_NE(std::system(command.c_str()), -1);
        return contentsOf(dir / resultName);
    };
    const auto mbox = OpenAppendFile(path);
    mbox->Lock(1s);
    mbox->Append({"mine\n"});
    // While this process holds the lock, the probe reports "timeout".
    EXPECT_EQ(probe("held.txt"), "timeout");
    mbox->Unlock();
    // After Unlock, the probe reports "locked" and appends "probe\n" after "mine\n", as the next
    // check reads back.
    EXPECT_EQ(probe("free.txt"), "locked");
    EXPECT_EQ(contentsOf(path), "mine\nprobe\n");
}

TEST(AppendFile, refusesAFolder)
{
    test::TempDir dir;
    // MakeFolderPath returns no value on success, so a folder now stands at the mbox path.
    ASSERT_FALSE(MakeFolderPath(dir / "Inbox.mbox").has_value());
    failureOf(SystemError::Kind::NotRegularFile, [&] { OpenAppendFile(dir / "Inbox.mbox"); });
    failureOf(SystemError::Kind::NotFound, [&] { OpenAppendFile(join({dir.path(), "missing", "a.mbox"})); });
}

// Readers share the lock with each other and exclude a writer, and a writer excludes
// them: a reader never reads a record that is being written.
TEST(ReadableFile, readersShareTheLock_aWriterWaitsForThemAndTheyForIt)
{
    test::TempDir dir;
    const std::string path = dir / "Inbox.mbox";
    const auto writer = OpenAppendFile(path);
    writer->Lock(1s);
    writer->Append({"From a\n"});
    const auto reader = OpenReadableFile(path);
    const auto otherReader = OpenReadableFile(path);
    // TryLock reports false instead of waiting or throwing while the writer holds the lock.
    EXPECT_FALSE(reader->TryLock());
    writer->Unlock();
    EXPECT_TRUE(reader->TryLock());
    EXPECT_TRUE(otherReader->TryLock());
    // Two readers hold the shared lock, so the writer's TryLock fails.
    EXPECT_FALSE(writer->TryLock());
    char bytes[16] = {};
    // Reading 16 bytes at offset 2 of the 7-byte "From a\n" gives back the 5 that exist.
    EXPECT_EQ(reader->ReadAt(2, bytes, sizeof bytes), 5u);
    EXPECT_EQ(std::string(bytes, 5), "om a\n");
    EXPECT_EQ(reader->Size(), 7u);
    // Both handles name the same file, so their Identity values match.
    EXPECT_EQ(reader->Identity(), writer->Identity());
    reader->Unlock();
    // One reader still holds the lock, so the writer stays out until the last reader lets go.
    EXPECT_FALSE(writer->TryLock());
    otherReader->Unlock();
    EXPECT_TRUE(writer->TryLock());
    writer->Unlock();
}

TEST(ReadableFile, opensOnlyARegularFileThatIsThere_makingNothing)
{
    test::TempDir dir;
    failureOf(SystemError::Kind::NotFound, [&] { OpenReadableFile(dir / "Inbox.mbox"); });
    failureOf(SystemError::Kind::NotFound, [&] { OpenReadableFile(join({dir.path(), "missing", "a.mbox"})); });
    // Failed opens make neither the file nor the missing parent folder.
    EXPECT_FALSE(test::fileExists(dir / "Inbox.mbox"));
    EXPECT_FALSE(test::fileExists(dir / "missing"));
    ASSERT_FALSE(MakeFolderPath(dir / "Folder.mbox").has_value());
    failureOf(SystemError::Kind::NotRegularFile, [&] { OpenReadableFile(dir / "Folder.mbox"); });
}

TEST(MakeFolderPath, makesEveryMissingLevelOrGivesTheReason)
{
    test::TempDir dir;
    const std::string deep = join({dir.path(), "a", "b", "c"});
    EXPECT_FALSE(MakeFolderPath(deep).has_value());
    EXPECT_EQ(LookAtPath(deep).kind, PathLook::Kind::Folder);
    // With a final separator, and again when everything is there.
    EXPECT_FALSE(MakeFolderPath(join({dir.path(), "x", "y", ""})).has_value());
    EXPECT_EQ(LookAtPath(join({dir.path(), "x", "y"})).kind, PathLook::Kind::Folder);
    test::writeFile(join({deep, "keep.txt"}), "kept");
    // Calling again on an existing path succeeds and leaves what is inside untouched.
    EXPECT_FALSE(MakeFolderPath(deep).has_value());
    EXPECT_EQ(test::readFile(join({deep, "keep.txt"})), "kept");

    // A file where a level should be.
    test::writeFile(dir / "file", "not a folder");
    const std::optional<SystemError> below = MakeFolderPath(join({dir.path(), "file", "sub"}));
    ASSERT_TRUE(below.has_value());
    // A file where a folder level should be gives an error with a non-empty reason.
    EXPECT_NE(std::string(below->what()), "");
    const std::optional<SystemError> itself = MakeFolderPath(dir / "file");
    ASSERT_TRUE(itself.has_value());
    // The failed call left the file in the way as it was.
    EXPECT_EQ(test::readFile(dir / "file"), "not a folder");

    // An empty path is an error, not a success that makes nothing.
    EXPECT_TRUE(MakeFolderPath("").has_value());
}

TEST(Paths, nonAsciiNamesAreKeptByteForByte)
{
    test::TempDir dir;
    // Latin, Greek, CJK, an emoji outside the basic plane, and a space.
    const std::string folderName = "Caf\xC3\xA9 \xCE\xB1\xCE\xB2 \xE6\x97\xA5\xE6\x9C\xAC";
    const std::string fileName = "\xF0\x9F\x98\x80 na\xC3\xAFve.eml";
    const std::string folder = join({dir.path(), folderName});
    ASSERT_FALSE(MakeFolderPath(folder).has_value());
    {
        const auto file = OpenAppendFile(join({folder, fileName}));
        file->Lock(1s);
        file->Append({"Subject: \xC3\xA9\r\n"});
    }
    EXPECT_EQ(contentsOf(join({folder, fileName})), "Subject: \xC3\xA9\r\n");

    // ListFolder is given the folder with a trailing separator.
    const FolderEntries top = ListFolder(dir.path() + kSeparator);
    ASSERT_EQ(top.folders.size(), 1u);
    EXPECT_EQ(top.folders[0].name, folderName);
    // The id from the listing matches LookAtPath's id for the same folder, so both describe the
    // folder the same way.
    EXPECT_EQ(top.folders[0].id, LookAtPath(folder).id);
    const FolderEntries inside = ListFolder(folder + kSeparator);
    EXPECT_EQ(inside.files, std::vector<std::string>{fileName});

    // Bytes that are not UTF-8 cannot name anything; they are refused, not guessed at.
    if (kNativePathStyle == PathStyle::Windows)
        failureOf(SystemError::Kind::Other, [&] { OpenAppendFile(dir / "caf\xE9.mbox"); });
}

TEST(Paths, pathsLongerThan260CharactersWork)
{
    test::TempDir dir;
    const std::string level(60, 'L');
    // Five 60-character levels with their separators add 305 characters on top of the temporary
    // folder's path.
    const std::string deep = join({dir.path(), level, level, level, level, level});
    ASSERT_GT(deep.size(), 300u);
    ASSERT_FALSE(MakeFolderPath(deep).has_value());
    const std::string mboxPath = join({deep, "Inbox.mbox"});
    {
        const auto mbox = OpenAppendFile(mboxPath);
        mbox->Lock(1s);
        mbox->Append({"From a\r\n\r\n"});
    }
    EXPECT_EQ(contentsOf(mboxPath), "From a\r\n\r\n");
    const FolderEntries entries = ListFolder(deep + kSeparator);
    EXPECT_EQ(entries.files, std::vector<std::string>{"Inbox.mbox"});
    EXPECT_EQ(LookAtPath(deep).kind, PathLook::Kind::Folder);
    // One level above deep, with a trailing separator, lists exactly one folder, whose id is
    // deep's.
    const FolderEntries above = ListFolder(join({dir.path(), level, level, level, level, ""}));
    ASSERT_EQ(above.folders.size(), 1u);
    EXPECT_EQ(above.folders[0].id, LookAtPath(deep).id);
}

} // namespace
} // namespace quorvex::platform
