/*
 * Tests the file system FolderListing against real temporary folders. list takes a folder path
 * with a final separator and returns file names and subfolders separately, each in byte order.
 * folderIdentity gives a folder the same id however its path is written. A folder that cannot be
 * listed throws WalkError naming that folder and the system's reason.
 */
#include "sourcelist/folderlisting.h"
#include "convert/pathhelpers.h"
#include "testsupport/tempdir.h"
#include "sourcelist/walkerror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex {
namespace {

// The separator of the platform's native path style, used to build paths with a final separator,
// which list expects.
constexpr char kSeparator = separatorOf(kNativePathStyle);

// Extracts only the names so subfolders can be compared without their ids.
std::vector<std::string> namesOf(const std::vector<FolderListing::Subfolder> &folders)
{
    std::vector<std::string> names;
    for (const FolderListing::Subfolder &folder : folders)
        names.push_back(folder.name);
    return names;
}

TEST(FileSystemListing, givesFoldersAndFilesInByteOrder)
{
    test::TempDir dir;
    // Byte order puts upper case before '_' before lower case before anything
    // beyond ASCII; case-insensitive (NTFS, Wine) and locale orders differ.
    for (const char *name : {"b.eml", "C.EML", "_x.eml", "a.eml", "\xC3\xA9t\xC3\xA9.eml", "Z"})
        test::writeFile(dir / name, "x");
    // Each folder is created by writing m.eml inside it, so the folders are never empty.
    for (const char *name : {"inbox", "Sent", "\xC3\x89t\xC3\xA9", "Archive"})
        test::writeFile(dir.path() + kSeparator + name + kSeparator + "m.eml", "x");

    const auto listing = makeFileSystemListing();
    // The listing's files hold only the names of the plain files directly in the folder, so "Z",
    // which is a file, appears there and not among the folders.
    const FolderListing::Entries entries = listing->list(dir.path() + kSeparator);
    EXPECT_EQ(entries.files,
              (std::vector<std::string>{"C.EML", "Z", "_x.eml", "a.eml", "b.eml", "\xC3\xA9t\xC3\xA9.eml"}));
    EXPECT_EQ(namesOf(entries.folders), (std::vector<std::string>{"Archive", "Sent", "inbox", "\xC3\x89t\xC3\xA9"}));
}

TEST(FileSystemListing, identifiesEachFolderWhicheverWayItIsReached)
{
    test::TempDir dir;
    test::writeFile(dir.path() + kSeparator + "one" + kSeparator + "m.eml", "x");
    test::writeFile(dir.path() + kSeparator + "two" + kSeparator + "m.eml", "x");
    const auto listing = makeFileSystemListing();
    const FolderListing::Entries entries = listing->list(dir.path() + kSeparator);
    ASSERT_EQ(entries.folders.size(), 2u);

    // The identity found from a path must equal the id that list gave for that subfolder; the two
    // subfolders must have different ids.
    const auto one = listing->folderIdentity(dir / "one");
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(*one, entries.folders[0].id);
    EXPECT_NE(entries.folders[0].id, entries.folders[1].id);
    // With a final separator, and through the parent's ".." level.
    EXPECT_EQ(listing->folderIdentity(dir / "one" + kSeparator), one);
    // Going down into "two" and back up with ".." must give the same identity as the direct path.
    EXPECT_EQ(listing->folderIdentity(dir.path() + kSeparator + "two" + kSeparator + ".." + kSeparator + "one"), one);

    // An empty path, a missing folder and a file all give no identity rather than throwing.
    EXPECT_FALSE(listing->folderIdentity("").has_value());
    EXPECT_FALSE(listing->folderIdentity(dir / "missing").has_value());
    EXPECT_FALSE(listing->folderIdentity(dir.path() + kSeparator + "one" + kSeparator + "m.eml").has_value());
}

TEST(FileSystemListing, aFolderThatCannotBeListedNamesItselfAndTheReason)
{
    test::TempDir dir;
    // The missing folder's path ends with a separator, and the error must name that same string.
    const std::string missing = dir.path() + kSeparator + "missing" + kSeparator;
    const auto listing = makeFileSystemListing();
    try {
        listing->list(missing);
        ADD_FAILURE() << "listed a missing folder";
    } catch (const WalkError &error) {
        EXPECT_EQ(error.folder(), missing);
        // The reason is the system's message text.
        EXPECT_EQ(error.reason(), "No such file or directory");
    }
    test::writeFile(dir / "file", "x");
    // A file listed as if it were a folder also throws WalkError.
    EXPECT_THROW(listing->list(dir / "file" + kSeparator), WalkError);
}

} // namespace
} // namespace quorvex
