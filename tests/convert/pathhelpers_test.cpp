/*
 * Checks the path helpers in both path styles. GetLastPathPart and GetFolderPart split a path
 * after its last separator. OutputFolderFor rebuilds a source file's folder below a destination
 * folder, and MboxPathFor names the mbox file in that folder after the folder itself. Windows
 * style splits only at backslashes and POSIX style only at slashes, so the other character stays
 * part of a name.
 */
#include "convert/fileerror.h"
#include "convert/pathhelpers.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

struct PartCase {
    const char *name;
    PathStyle style;
    const char *path;
    const char *lastPart;
    const char *folderPart;
};

class PathParts : public testing::TestWithParam<PartCase> {};

TEST_P(PathParts, splitAtLastSeparator)
{
    const PartCase &c = GetParam();
    // The folder part keeps its trailing separator, so folder part and last part joined give the
    // path back. A path ending in a separator has an empty last part, and a bare name has an empty
    // folder part.
    EXPECT_EQ(GetLastPathPart(c.path, c.style), c.lastPart);
    EXPECT_EQ(GetFolderPart(c.path, c.style), c.folderPart);
}

INSTANTIATE_TEST_SUITE_P(
    BothStyles, PathParts,
    testing::Values(PartCase{"winFile", PathStyle::Windows, "C:\\a\\b.eml", "b.eml", "C:\\a\\"},
                    PartCase{"winFolder", PathStyle::Windows, "C:\\a\\", "", "C:\\a\\"},
                    PartCase{"winBareName", PathStyle::Windows, "b.eml", "b.eml", ""},
                    PartCase{"winSlashIsOrdinary", PathStyle::Windows, "C:\\a/b.eml", "a/b.eml", "C:\\"},
                    PartCase{"posixFile", PathStyle::Posix, "/a/b.eml", "b.eml", "/a/"},
                    PartCase{"posixFolder", PathStyle::Posix, "/a/", "", "/a/"},
                    PartCase{"posixBareName", PathStyle::Posix, "b.eml", "b.eml", ""},
                    PartCase{"posixBackslashIsOrdinary", PathStyle::Posix, "/a\\b.eml", "a\\b.eml", "/"}),
    [](const testing::TestParamInfo<PartCase> &info) { return std::string(info.param.name); });

TEST(PathParts, emptyPath_isRefused)
{
    for (PathStyle style : {PathStyle::Posix, PathStyle::Windows}) {
        EXPECT_THROW(GetLastPathPart("", style), PathError);
        EXPECT_THROW(GetFolderPart("", style), PathError);
        // The destination is valid here, so the PathError comes from the empty source alone.
        EXPECT_THROW(OutputFolderFor("", "/Out/", style), PathError);
    }
}

struct OutputCase {
    const char *name;
    PathStyle style;
    const char *source;
    const char *destination;
    const char *outputFolder;
    const char *mboxPath;
};

class OutputPaths : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputPaths, mirrorTheSourceFolderUnderTheDestination)
{
    const OutputCase &c = GetParam();
    // The source's folder is taken and its root (drive, network share or leading separators) is
    // dropped. The rest is appended to the destination. The mbox path is that folder, its last
    // folder name and ".mbox".
    const std::string folder = OutputFolderFor(c.source, c.destination, c.style);
    EXPECT_EQ(folder, c.outputFolder);
    EXPECT_EQ(MboxPathFor(folder, c.style), c.mboxPath);
}

