/*
 * Tests IsEmlPath. It accepts a path ending in ".eml" in any ASCII case once outer spaces are
 * trimmed, so even ".eml" on its own passes.
 */
#include "sourcelist/emlfilter.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quorvex {
namespace {

TEST(IsEmlPath, acceptsOnlyEmlEndingInAnyCaseIgnoringOuterSpaces)
{
    struct Case {
        std::string_view path;
        bool accepted;
    };
    // Only the space character is trimmed, so a trailing tab rejects "x.eml". Non-ASCII letters
    // are not case-folded.
    const Case cases[] = {
        {"a.eml", true},    {"/mail/Inbox/a.EML", true},
        {"a.Eml", true},    {"a.eml  ", true},
        {"  a.eml", true},  {".eml", true},
        {"x.emlx", false},  {"x.eml.txt", false},
        {"x.eml\t", false}, // only ' ' is trimmed
        {"x.e ml", false},  {"eml", false},
        {".em", false},     {"", false},
        {"    ", false},    {"x.\xc3\x89ml", false}, // non-ASCII 'E' is not folded
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsEmlPath(c.path), c.accepted) << "'" << c.path << "'";
}

} // namespace
} // namespace quorvex
