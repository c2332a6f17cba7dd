#include "collection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvex {
namespace {

Collection<std::string> threeItems()
{
    Collection<std::string> list;
    list.Add("first", "K7");
    list.Add("second", "K0");
    list.Add("third", "K3");
    return list;
}

TEST(Collection, add_keepsAppendOrderPositionsAndKeys)
{
    const Collection<std::string> list = threeItems();

    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()),
              (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(list.Item(1), "first");
    EXPECT_EQ(list.Item(3), "third");
    EXPECT_EQ(list.Item("K0"), "second");
    EXPECT_EQ(list.Item("K7"), "first");
}

TEST(Collection, add_duplicateKey_throwsAndLeavesListUnchanged)
{
    Collection<std::string> list = threeItems();

    EXPECT_THROW(list.Add("fourth", "K0"), DuplicateKeyError);

    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item("K0"), "second");
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()),
              (std::vector<std::string>{"first", "second", "third"}));
    // The list still takes new keys afterwards.
    list.Add("fourth", "K4");
    EXPECT_EQ(list.Item(4), "fourth");
}

TEST(Collection, item_missingPositionOrKey_throwsOutOfRange)
{
    const Collection<std::string> list = threeItems();

    EXPECT_THROW(list.Item(0), std::out_of_range);
    EXPECT_THROW(list.Item(-1), std::out_of_range);
    EXPECT_THROW(list.Item(4), std::out_of_range);
    EXPECT_THROW(list.Item("K1"), std::out_of_range);
    EXPECT_THROW(list.Item("k0"), std::out_of_range);
    EXPECT_THROW(Collection<int>().Item(1), std::out_of_range);
}

} // namespace
} // namespace quorvex
