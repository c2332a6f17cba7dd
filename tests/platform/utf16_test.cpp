#include "platform/filesystem.h"
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quorvex::platform {
namespace {

// One conversion case: name becomes the generated test's suffix, and each text must convert to the
// other exactly, in both directions.
struct RoundTrip {
    const char *name;
    std::string utf8;
    std::u16string utf16;
};

class Utf16RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Both directions are checked, so a conversion that is right one way but drops or alters
// characters the other way fails.
TEST_P(Utf16RoundTrip, convertsBothWaysWithoutLoss)
{
    const RoundTrip &c = GetParam();
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
}

// The lambda at the end names each instance after RoundTrip::name, so those names must be unique
// and usable as test names. The nulInside case builds both strings with an explicit length of 3,
// so the conversion must carry the embedded NUL rather than stop at it.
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

// Each rejected input must raise SystemError of Kind::Other with this exact message, and never
// return a converted string.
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
    // ADD_FAILURE does not end the test, so one accepted input is reported and the loop still
    // tries the rest; an exception of another type would escape and fail the test.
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

// rootLength counts the root's characters including its separator, when one is present.
struct RootCase {
    const char16_t *path;
    std::size_t rootLength;
};

// Worked numbers: "\\server\share\" is 2+6+1+5+1 = 15 characters, while "\\server\share" with no
// final separator is 14. "\\?\UNC\server\share\" is 8+7+6 = 21, and "\\?\Volume{1234}\" is 4+12+1
// = 17. A relative path or an empty one has no root, so its length is 0.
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
        {u"\\??\\C:\\Mail", 7},
        {u"Mail\\Inbox", 0},
        {u"", 0},
    };
    // On a mismatch the path is printed through Utf16ToUtf8, which the round-trip cases above
    // already cover.
    for (const RootCase &c : cases)
        EXPECT_EQ(WindowsRootLength(c.path), c.rootLength) << ::testing::PrintToString(Utf16ToUtf8(c.path));
}

struct PathFormCase {
    const char *name;
    std::u16string given;
    std::u16string system;
};

class ExtendedPathFormTest : public ::testing::TestWithParam<PathFormCase> {};

// The current folder is C:\Work\Here; drive D's own is D:\Docs\Old and drive E's its
// root. Any other drive is not asked for.
const CurrentFolders kOnDriveC{
    [] { return std::u16string(u"C:\\Work\\Here"); },
    [](char16_t drive) -> std::u16string {
        // Drive letters are matched as given, so "e:Mail" asks for u'e' and gets a root with a
        // lower-case letter. An unexpected drive throws logic_error, which makes any case that
        // looks up a drive it should not fail.
        switch (drive) {
        case u'C': return u"C:\\Work\\Here";
        case u'D': return u"D:\\Docs\\Old";
        case u'e': return u"e:\\";
        default: throw std::logic_error("asked for the current folder of another drive");
        }
    },
};

TEST_P(ExtendedPathFormTest, givesTheFormTheSystemTakesAsItIs)
{
    const PathFormCase &c = GetParam();
    // Both sides are compared after conversion to UTF-8.
    EXPECT_EQ(Utf16ToUtf8(ExtendedPathForm(c.given, kOnDriveC)), Utf16ToUtf8(c.system));
}

