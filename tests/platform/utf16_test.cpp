#include "platform/filesystem.h"
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex::platform {
namespace {

struct RoundTrip {
    const char *name;
    std::string utf8;
    std::u16string utf16;
};

class Utf16RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Utf16RoundTrip, convertsBothWaysWithoutLoss)
{
    const RoundTrip &c = GetParam();
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16RoundTrip,
    ::testing::Values(RoundTrip{"empty", "", u""}, RoundTrip{"ascii", "C:\\Mail\\a.eml", u"C:\\Mail\\a.eml"},
                      RoundTrip{"latin", "caf\xC3\xA9", u"caf\u00E9"},
                      RoundTrip{"cjk", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
                      // Outside the basic plane: a surrogate pair in UTF-16.
                      RoundTrip{"emoji", "\xF0\x9F\x98\x80.eml", u"\U0001F600.eml"},
                      RoundTrip{"lastCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                      // Lone surrogates are legal in Windows names: kept in their
                      // three-byte form, so the name can be handed back.
                      RoundTrip{"loneHighSurrogate", "a\xED\xA0\x80z", std::u16string{u'a', char16_t(0xD800), u'z'}},
                      RoundTrip{"loneLowSurrogate", "\xED\xBF\xBF", std::u16string{char16_t(0xDFFF)}},
                      RoundTrip{"swappedPair", "\xED\xB0\x80\xED\xA0\x80",
                                std::u16string{char16_t(0xDC00), char16_t(0xD800)}},
                      RoundTrip{"nulInside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const ::testing::TestParamInfo<RoundTrip> &info) { return std::string(info.param.name); });

TEST(Utf8ToUtf16, refusesBytesThatAreNotUtf8)
{
    const char *const invalid[] = {
        "\x80",             // continuation byte without a lead
        "abc\xC3",          // cut short at the end
        "\xC3(",            // lead byte followed by no continuation
        "\xC0\xAF",         // overlong '/'
        "\xE0\x80\xAF",     // overlong '/' in three bytes
        "\xF0\x80\x80\xAF", // overlong '/' in four bytes
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xF8\x88\x80\x80\x80",
        "\xFF",
        "caf\xE9", // Latin-1, not UTF-8
    };
    for (const char *text : invalid) {
        try {
            Utf8ToUtf16(text);
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(std::string(text));
        } catch (const SystemError &error) {
            EXPECT_EQ(error.kind(), SystemError::Kind::Other);
            EXPECT_STREQ(error.what(), "The path is not valid UTF-8");
        }
    }
}

struct RootCase {
    const char16_t *path;
    std::size_t rootLength;
};

TEST(WindowsRootLength, coversDriveNetworkAndPrefixedForms)
{
    const RootCase cases[] = {
        {u"C:\\", 3},
        {u"c:\\Mail\\Inbox", 3},
        {u"\\\\server\\share\\Mail", 15},
        {u"\\\\server\\share", 14},
        {u"\\\\?\\C:\\Mail", 7},
        {u"\\\\?\\UNC\\server\\share\\Mail", 21},
        {u"\\\\?\\Volume{1234}\\Mail", 17},
        {u"\\\\.\\C:\\Mail", 7},
        {u"Mail\\Inbox", 0},
        {u"", 0},
    };
    for (const RootCase &c : cases)
        EXPECT_EQ(WindowsRootLength(c.path), c.rootLength) << ::testing::PrintToString(Utf16ToUtf8(c.path));
}

TEST(LongPathForm, prefixesOnlyPathsTooLongForThePlainForm)
{
    const std::u16string level(60, u'x');
    const std::u16string longTail = level + u"\\" + level + u"\\" + level + u"\\" + level + u"\\a.mbox";
    ASSERT_GE(longTail.size() + 3, kLongPathThreshold);

    EXPECT_EQ(LongPathForm(u"C:\\Mail\\a.mbox"), u"C:\\Mail\\a.mbox");
    EXPECT_EQ(LongPathForm(u"C:\\" + longTail), u"\\\\?\\C:\\" + longTail);
    EXPECT_EQ(LongPathForm(u"\\\\server\\share\\" + longTail), u"\\\\?\\UNC\\server\\share\\" + longTail);
    EXPECT_EQ(LongPathForm(u"\\\\?\\C:\\" + longTail), u"\\\\?\\C:\\" + longTail);

    // Right at the limit: the last plain length, then the first prefixed one.
    const std::u16string justShort = u"C:\\" + std::u16string(kLongPathThreshold - 4, u'y');
    EXPECT_EQ(LongPathForm(justShort), justShort);
    EXPECT_EQ(LongPathForm(justShort + u"z"), u"\\\\?\\" + justShort + u"z");
}

} // namespace
} // namespace quorvex::platform

namespace quorvex::platform {
namespace {

TEST(PlainPathForm, undoesTheLongFormOfDriveAndNetworkPathsOnly)
{
    struct PlainCase {
        std::u16string given;
        std::u16string plain;
    };
    const PlainCase cases[] = {
        {u"\\\\?\\C:\\Mail\\a.eml", u"C:\\Mail\\a.eml"},
        {u"\\\\?\\Z:\\", u"Z:\\"},
        {u"\\\\?\\UNC\\server\\share\\Mail", u"\\\\server\\share\\Mail"},
        {u"\\\\?\\Volume{0a1b}\\Mail", u"\\\\?\\Volume{0a1b}\\Mail"}, // no plain form
        {u"\\\\.\\C:\\Mail", u"\\\\.\\C:\\Mail"},
        {u"C:\\Mail", u"C:\\Mail"},
        {u"\\\\server\\share", u"\\\\server\\share"},
        {u"", u""},
    };
    for (const PlainCase &c : cases)
        EXPECT_EQ(PlainPathForm(c.given), c.plain) << ::testing::PrintToString(Utf16ToUtf8(c.given));
}

} // namespace
} // namespace quorvex::platform
