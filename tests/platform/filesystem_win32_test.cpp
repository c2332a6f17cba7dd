// What only Windows has: devices, names that Win32 path parsing would change, the
// \\?\ form given by the caller, and drive roots. (Ctrl+C through the console is in
// consolestop_win32_test.cpp.)
#include "platform/filesystem.h"
#include "platform/folders.h"
#include "testsupport/tempdir.h"
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <windows.h>

namespace quorvex::platform {
namespace {

template <typename Body>
SystemError::Kind kindOfFailure(Body body)
{
    try {
        body();
    } catch (const SystemError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "no SystemError";
    return SystemError::Kind::Other;
}

// A device is reached only by its device form: refused there, never opened as a file.
TEST(Win32Paths, devicesAreRefusedNotOpened)
{
    EXPECT_EQ(kindOfFailure([&] { ReadFileContents("\\\\.\\NUL", 100); }), SystemError::Kind::NotRegularFile);
    EXPECT_EQ(kindOfFailure([&] { OpenAppendFile("\\\\.\\NUL"); }), SystemError::Kind::NotRegularFile);
}

// Names that Win32 path parsing would change (a trailing space or dot dropped, a
// device name taken for the device) are files and folders like any other, as
// another system or a network share makes them: each is read, listed, made, appended
// to, resolved and removed as itself.
TEST(Win32Paths, namesThatWin32ParsingChanges_areEachTheirOwnFile)
{
    test::TempDir dir;
    const std::vector<std::string> names{"AUX.EML",  "COM1.eml", "CON",     "LPT1.eml", "NUL",    "PRN.eml",
                                         "aux.EML.", "con.eml",  "nul.eml", "x.eml",    "x.eml ", "x.eml. "};
    for (std::size_t i = 0; i < names.size(); ++i)
        test::writeFile(dir / names[i], "message " + std::to_string(i));

    std::vector<std::string> listed = ListFolder(dir.path() + "\\").files;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(ReadFileContents(dir / names[i], 100).bytes(), "message " + std::to_string(i)) << names[i];
        EXPECT_EQ(ReadSmallFile(dir / names[i], 100), "message " + std::to_string(i)) << names[i];
    }

    // The mirror of a folder "Mail." holding "Box ", with the mbox named after it.
    ASSERT_FALSE(MakeFolderPath(dir / "Out\\Mail.\\Box \\").has_value());
    EXPECT_EQ(ListFolder(dir / "Out\\").folders.at(0).name, "Mail.");
    EXPECT_EQ(ListFolder(dir / "Out\\Mail.\\").folders.at(0).name, "Box ");
    EXPECT_EQ(LookAtPath(dir / "Out\\Mail").kind, PathLook::Kind::Missing);
    const std::string mbox = dir / "Out\\Mail.\\Box \\Box .mbox";
    OpenAppendFile(mbox)->Append({"record"});
    EXPECT_EQ(test::readFile(mbox), "record");
    EXPECT_FALSE(test::fileExists(dir / "Out\\Mail\\Box\\Box.mbox"));
    EXPECT_EQ(ListFolder(dir / "Out\\Mail.\\Box \\").files, std::vector<std::string>{"Box .mbox"});
    OpenJournalFile(dir / "Out\\Mail.\\Box \\con.mbox-journal")->Rewrite("journal");
    EXPECT_EQ(test::readFile(dir / "Out\\Mail.\\Box \\con.mbox-journal"), "journal");

    // The plain form, names as they are.
    const std::string base = ResolvePath(dir.path());
    EXPECT_EQ(ResolvePath(dir / "Out\\Mail.\\Box \\x.eml "), base + "\\Out\\Mail.\\Box \\x.eml ");
    EXPECT_EQ(ResolvePath(dir / "Out\\Mail.\\Box "), base + "\\Out\\Mail.\\Box ");

    EXPECT_TRUE(RemoveFileIfUnused(dir / "x.eml "));
    EXPECT_TRUE(RemoveFileIfUnused(dir / "nul.eml"));
    EXPECT_FALSE(test::fileExists(dir / "x.eml "));
    EXPECT_EQ(test::readFile(dir / "x.eml"), "message 9");
    EXPECT_FALSE(test::fileExists(dir / "nul.eml"));
}

// A subfolder the user may not open is listed with the system's reason, beside the
// rest of its parent's content, instead of failing the parent's listing. (Permissions
// do not apply to the tests under Wine, run as root: the test hook gives the
// system's answer for such a folder.)
TEST(ListFolder, subfolderThatCannotBeOpened_isListedWithItsReason)
{
    test::TempDir dir;
    for (const char *name : {"a.eml", "Locked\\b.eml", "Open\\c.eml"})
        test::writeFile(dir / name, "x");
    static std::string locked;
    locked = dir / "Locked";
    faults::SetFolderRefusal([](const std::string &folder) { return folder == locked; });
    FolderEntries entries;
    try {
        entries = ListFolder(dir.path() + "\\");
    } catch (const SystemError &error) {
        ADD_FAILURE() << "the parent's listing failed: " << error.what();
    }
    faults::SetFolderRefusal(nullptr);
    EXPECT_EQ(entries.files, std::vector<std::string>{"a.eml"});
    ASSERT_EQ(entries.folders.size(), 2u);
    std::sort(entries.folders.begin(), entries.folders.end(),
              [](const Subfolder &a, const Subfolder &b) { return a.name < b.name; });
    EXPECT_EQ(entries.folders[0].name, "Locked");
    EXPECT_EQ(entries.folders[0].failure, "Permission denied");
    EXPECT_EQ(entries.folders[1].name, "Open");
    EXPECT_EQ(entries.folders[1].failure, "");
    EXPECT_EQ(entries.folders[1].id, LookAtPath(dir / "Open").id);
}

TEST(Win32Paths, theLongFormAndDriveRootsAreAccepted)
{
    test::TempDir dir;
    const std::string longForm = "\\\\?\\" + (dir / "made\\here");
    EXPECT_FALSE(MakeFolderPath(longForm).has_value());
    EXPECT_EQ(LookAtPath(dir / "made\\here").kind, PathLook::Kind::Folder);
    {
        const auto mbox = OpenAppendFile(longForm + "\\a.mbox");
        mbox->Append({"x"});
    }
    EXPECT_EQ(ReadFileContents(dir / "made\\here\\a.mbox", 10).bytes(), "x");

    const std::string drive = dir.path().substr(0, 3); // "C:\"
    EXPECT_FALSE(MakeFolderPath(drive).has_value());
    // A drive that is not there: its root cannot be made, nor anything below it.
    const DWORD drives = ::GetLogicalDrives();
    char missing = 'Z';
    while (missing > 'D' && (drives & (1u << (missing - 'A'))))
        --missing;
    ASSERT_GT(missing, 'D') << "every drive letter is in use";
    const std::string missingRoot = std::string(1, missing) + ":\\";
    const std::optional<SystemError> noDrive = MakeFolderPath(missingRoot + "nowhere\\at\\all");
    ASSERT_TRUE(noDrive.has_value());
    EXPECT_EQ(noDrive->kind(), SystemError::Kind::NotFound) << noDrive->what();
    EXPECT_TRUE(MakeFolderPath(missingRoot).has_value());
    EXPECT_EQ(ListFolder(dir / "made\\").folders.size(), 1u);
}

// The path as the system sees it: full, '/' taken as '\\', "." and ".." taken off,
// the names in the letter case of the disk, the plain drive form even for a long
// path or one given in the \\?\ form, and a missing rest kept as given.
TEST(ResolvePath, givesTheFullPlainPathAsTheDiskHasIt_andKeepsAMissingRest)
{
    test::TempDir dir;
    ASSERT_FALSE(MakeFolderPath(dir / "Mail\\Inbox").has_value());
    const std::string base = ResolvePath(dir.path());
    ASSERT_GE(base.size(), 3u);
    EXPECT_EQ(base.substr(1, 2), ":\\") << base;
    const std::string inbox = base + "\\Mail\\Inbox";

    struct Case {
        std::string given;
        std::string resolved;
    };
    const Case cases[] = {
        {dir / "Mail\\Inbox", inbox},
        {dir / "Mail\\Inbox\\", inbox},
        {dir.path() + "/mail/./Old/../INBOX", inbox},
        {dir / "Mail\\New\\a.eml", base + "\\Mail\\New\\a.eml"},
        {dir / "Mail\\Inbox\\missing\\..\\b.eml", inbox + "\\b.eml"},
        {"\\\\?\\" + (dir / "Mail\\Inbox"), inbox},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResolvePath(c.given), c.resolved) << c.given;

    // A relative path is taken from the current folder.
    wchar_t previous[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    const std::u16string wideInbox = Utf8ToUtf16(dir / "Mail\\Inbox");
    ASSERT_TRUE(::SetCurrentDirectoryW(reinterpret_cast<const wchar_t *>(wideInbox.c_str())));
    const std::string fromHere = ResolvePath("..\\x.eml");
    const std::string dot = ResolvePath(".");
    ::SetCurrentDirectoryW(previous);
    EXPECT_EQ(fromHere, base + "\\Mail\\x.eml");
    EXPECT_EQ(dot, inbox);

    // Longer than 260 characters: still the plain form.
    std::string deep = dir / "Mail";
    for (int level = 0; level < 5; ++level)
        deep += "\\" + std::string(60, static_cast<char>('a' + level));
    ASSERT_FALSE(MakeFolderPath(deep).has_value());
    const std::string resolvedDeep = ResolvePath(deep + "\\m.eml");
    EXPECT_GT(resolvedDeep.size(), 260u);
    EXPECT_EQ(resolvedDeep, base + deep.substr(dir.path().size()) + "\\m.eml");

    // A drive that is not there cannot be resolved.
    const DWORD drives = ::GetLogicalDrives();
    char missing = 'Z';
    while (missing > 'D' && (drives & (1u << (missing - 'A'))))
        --missing;
    ASSERT_GT(missing, 'D') << "every drive letter is in use";
    EXPECT_EQ(kindOfFailure([&] { ResolvePath(std::string(1, missing) + ":\\Mail\\a.eml"); }),
              SystemError::Kind::NotFound);
}

// A 32-bit program cannot hold a 3 GiB message: the reason names its size, as on
// POSIX, instead of std::bad_alloc ending the run.
TEST(ReadFileContents, fileTooLargeForMemory_isTooLargeWithItsSize)
{
    test::TempDir dir;
    const std::string path = dir / "huge.eml";
    test::writeFile(path, "");
    const std::u16string widePath = Utf8ToUtf16(path);
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(widePath.c_str()), GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    size.QuadPart = 3LL << 30;
    DWORD unused = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr); // spare the disk
    const bool grown = ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    ::CloseHandle(file);
    ASSERT_TRUE(grown);
    try {
        ReadFileContents(path, SIZE_MAX);
        ADD_FAILURE() << "a 3 GiB file was read";
    } catch (const SystemError &error) {
        EXPECT_EQ(error.kind(), SystemError::Kind::TooLarge);
        EXPECT_STREQ(error.what(), "Too large for memory (3221225472 bytes)");
    }
}

} // namespace
} // namespace quorvex::platform
