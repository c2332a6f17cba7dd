#include "pathhelpers.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace quorvex {
namespace {

TEST(EnsureFolderExists, makesEveryMissingLevel_withOrWithoutFinalSeparator)
{
    test::TempDir dir;
    EXPECT_TRUE(EnsureFolderExists(dir / "a/b/c/"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(EnsureFolderExists(dir / "x/y"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y"));
    // Existing folders count as success and are left alone.
    test::writeFile(dir / "a/b/c/keep.txt", "kept");
    EXPECT_TRUE(EnsureFolderExists(dir / "a/b/c"));
    EXPECT_EQ(test::readFile(dir / "a/b/c/keep.txt"), "kept");
}

TEST(EnsureFolderExists, failsWithoutThrowing)
{
    test::TempDir dir;
    test::writeFile(dir / "file", "not a folder");
    EXPECT_FALSE(EnsureFolderExists(dir / "file/sub/"));
    EXPECT_FALSE(EnsureFolderExists(dir / "file"));
    EXPECT_FALSE(EnsureFolderExists(""));

    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    const int made = test::runAsUnprivileged([&] { return EnsureFolderExists(dir / "new/level") ? 1 : 0; });
    EXPECT_EQ(made, 0);
}

} // namespace
} // namespace quorvex
