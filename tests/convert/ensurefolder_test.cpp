/*
 * Checks that EnsureFolderExists creates every missing level of a path, with or without a final
 * separator, and reports success on folders that already exist without touching their contents.
 */
#include "convert/pathhelpers.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
} // namespace quorvex
