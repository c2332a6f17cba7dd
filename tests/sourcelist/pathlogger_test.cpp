/*
 * Tests of pathLogger's breadth-first walk, mostly on the ExampleTree fixture. PathLogInit must
 * come before LogPath, which otherwise throws logic_error, and it clears the lists, so a second
 * walk needs a new PathLogInit. The walk fills four keyed lists: pathNames, fullFileNames,
 * fileNames and pathPointers. The last two stay empty while fullFileNamesOnly is on. Terminate
 * hands the lists over and also drops the listing service, and ListingFailingOn shows how a
 * failure partway leaves the items gathered so far.
 */
#include "sourcelist/pathlogger.h"
#include "pathlogger_fixture.h"
#include "testsupport/tempdir.h"
#include "sourcelist/walkerror.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorvex {
namespace {

using namespace pathloggertest;

// A fresh logger already hands out empty lists, but it cannot walk until PathLogInit has set up
// its listing service.
TEST(PathLogger, newLogger_hasNothingAndNeedsInit)
{
    pathLogger logger;

    EXPECT_EQ(logger.Count(), 0);
    EXPECT_FALSE(logger.fullFileNamesOnly());
    ASSERT_NE(logger.pathNames(), nullptr);
    EXPECT_EQ(logger.pathNames()->Count(), 0);
    // A getter keeps the list it made.
    EXPECT_EQ(logger.fullFileNames(), logger.fullFileNames());
    EXPECT_THROW(logger.LogPath("/"), std::logic_error);
}

TEST_F(ExampleTree, walk_logsFoldersFilesNamesAndPointers)
{
    pathLogger logger;
    logger.PathLogInit();
    logger.setFullFileNamesOnly(false);
    const auto pathNamesBefore = logger.pathNames();

    logger.LogPath(root);

    // The root folder is keyed K0, while files are keyed K1, K2… in walk order. Later folders
    // start at K2, so folder and file keys overlap only by value, in separate lists.
    expectKeyed(*logger.pathNames(), Keyed{{"K0", r}, {"K2", r + "S1/"}, {"K3", r + "S2/"}, {"K4", r + "S1/T/"}});
    expectKeyed(*logger.fullFileNames(),
                Keyed{{"K1", r + "a.eml"}, {"K2", r + "b.txt"}, {"K3", r + "S1/c.eml"}, {"K4", r + "S2/d.eml"}});
    expectKeyed(*logger.fileNames(), Keyed{{"K1", "a.eml"}, {"K2", "b.txt"}, {"K3", "c.eml"}, {"K4", "d.eml"}});
    // Each pointer is the 1-based position in pathNames of the file's folder. a.eml and b.txt are
    // in R (1), c.eml in R/S1 (2) and d.eml in R/S2 (3).
    expectKeyed(*logger.pathPointers(),
                std::vector<std::pair<std::string, std::int32_t>>{{"K1", 1}, {"K2", 1}, {"K3", 2}, {"K4", 3}});
    EXPECT_EQ(logger.Count(), 5);
    // A list taken before the walk is the logger's own, not a copy.
    EXPECT_EQ(pathNamesBefore, logger.pathNames());
}

TEST_F(ExampleTree, walk_fullFileNamesOnly_leavesNamesAndPointersEmpty)
{
    // The order matters: PathLogInit overrides the false set before it. That is why fileNames and
    // pathPointers come out empty.
    pathLogger logger;
    logger.setFullFileNamesOnly(false);
    logger.PathLogInit(); // turns fullFileNamesOnly on

    logger.LogPath(root);

    EXPECT_TRUE(logger.fullFileNamesOnly());
    expectKeyed(*logger.pathNames(), Keyed{{"K0", r}, {"K2", r + "S1/"}, {"K3", r + "S2/"}, {"K4", r + "S1/T/"}});
    expectKeyed(*logger.fullFileNames(),
                Keyed{{"K1", r + "a.eml"}, {"K2", r + "b.txt"}, {"K3", r + "S1/c.eml"}, {"K4", r + "S2/d.eml"}});
    EXPECT_EQ(logger.fileNames()->Count(), 0);
    EXPECT_EQ(logger.pathPointers()->Count(), 0);
    EXPECT_EQ(logger.Count(), 5);
}

TEST_F(ExampleTree, walk_notAnExistingFolder_logsNothingAndKeepsCount)
{
    // Four inputs that are not existing folders: the empty string, a missing path, a file, and
    // that file with a trailing separator.
    for (const std::string &path :
         {std::string(), tmp / "missing", test::nativePath(r + "a.eml"), test::nativePath(r + "a.eml/")}) {
        SCOPED_TRACE("path '" + path + "'");
        pathLogger fresh;
        fresh.PathLogInit();
        fresh.LogPath(path);
        EXPECT_EQ(fresh.Count(), 0);
        EXPECT_EQ(fresh.pathNames()->Count(), 0);
        EXPECT_EQ(fresh.fullFileNames()->Count(), 0);

        pathLogger used;
        used.PathLogInit();
        used.LogPath(root);
        // The second PathLogInit empties the lists but leaves Count alone, so a walk that logs
        // nothing keeps the earlier walk's 5.
        used.PathLogInit();
        used.LogPath(path);
        EXPECT_EQ(used.Count(), 5);
        EXPECT_EQ(used.pathNames()->Count(), 0);
        EXPECT_EQ(used.fullFileNames()->Count(), 0);
    }
}

TEST(PathLogger, walk_emptyFolder_logsOnlyTheRoot)
{
    TempDir tmp;
    pathLogger logger;
    logger.PathLogInit();

    logger.LogPath(tmp.path());

    expectKeyed(*logger.pathNames(), Keyed{{"K0", generic(tmp.path()) + "/"}});
    EXPECT_EQ(logger.fullFileNames()->Count(), 0);
    EXPECT_EQ(logger.Count(), 1);
}

TEST(PathLogger, walk_rootWithOrWithoutSeparator_neverDoublesIt)
{
    TempDir tmp;
    writeFile(tmp / "a.eml", "");
    writeFile(tmp / "S/b.eml", "");
    const std::string r = generic(tmp.path()) + "/";

    // With or without the trailing separator, the root is logged with exactly one '/', and the
    // paths under it follow from that.
    for (const std::string &path : {tmp.path(), test::nativePath(r)}) {
        SCOPED_TRACE(path);
        pathLogger logger;
        logger.PathLogInit();
        logger.LogPath(path);
        EXPECT_EQ(values(*logger.pathNames()), (std::vector<std::string>{r, r + "S/"}));
        EXPECT_EQ(values(*logger.fullFileNames()), (std::vector<std::string>{r + "a.eml", r + "S/b.eml"}));
    }
}

TEST(PathLogger, walk_breadthFirst_shallowerFilesComeFirst)
{
    TempDir tmp;
    writeFile(tmp / "a/b/deep.eml", "");
    writeFile(tmp / "a/mid.eml", "");
    writeFile(tmp / "y/mid2.eml", "");
    writeFile(tmp / "z.eml", "");
    const std::string r = generic(tmp.path()) + "/";
    pathLogger logger;
    logger.PathLogInit();
    logger.setFullFileNamesOnly(false);

    logger.LogPath(tmp.path());

    // Breadth-first means z.eml (depth 1) comes before a/mid.eml and y/mid2.eml (depth 2), which
    // come before a/b/deep.eml. Here each file sits in a different folder, so the pointers run 1
    // to 4.
    EXPECT_EQ(values(*logger.fullFileNames()),
              (std::vector<std::string>{r + "z.eml", r + "a/mid.eml", r + "y/mid2.eml", r + "a/b/deep.eml"}));
    EXPECT_EQ(values(*logger.pathNames()), (std::vector<std::string>{r, r + "a/", r + "y/", r + "a/b/"}));
    EXPECT_EQ(values(*logger.pathPointers()), (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST_F(ExampleTree, terminate_takenListsKeepItems_gettersStartEmpty)
{
    pathLogger logger;
    logger.PathLogInit();
    logger.setFullFileNamesOnly(false);
    logger.LogPath(root);
    const auto fileNames = logger.fileNames();
    const auto pathNames = logger.pathNames();
    const auto pathPointers = logger.pathPointers();
    const auto fullFileNames = logger.fullFileNames();

    // The lists taken before Terminate keep their four items. The getters afterwards make new,
    // empty lists, so the pointers differ.
    logger.Terminate();

    EXPECT_EQ(fileNames->Count(), 4);
    EXPECT_EQ(pathNames->Count(), 4);
    EXPECT_EQ(pathPointers->Count(), 4);
    EXPECT_EQ(generic(fullFileNames->Item("K4")), r + "S2/d.eml");
    EXPECT_EQ(logger.fileNames()->Count(), 0);
    EXPECT_EQ(logger.pathNames()->Count(), 0);
    EXPECT_EQ(logger.pathPointers()->Count(), 0);
    EXPECT_EQ(logger.fullFileNames()->Count(), 0);
    EXPECT_NE(logger.fullFileNames(), fullFileNames);

    // The listing service went too; a new PathLogInit brings it back.
    EXPECT_THROW(logger.LogPath(root), std::logic_error);
    logger.PathLogInit();
    logger.LogPath(root);
    EXPECT_EQ(logger.fullFileNames()->Count(), 4);
}

TEST_F(ExampleTree, walk_twiceWithoutInit_throwsDuplicateKey)
{
    pathLogger logger;
    logger.PathLogInit();
    logger.LogPath(root);

    // Without PathLogInit the old lists stay, and the second walk's first key collides with the
    // first walk's. The lists keep their four items, but Count ends at 1.
    EXPECT_THROW(logger.LogPath(root), DuplicateKeyError);

    EXPECT_EQ(logger.pathNames()->Count(), 4);
    EXPECT_EQ(logger.fullFileNames()->Count(), 4);
    EXPECT_EQ(logger.Count(), 1);
}

// Passes every call to the real file-system listing, except that listing the one folder named,
// compared as an exact string, throws WalkError.
class ListingFailingOn final : public FolderListing {
public:
    explicit ListingFailingOn(std::string folder)
        : m_failingFolder(std::move(folder))
    {
    }

    std::optional<FolderId> folderIdentity(const std::string &path) override { return m_real->folderIdentity(path); }

    Entries list(const std::string &folder) override
    {
        if (folder == m_failingFolder)
            throw WalkError(folder, "Input/output error");
        return m_real->list(folder);
    }

private:
    std::unique_ptr<FolderListing> m_real = makeFileSystemListing();
    std::string m_failingFolder;
};

TEST_F(ExampleTree, walk_listingFails_reportsFolderAndKeepsEarlierItems)
{
    // The logger takes a factory for its listing. The failing folder is given in native form with
    // its trailing separator, as the walk will ask for it.
    pathLogger logger([this] { return std::make_unique<ListingFailingOn>(test::nativePath(r + "S2/")); });
    logger.PathLogInit();
    logger.setFullFileNamesOnly(false);

    try {
        logger.LogPath(root);
        FAIL() << "no WalkError";
    } catch (const WalkError &error) {
        EXPECT_EQ(generic(error.folder()), r + "S2/");
    }

    // R/S1/T/ was queued while listing R/S1/, before R/S2/ failed.
    EXPECT_EQ(values(*logger.pathNames()), (std::vector<std::string>{r, r + "S1/", r + "S2/", r + "S1/T/"}));
    expectKeyed(*logger.fullFileNames(), Keyed{{"K1", r + "a.eml"}, {"K2", r + "b.txt"}, {"K3", r + "S1/c.eml"}});
    // a.eml and b.txt point to R (1) and c.eml to R/S1 (2). R/S2's d.eml is never reached.
    EXPECT_EQ(values(*logger.pathPointers()), (std::vector<std::int32_t>{1, 1, 2}));
    EXPECT_EQ(logger.Count(), 4);
}

} // namespace
} // namespace quorvex
