#include "sourcelist/emlfilter.h"
#include "testsupport/tempdir.h"
#include "sourcelist/walkerror.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

// The search that goes on past folders that cannot be listed: the same order as the
// walker's where nothing fails; an unlistable folder is reported and left out, and
// its siblings and their subfolders are still searched.
TEST(FindEmlFiles, collectingFailures_goesOnPastFoldersThatCannotBeListed)
{
    test::TempDir dir;
    for (const char *name : {"a.eml", "x.txt", "A/b.EML", "A/Deep/c.eml", "B/d.eml", "C/Locked/e.eml", "C/f.eml"})
        test::writeFile(dir / name, "x");
    std::vector<WalkError> failures;
    const std::vector<std::string> all = FindEmlFiles(dir.path(), failures);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(all, FindEmlFiles(dir.path()));
    EXPECT_EQ(all.size(), 6u);

    ASSERT_EQ(chmod((dir / "C/Locked").c_str(), 0), 0);
    const int result = test::runAsUnprivileged([&] {
        std::vector<WalkError> seen;
        const std::vector<std::string> found = FindEmlFiles(dir.path(), seen);
        const std::vector<std::string> expected{dir / "a.eml", dir / "A/b.EML", dir / "B/d.eml", dir / "C/f.eml",
                                                dir / "A/Deep/c.eml"};
        if (found != expected)
            return 1;
        return seen.size() == 1 && seen[0].folder() == dir / "C/Locked/" && seen[0].reason() == "Permission denied" ? 0
                                                                                                                    : 2;
    });
    EXPECT_EQ(result, 0);
}

// A folder that cannot even be looked at when the search starts is a failure named
// with the system's reason, never an empty folder.
TEST(FindEmlFiles, startingFolderThatCannotBeLookedAt_isReported)
{
    test::TempDir dir;
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    std::vector<WalkError> failures;
    EXPECT_TRUE(FindEmlFiles(dir / "loop", failures).empty());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].folder(), dir / "loop");
    EXPECT_EQ(failures[0].reason(), "Too many levels of symbolic links");
}

} // namespace
} // namespace quorvex