// When nothing of the source folder is left, the output folder is the destination itself, and the
// mbox takes the destination's last folder name. A bare root has no such name: a Windows drive
// root gives the drive letter (E.mbox) and a POSIX root gives Root.mbox. Paths are not normalised,
// so in posixNothingNormalised the last folder name is ".." and the file is "...mbox".
INSTANTIATE_TEST_SUITE_P(
    BothStyles, OutputPaths,
    testing::Values(OutputCase{"winFolder", PathStyle::Windows, "C:\\Mail\\Inbox\\a.eml", "E:\\Out\\",
                               "E:\\Out\\Mail\\Inbox\\", "E:\\Out\\Mail\\Inbox\\Inbox.mbox"},
                    OutputCase{"winSubfolder", PathStyle::Windows, "C:\\Mail\\Inbox\\Old\\b.eml", "E:\\Out\\",
                               "E:\\Out\\Mail\\Inbox\\Old\\", "E:\\Out\\Mail\\Inbox\\Old\\Old.mbox"},
                    OutputCase{"winOtherDrive", PathStyle::Windows, "D:\\Mail\\Inbox\\c.eml", "E:\\Out\\",
                               "E:\\Out\\Mail\\Inbox\\", "E:\\Out\\Mail\\Inbox\\Inbox.mbox"},
                    OutputCase{"winDriveRootSource", PathStyle::Windows, "C:\\d.eml", "E:\\Out\\", "E:\\Out\\",
                               "E:\\Out\\Out.mbox"},
                    OutputCase{"winBothRoots", PathStyle::Windows, "C:\\d.eml", "E:\\", "E:\\", "E:\\E.mbox"},
                    OutputCase{"winNetworkShareDropsItsRoot", PathStyle::Windows, "\\\\server\\share\\Mail\\a.eml",
                               "E:\\Out\\", "E:\\Out\\Mail\\", "E:\\Out\\Mail\\Mail.mbox"},
                    // Only the root is left out, never a piece of the first folder's name.
                    OutputCase{"winRootedWithoutDrive", PathStyle::Windows, "\\Mail\\Inbox\\a.eml", "E:\\Out\\",
                               "E:\\Out\\Mail\\Inbox\\", "E:\\Out\\Mail\\Inbox\\Inbox.mbox"},
                    OutputCase{"winRelative", PathStyle::Windows, "Mail\\Inbox\\a.eml", "E:\\Out\\",
                               "E:\\Out\\Mail\\Inbox\\", "E:\\Out\\Mail\\Inbox\\Inbox.mbox"},
                    OutputCase{"posixFolder", PathStyle::Posix, "/Mail/Inbox/a.eml", "/Out/", "/Out/Mail/Inbox/",
                               "/Out/Mail/Inbox/Inbox.mbox"},
                    OutputCase{"posixSubfolder", PathStyle::Posix, "/Mail/Inbox/Old/b.eml", "/Out/",
                               "/Out/Mail/Inbox/Old/", "/Out/Mail/Inbox/Old/Old.mbox"},
                    OutputCase{"posixRootSource", PathStyle::Posix, "/d.eml", "/Out/", "/Out/", "/Out/Out.mbox"},
                    OutputCase{"posixBothRoots", PathStyle::Posix, "/d.eml", "/", "/", "/Root.mbox"},
                    OutputCase{"posixDoubledRoot", PathStyle::Posix, "//Mail/a.eml", "/Out/", "/Out/Mail/",
                               "/Out/Mail/Mail.mbox"},
                    OutputCase{"posixNothingNormalised", PathStyle::Posix, "/Mail//x/../a.eml", "/Out/",
                               "/Out/Mail//x/../", "/Out/Mail//x/../...mbox"}),
    [](const testing::TestParamInfo<OutputCase> &info) { return std::string(info.param.name); });

TEST(EnsureTrailingSeparator, addsOnlyWhenMissing)
{
    EXPECT_EQ(EnsureTrailingSeparator("/Out", PathStyle::Posix), "/Out/");
    EXPECT_EQ(EnsureTrailingSeparator("/Out/", PathStyle::Posix), "/Out/");
    EXPECT_EQ(EnsureTrailingSeparator("E:\\Out", PathStyle::Windows), "E:\\Out\\");
    EXPECT_EQ(EnsureTrailingSeparator("E:\\", PathStyle::Windows), "E:\\");
}

} // namespace
} // namespace quorvex
