#include "pathlogger.h"
#include "tempdir.h"
#include "walkerror.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

template <typename T>
std::vector<T> values(const Collection<T> &list)
{
    return std::vector<T>(list.begin(), list.end());
}

// Checks both order and keys: item i is expected[i].second, found under expected[i].first.
template <typename T>
void expectKeyed(const Collection<T> &list, const std::vector<std::pair<std::string, T>> &expected)
{
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto &[key, value] = expected[i];
        EXPECT_EQ(list.Item(static_cast<int>(i) + 1), value) << "position " << i + 1;
        ASSERT_TRUE(list.Contains(key)) << key;
        EXPECT_EQ(list.Item(key), value) << key;
    }
}

using Keyed = std::vector<std::pair<std::string, std::string>>;

// R/ holds a.eml, b.txt and folders S1 and S2; S1 holds c.eml and the empty folder T;
// S2 holds d.eml. r is "R/" as an absolute path.
class ExampleTree : public ::testing::Test {
protected:
    ExampleTree()
    {
        writeFile(root + "/a.eml", "");
        writeFile(root + "/b.txt", "");
        writeFile(root + "/S1/c.eml", "");
        writeFile(root + "/S2/d.eml", "");
        fs::create_directories(root + "/S1/T");
    }

    TempDir tmp;
    const std::string root = tmp / "R";
    const std::string r = root + "/";
};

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

    expectKeyed(*logger.pathNames(), Keyed{{"K0", r}, {"K2", r + "S1/"}, {"K3", r + "S2/"}, {"K4", r + "S1/T/"}});
    expectKeyed(*logger.fullFileNames(),
                Keyed{{"K1", r + "a.eml"}, {"K2", r + "b.txt"}, {"K3", r + "S1/c.eml"}, {"K4", r + "S2/d.eml"}});
    expectKeyed(*logger.fileNames(), Keyed{{"K1", "a.eml"}, {"K2", "b.txt"}, {"K3", "c.eml"}, {"K4", "d.eml"}});
    expectKeyed(*logger.pathPointers(),
                std::vector<std::pair<std::string, std::int32_t>>{{"K1", 1}, {"K2", 1}, {"K3", 2}, {"K4", 3}});
    EXPECT_EQ(logger.Count(), 5);
    // A list taken before the walk is the logger's own, not a copy.
    EXPECT_EQ(pathNamesBefore, logger.pathNames());
}

