#include "scriptedlisting.h"
#include "sourcelist/emlfilter.h"
#include "sourcelist/emlwalk.h"
#include "sourcelist/pathlogger.h"
#include "sourcelist/walkerror.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex {
namespace {

using namespace walktest;

std::vector<std::string> walkAll(EmlWalk &walk)
{
    std::vector<std::string> found;
    while (const std::optional<std::string> path = walk.next())
        found.push_back(*path);
    return found;
}

// The walk finds the same messages in the same order as the window's walker
// (pathLogger, whose list the command line used to convert) on a tree of several
// levels: files at every level, names that sort differently in byte and letter
// order, empty folders, folders without messages, upper-case names.
TEST(EmlWalk, findsWhatTheWindowsWalkerFinds_inItsOrder)
{
    test::TempDir dir;
    for (const char *name : {"top.eml", "Z.EML", "notes.txt", "b/1.eml", "b/x/2.eml", "b/x/y/3.eml", "b/x/y/z/4.eml",
                             "B/5.eml", "B/_/6.eml", "a/7.eml", "a/8.eml.bak", "a/deep/er/9.eml", "a/deep/er/10.eml",
                             "c/none.txt", "c/d/11.EmL", "e/f/g/h/12.eml", "\xC3\xA9/13.eml"})
        test::writeFile(dir / name, "x");
    test::writeFile(dir / "empty/.keep", "");

    pathLogger logger;
    logger.PathLogInit();
    logger.LogPath(dir.path());
    std::vector<std::string> expected;
    for (const std::string &path : *logger.fullFileNames()) {
        if (IsEmlPath(path))
            expected.push_back(path);
    }
    ASSERT_EQ(expected.size(), 14u);

    EmlWalk walk(dir.path());
    EXPECT_FALSE(walk.finished());
    EXPECT_EQ(walkAll(walk), expected);
    EXPECT_TRUE(walk.finished());
    EXPECT_EQ(walk.returned(), expected.size());
    EXPECT_EQ(walk.known(), expected.size());
    EXPECT_EQ(FindEmlFiles(dir.path()), expected);
}

TEST(EmlWalk, missingRootOrFile_givesNothing)
{
    test::TempDir dir;
    test::writeFile(dir / "a.eml", "x");
    for (const std::string &root : {dir / "missing", dir / "a.eml"}) {
        EmlWalk walk(root);
        EXPECT_EQ(walk.next(), std::nullopt) << root;
        EXPECT_TRUE(walk.finished());
    }
}

// A folder that cannot be listed is thrown once, with what lies below it left out;
// the walk then goes on with the rest. A stop asked for before a folder is listed
// returns nothing and leaves the walk where it was.
TEST(EmlWalk, unlistableFolderIsReportedAndPassed_stopLeavesTheWalkWhereItWas)
{
    auto listing = scripted();
    ScriptedListing &seen = *listing;
    EmlWalk walk(native("/R"), std::move(listing));
    EXPECT_EQ(walk.next(), native("/R/r.eml"));
    EXPECT_EQ(walk.known(), 1u);

    bool go = false;
    const std::function<bool()> goOn = [&go] { return go; };
    EXPECT_EQ(walk.next(goOn), std::nullopt);
    EXPECT_TRUE(walk.stopped());
    EXPECT_FALSE(walk.finished());
    EXPECT_EQ(seen.listed, 1);

    go = true;
    EXPECT_EQ(walk.next(goOn), native("/R/A/a1.eml"));
    EXPECT_FALSE(walk.stopped());
    EXPECT_EQ(walk.known(), 3u); // a2.eml is known to follow
    EXPECT_FALSE(walk.allFound());
    EXPECT_EQ(walk.next(goOn), native("/R/A/a2.eml"));
    try {
        walk.next(goOn);
        FAIL() << "the unlistable folder was not reported";
    } catch (const WalkError &error) {
        EXPECT_EQ(error.folder(), native("/R/B/"));
    }
    EXPECT_EQ(walk.next(goOn), native("/R/C/c.eml"));
    EXPECT_TRUE(walk.allFound());
    EXPECT_TRUE(walk.finished());
    EXPECT_EQ(walk.next(goOn), std::nullopt);
    EXPECT_FALSE(walk.stopped());
    EXPECT_EQ(walk.returned(), 4u);
}

} // namespace
} // namespace quorvex