// Five 60-character levels, five separators and "a.mbox" make 311 characters, so "C:\" plus this
// tail is 314, past MAX_PATH.
const std::u16string kLevel(60, u'x');
const std::u16string kLongTail = kLevel + u"\\" + kLevel + u"\\" + kLevel + u"\\" + kLevel + u"\\" + kLevel
    + u"\\a.mbox";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Paths, ExtendedPathFormTest, ::testing::Values(
    PathFormCase{"drive", u"C:\\Mail\\a.eml", u"\\\\?\\C:\\Mail\\a.eml"},
    PathFormCase{"driveRoot", u"C:\\", u"\\\\?\\C:\\"},
    PathFormCase{"lowerCaseDrive", u"d:\\Mail", u"\\\\?\\d:\\Mail"},
    PathFormCase{"finalSeparatorKept", u"C:\\Mail\\Inbox\\", u"\\\\?\\C:\\Mail\\Inbox\\"},
    PathFormCase{"network", u"\\\\server\\share\\Mail\\a.eml", u"\\\\?\\UNC\\server\\share\\Mail\\a.eml"},
    PathFormCase{"networkRoot", u"\\\\server\\share", u"\\\\?\\UNC\\server\\share\\"},
    PathFormCase{"networkDotDotStopsAtTheShare", u"\\\\server\\share\\a\\..\\..\\b", u"\\\\?\\UNC\\server\\share\\b"},
    PathFormCase{"forwardSlashes", u"C:/Mail//Inbox/a.eml", u"\\\\?\\C:\\Mail\\Inbox\\a.eml"},
    PathFormCase{"forwardSlashNetwork", u"//server/share/a.eml", u"\\\\?\\UNC\\server\\share\\a.eml"},
    PathFormCase{"repeatedSeparators", u"C:\\\\Mail\\\\\\a.eml", u"\\\\?\\C:\\Mail\\a.eml"},
    PathFormCase{"dotAndDotDot", u"C:\\Mail\\.\\Old\\..\\Inbox\\a.eml", u"\\\\?\\C:\\Mail\\Inbox\\a.eml"},
    PathFormCase{"dotDotNeverAboveTheRoot", u"C:\\..\\..\\Mail\\..\\..\\a.eml", u"\\\\?\\C:\\a.eml"},
    PathFormCase{"dotDotToTheRoot", u"C:\\Mail\\..", u"\\\\?\\C:\\"},
    PathFormCase{"finalDot", u"C:\\Mail\\.", u"\\\\?\\C:\\Mail"},
    PathFormCase{"relative", u"Mail\\a.eml", u"\\\\?\\C:\\Work\\Here\\Mail\\a.eml"},
    PathFormCase{"relativeDotDot", u"..\\..\\..\\a.eml", u"\\\\?\\C:\\a.eml"},
    PathFormCase{"currentFolder", u".", u"\\\\?\\C:\\Work\\Here"},
    PathFormCase{"rootedWithoutDrive", u"\\Mail\\a.eml", u"\\\\?\\C:\\Mail\\a.eml"},
    PathFormCase{"driveRelative", u"D:a.eml", u"\\\\?\\D:\\Docs\\Old\\a.eml"},
    PathFormCase{"driveRelativeDotDot", u"D:..\\a.eml", u"\\\\?\\D:\\Docs\\a.eml"},
    PathFormCase{"bareDrive", u"D:", u"\\\\?\\D:\\Docs\\Old"},
    PathFormCase{"driveRelativeAtItsRoot", u"e:Mail", u"\\\\?\\e:\\Mail"},
    // Names that Win32 parsing would change are kept exactly.
    PathFormCase{"trailingSpace", u"C:\\Mail\\x.eml ", u"\\\\?\\C:\\Mail\\x.eml "},
    PathFormCase{"trailingDots", u"C:\\Mail.\\y.eml..", u"\\\\?\\C:\\Mail.\\y.eml.."},
    PathFormCase{"folderOfSpaces", u"C:\\Box \\  \\a.eml", u"\\\\?\\C:\\Box \\  \\a.eml"},
    PathFormCase{"threeDots", u"C:\\...\\a.eml", u"\\\\?\\C:\\...\\a.eml"},
    PathFormCase{"relativeTrailingSpace", u"x.eml ", u"\\\\?\\C:\\Work\\Here\\x.eml "},
    PathFormCase{"deviceNames", u"C:\\Mail\\con.eml", u"\\\\?\\C:\\Mail\\con.eml"},
    PathFormCase{"bareDeviceName", u"nul", u"\\\\?\\C:\\Work\\Here\\nul"},
    PathFormCase{"deviceNameAsFolder", u"C:\\COM1\\lpt1.EML", u"\\\\?\\C:\\COM1\\lpt1.EML"},
    // The caller's own system paths.
    PathFormCase{"alreadyExtended", u"\\\\?\\C:\\Mail\\..\\x. ", u"\\\\?\\C:\\Mail\\..\\x. "},
    PathFormCase{"alreadyExtendedNetwork", u"\\\\?\\UNC\\server\\share\\a", u"\\\\?\\UNC\\server\\share\\a"},
    PathFormCase{"device", u"\\\\.\\COM1", u"\\\\.\\COM1"},
    PathFormCase{"deviceWithSlashes", u"//./C:/Mail", u"//./C:/Mail"},
    PathFormCase{"ntNameSpace", u"\\??\\C:\\Mail", u"\\??\\C:\\Mail"},
    // Longer than MAX_PATH: the same form, whatever the length.
    PathFormCase{"long", u"C:\\" + kLongTail, u"\\\\?\\C:\\" + kLongTail},
    PathFormCase{"longNetwork", u"\\\\server\\share\\" + kLongTail, u"\\\\?\\UNC\\server\\share\\" + kLongTail}),
    [](const ::testing::TestParamInfo<PathFormCase> &info) { return std::string(info.param.name); });
// clang-format on

// A current folder that the system gave in the \\?\ form, or on a network share.
TEST(ExtendedPathForm, takesCurrentFoldersInEveryFullForm)
{
    const CurrentFolders onShare{[] { return std::u16string(u"\\\\server\\share\\Work"); },
                                 [](char16_t) { return std::u16string(u"\\\\?\\D:\\Deep. \\Folder"); }};
    EXPECT_EQ(ExtendedPathForm(u"a.eml", onShare), u"\\\\?\\UNC\\server\\share\\Work\\a.eml");
    // A path rooted without a drive goes to the root of the current share, not to a drive.
    EXPECT_EQ(ExtendedPathForm(u"\\a.eml", onShare), u"\\\\?\\UNC\\server\\share\\a.eml");
    // Two ".." levels from \\server\share\Work stop at the share root rather than removing the
    // share.
    EXPECT_EQ(ExtendedPathForm(u"..\\..\\a.eml", onShare), u"\\\\?\\UNC\\server\\share\\a.eml");
    EXPECT_EQ(ExtendedPathForm(u"D:..\\a.eml", onShare), u"\\\\?\\D:\\Deep. \\a.eml");

    // Neither current folder is full: the process folder is relative and the drive's folder is
    // empty, so both the relative path and the drive-relative path must be refused.
    const CurrentFolders notFull{[] { return std::u16string(u"Work"); }, [](char16_t) { return std::u16string(); }};
    for (const char16_t *given : {u"a.eml", u"D:a.eml"}) {
        try {
            ExtendedPathForm(given, notFull);
            ADD_FAILURE() << "made full from a relative current folder";
        } catch (const SystemError &error) {
            EXPECT_STREQ(error.what(), "The current folder is not a full path");
        }
    }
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
