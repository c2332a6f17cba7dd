// The walker's tests that need POSIX: links to folders and files, FIFOs,
// permissions, names that differ only in letter case. Built on Linux only.
#include "sourcelist/pathlogger.h"
#include "pathlogger_fixture.h"
#include "testsupport/tempdir.h"
#include "sourcelist/walkerror.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace quorvex {
namespace {

using namespace pathloggertest;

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

// "b.eml" and "B.eml" side by side: one file on Windows, whose names ignore case.
TEST(PathLogger, walk_entriesInByteOrder_whateverTheCreationOrder)
{
    TempDir tmp;
    for (const char *name : {"b.eml", "B.eml", "a.eml", "\xc3\xa9.eml", "_x.eml"})
        writeFile(tmp / name, "");
    for (const char *name : {"zeta", "beta", "Alpha"})
        fs::create_directory(tmp / name);
    const std::string r = generic(tmp.path()) + "/";
    pathLogger logger;
    logger.PathLogInit();

    logger.LogPath(tmp.path());

    EXPECT_EQ(values(*logger.fullFileNames()),
              (std::vector<std::string>{r + "B.eml", r + "_x.eml", r + "a.eml", r + "b.eml", r + "\xc3\xa9.eml"}));
    EXPECT_EQ(values(*logger.pathNames()), (std::vector<std::string>{r, r + "Alpha/", r + "beta/", r + "zeta/"}));
}

} // namespace
} // namespace quorvex
