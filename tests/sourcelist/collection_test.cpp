/*
 * Tests Collection, a list read by 1-based position or by string key, whose iteration follows
 * insertion order. The tests cover rejection of duplicate keys without any change to the list,
 * lookups after thousands of insertions, and out_of_range for a missing position or key.
 */
#include "sourcelist/collection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvex {
namespace {

// The keys are out of step with the positions (K7 first, K0 second), so a key lookup that fell
// back on the position would fail.
Collection<std::string> threeItems()
{
    Collection<std::string> list;
    list.Add("first", "K7");
    list.Add("second", "K0");
    list.Add("third", "K3");
    return list;
}

// Item(1) is the first item added, so positions start at 1.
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

// After the duplicate is rejected, the list must not have grown and K0 must still map to the
// original item.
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

std::string numberedKey(int n)
{
    return std::string(1, 'K').append(std::to_string(n));
}

// The key is 'x' followed by one byte, covering all 256 values, including NUL and bytes above 127.
std::string byteKey(int c)
{
    return std::string(1, 'x').append(1, static_cast<char>(c));
}

// Enough items for the key index to be rebuilt several times, with keys counted up
// the way the walker makes them and keys that differ only in their last byte.
TEST(Collection, add_manyItems_everyKeyStillFindsItsItem)
{
    Collection<int> list;
    for (int n = 1; n <= 5000; ++n)
        list.Add(n, numberedKey(n));
    for (int c = 0; c < 256; ++c)
        list.Add(5001 + c, byteKey(c));

    ASSERT_EQ(list.Count(), 5256);
    for (int n = 1; n <= 5000; ++n) {
        ASSERT_EQ(list.Item(numberedKey(n)), n);
        ASSERT_EQ(list.Item(n), n);
    }
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(list.Item(byteKey(c)), 5001 + c);
    // K4999 and the key made with byte 0 already exist. K5001 does not, because items 5001 onward
    // use byte keys, and K0 does not, because numbering starts at 1.
    EXPECT_THROW(list.Add(0, "K4999"), DuplicateKeyError);
    EXPECT_THROW(list.Add(0, byteKey(0)), DuplicateKeyError);
    EXPECT_FALSE(list.Contains("K5001"));
    EXPECT_FALSE(list.Contains("K0"));
    EXPECT_EQ(list.Count(), 5256);
}

// Valid positions are 1 to Count, so 0, -1 and 4 are out of range on three items. Keys are
// compared case-sensitively, so "k0" misses "K0", and an empty collection has no position 1.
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
