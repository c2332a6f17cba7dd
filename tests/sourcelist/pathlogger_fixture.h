#pragma once

// The example tree and the checks shared by the walker's portable tests
// (pathlogger_test.cpp) and its POSIX-only ones (pathlogger_posix_test.cpp).

#include "sourcelist/collection.h"
#include "convert/pathhelpers.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// A named namespace, not an unnamed one: both test files must share one fixture
// class, as GoogleTest requires of the tests of one suite.
namespace quorvex::pathloggertest {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// A path with the platform's separators as '/': the walker writes its paths with the
// platform's separator, the expectations below with '/'.
inline std::string generic(std::string path)
{
    for (char &c : path) {
        if (c == separatorOf(kNativePathStyle))
            c = '/';
    }
    return path;
}

template <typename T>
T generic(T value)
{
    return value;
}

template <typename T>
std::vector<T> values(const Collection<T> &list)
{
    std::vector<T> result;
    for (const T &value : list)
        result.push_back(generic(value));
    return result;
}

// Checks both order and keys: item i is expected[i].second, found under expected[i].first.
template <typename T>
inline void expectKeyed(const Collection<T> &list, const std::vector<std::pair<std::string, T>> &expected)
{
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto &[key, value] = expected[i];
        EXPECT_EQ(generic(list.Item(static_cast<int>(i) + 1)), generic(value)) << "position " << i + 1;
        ASSERT_TRUE(list.Contains(key)) << key;
        EXPECT_EQ(generic(list.Item(key)), generic(value)) << key;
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
    const std::string r = generic(root) + "/";
};

} // namespace quorvex::pathloggertest