TEST_F(ExampleTree, walk_fullFileNamesOnly_leavesNamesAndPointersEmpty)
{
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
    for (const std::string &path : {std::string(), tmp / "missing", r + "a.eml", r + "a.eml/"}) {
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

    expectKeyed(*logger.pathNames(), Keyed{{"K0", tmp.path() + "/"}});
    EXPECT_EQ(logger.fullFileNames()->Count(), 0);
    EXPECT_EQ(logger.Count(), 1);
}

TEST(PathLogger, walk_rootWithOrWithoutSeparator_neverDoublesIt)
{
    TempDir tmp;
    writeFile(tmp / "a.eml", "");
    writeFile(tmp / "S/b.eml", "");
    const std::string r = tmp.path() + "/";

    for (const std::string &path : {tmp.path(), r}) {
        SCOPED_TRACE(path);
        pathLogger logger;
        logger.PathLogInit();
        logger.LogPath(path);
        EXPECT_EQ(values(*logger.pathNames()), (std::vector<std::string>{r, r + "S/"}));
        EXPECT_EQ(values(*logger.fullFileNames()), (std::vector<std::string>{r + "a.eml", r + "S/b.eml"}));
    }
}

TEST(PathLogger, walk_entriesInByteOrder_whateverTheCreationOrder)
{
    TempDir tmp;
    for (const char *name : {"b.eml", "B.eml", "a.eml", "\xc3\xa9.eml", "_x.eml"})
        writeFile(tmp / name, "");
    for (const char *name : {"zeta", "beta", "Alpha"})
        fs::create_directory(tmp / name);
    const std::string r = tmp.path() + "/";
    pathLogger logger;
    logger.PathLogInit();

    logger.LogPath(tmp.path());

    EXPECT_EQ(values(*logger.fullFileNames()),
              (std::vector<std::string>{r + "B.eml", r + "_x.eml", r + "a.eml", r + "b.eml", r + "\xc3\xa9.eml"}));
    EXPECT_EQ(values(*logger.pathNames()), (std::vector<std::string>{r, r + "Alpha/", r + "beta/", r + "zeta/"}));
}

TEST(PathLogger, walk_breadthFirst_shallowerFilesComeFirst)
{
    TempDir tmp;
    writeFile(tmp / "a/b/deep.eml", "");
    writeFile(tmp / "a/mid.eml", "");
    writeFile(tmp / "y/mid2.eml", "");
    writeFile(tmp / "z.eml", "");
    const std::string r = tmp.path() + "/";
    pathLogger logger;
    logger.PathLogInit();
    logger.setFullFileNamesOnly(false);

    logger.LogPath(tmp.path());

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

    logger.Terminate();

    EXPECT_EQ(fileNames->Count(), 4);
    EXPECT_EQ(pathNames->Count(), 4);
    EXPECT_EQ(pathPointers->Count(), 4);
    EXPECT_EQ(fullFileNames->Item("K4"), r + "S2/d.eml");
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

    EXPECT_THROW(logger.LogPath(root), DuplicateKeyError);

    EXPECT_EQ(logger.pathNames()->Count(), 4);
    EXPECT_EQ(logger.fullFileNames()->Count(), 4);
    EXPECT_EQ(logger.Count(), 1);
}

// R/S1/back leads back to R and R/S2/toS1 to a folder already queued: both are left
// out. R/ext leads out of the tree to a folder seen nowhere else: it is walked.
TEST(PathLogger, walk_linksToFolders_followedButEachFolderOnce)
{
    TempDir tmp;
    const std::string r = tmp / "R/";
    writeFile(r + "S1/f.eml", "");
    fs::create_directories(r + "S2");
    writeFile(tmp / "Outside/o.eml", "");
    fs::create_directory_symlink(tmp / "R", r + "S1/back");
    fs::create_directory_symlink("../S1", r + "S2/toS1");
    fs::create_directory_symlink("../Outside", r + "ext");
    pathLogger logger;
    logger.PathLogInit();

    logger.LogPath(r);

    EXPECT_EQ(values(*logger.pathNames()), (std::vector<std::string>{r, r + "S1/", r + "S2/", r + "ext/"}));
    EXPECT_EQ(values(*logger.fullFileNames()), (std::vector<std::string>{r + "S1/f.eml", r + "ext/o.eml"}));
    EXPECT_EQ(logger.Count(), 3);
}

TEST(PathLogger, walk_everythingButFolders_loggedAsFiles)
{
    TempDir tmp;
    const std::string r = tmp.path() + "/";
    writeFile(r + "real.eml", "");
    fs::create_symlink("real.eml", r + "link.eml");
    fs::create_symlink("missing.eml", r + "broken.eml");
    ASSERT_EQ(::mkfifo((r + "fifo").c_str(), 0600), 0);
    pathLogger logger;
    logger.PathLogInit();

    logger.LogPath(tmp.path());

    EXPECT_EQ(values(*logger.fullFileNames()),
              (std::vector<std::string>{r + "broken.eml", r + "fifo", r + "link.eml", r + "real.eml"}));
    EXPECT_EQ(values(*logger.pathNames()), (std::vector<std::string>{r}));
}

TEST_F(ExampleTree, walk_unreadableSubfolder_reportsIt)
{
    fs::permissions(r + "S1", fs::perms::none);

    // Runs without root, for whom permissions do not apply. Returns 0 when all is
    // as expected, otherwise the number of the first check that failed.
    const int failedCheck = test::runAsUnprivileged([&] {
        pathLogger logger;
        logger.PathLogInit();
        try {
            logger.LogPath(root);
            return 1;
        } catch (const WalkError &error) {
            if (error.folder() != r + "S1/")
                return 2;
            if (error.reason() != "Permission denied")
                return 3;
            if (std::string(error.what()) != "Cannot list the folder '" + r + "S1/': Permission denied")
                return 4;
        } catch (...) {
            return 5;
        }
        if (values(*logger.pathNames()) != std::vector<std::string>{r, r + "S1/", r + "S2/"})
            return 6;
        if (values(*logger.fullFileNames()) != std::vector<std::string>{r + "a.eml", r + "b.txt"})
            return 7;
        if (logger.Count() != 3)
            return 8;
        return 0;
    });

    EXPECT_EQ(failedCheck, 0) << "1 no error, 2-5 wrong error, 6-8 wrong items or count, -1 child failed";
}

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
    pathLogger logger([this] { return std::make_unique<ListingFailingOn>(r + "S2/"); });
    logger.PathLogInit();
    logger.setFullFileNamesOnly(false);

    try {
        logger.LogPath(root);
        FAIL() << "no WalkError";
    } catch (const WalkError &error) {
        EXPECT_EQ(error.folder(), r + "S2/");
    }

    // R/S1/T/ was queued while listing R/S1/, before R/S2/ failed.
    EXPECT_EQ(values(*logger.pathNames()), (std::vector<std::string>{r, r + "S1/", r + "S2/", r + "S1/T/"}));
    expectKeyed(*logger.fullFileNames(), Keyed{{"K1", r + "a.eml"}, {"K2", r + "b.txt"}, {"K3", r + "S1/c.eml"}});
    EXPECT_EQ(values(*logger.pathPointers()), (std::vector<std::int32_t>{1, 1, 2}));
    EXPECT_EQ(logger.Count(), 4);
}

} // namespace
} // namespace quorvex
