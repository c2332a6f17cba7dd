// EnsureFolderExists where the system refuses: needs POSIX permissions. Linux only.
#include "convert/pathhelpers.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorvex {
namespace {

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
