#include "convert/linebreak.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The first CR or LF at or after pos, byte by byte.
std::size_t firstBreak(std::string_view text, std::size_t pos)
{
    for (; pos < text.size(); ++pos) {
        if (text[pos] == '\r' || text[pos] == '\n')
            return pos;
    }
    return kNone;
}

// Each break kind at every offset of texts long enough to cross several 16-byte
// blocks and end in a partial one, searched from every start: a block boundary, the
// tail after the last whole block and a break just before the start are where a
// vectorised search goes wrong. The filler holds bytes above 0x7F and the bytes next
// to CR and LF, which a signed or an off-by-one compare would take for a break.
TEST(FindLineBreak, findsTheFirstBreakFromEveryStart)
{
    const std::string filler = "ab\x0b\x0c\x0e\x09\x8a\x8d\xff\xcd\xe9 From x\x0a"; // LF last
    for (const char breakByte : {'\r', '\n'}) {
        for (std::size_t length = 0; length <= 50; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text;
                for (std::size_t i = 0; i < length; ++i)
                    text += filler[i % (filler.size() - 1)]; // no LF from the filler
                if (at < length)
                    text[at] = breakByte;
                for (std::size_t pos = 0; pos <= length + 1; ++pos) {
                    ASSERT_EQ(FindLineBreak(text, pos), firstBreak(text, pos))
                        << "length " << length << ", break at " << at << ", from " << pos;
                }
            }
        }
    }
}

TEST(FindLineBreak, takesTheNearerOfCrAndLf)
{
    struct Case {
        std::string text;
        std::size_t pos;
        std::size_t expected;
    };
    const Case cases[] = {
        {"abc\r\ndef", 0, 3},
        {"abc\r\ndef", 4, 4},
        {"abc\n\rdef", 0, 3},
        {std::string(40, 'x') + "\n" + std::string(3, 'y') + "\r", 0, 40},
        {std::string(40, 'x') + "\r" + std::string(30, 'y') + "\n", 41, 71},
        {std::string(100, 'x'), 0, kNone},
        {"", 0, kNone},
        {std::string(1, '\0') + "\n", 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindLineBreak(c.text, c.pos), c.expected) << testing::PrintToString(c.text) << " from " << c.pos;
}

} // namespace
} // namespace quorvex
