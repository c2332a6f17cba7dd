#include "recordtext.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

struct TextCase {
    const char *name;
    std::string input;
    std::string expected;
};

class RecordText : public testing::TestWithParam<TextCase> {};

TEST_P(RecordText, linesAreWrittenByTheMboxRules)
{
    std::string out = "prefix|";
    AppendRecordText(out, GetParam().input);
    EXPECT_EQ(out, "prefix|" + GetParam().expected);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    LineRules, RecordText,
    testing::Values(
        TextCase{"emptyText", "", ""},
        TextCase{"noFinalBreak", "a\r\nb", "a\r\nb\r\n"},
        TextCase{"crLfThroughout", "a: 1\r\n\r\nbody\r\n", "a: 1\r\n\r\nbody\r\n"},
        TextCase{"lfOnlyPassesThrough", "a: 1\n\nbody\n", "a: 1\n\nbody\n\r\n"},
        TextCase{"crOnlyBecomesCrLf", "a: 1\r\rbody\r", "a: 1\r\n\r\nbody\r\n"},
        TextCase{"loneCrBeforeCrLf", "a\r\r\nb", "a\r\n\r\nb\r\n"},
        TextCase{"onlyBreaks", "\r\n\r\n", "\r\n\r\n"},
        TextCase{"nulBytesKept", "a\0b\r\n"s, "a\0b\r\n"s},
        TextCase{"eightBitBytesKept", "Subject: \xe9t\xe9\r\n", "Subject: \xe9t\xe9\r\n"}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FromQuoting, RecordText,
    testing::Values(
        TextCase{"atTextStart", "From here\r\n", ">From here\r\n"},
        TextCase{"afterCrLf", "x\r\nFrom a\r\n", "x\r\n>From a\r\n"},
        TextCase{"afterLoneCr", "x\rFrom a", "x\r\n>From a\r\n"},
        TextCase{"afterLoneLf", "x\nFrom a\n", "x\n>From a\n\r\n"},
        TextCase{"alreadyQuotedGetsOneMore", "x\r\n>From a\r\n>>From b\r\n", "x\r\n>>From a\r\n>>>From b\r\n"},
        TextCase{"fromColonUntouched", "From: a@b.c\r\n", "From: a@b.c\r\n"},
        TextCase{"notAtLineStart", "x From a\r\n", "x From a\r\n"},
        TextCase{"otherWordsUntouched", "Fromage\r\n>From\r\n>Fro", "Fromage\r\n>From\r\n>Fro\r\n"},
        TextCase{"lastLineWithoutBreak", "x\r\nFrom ", "x\r\n>From \r\n"}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

struct StartCase {
    const char *name;
    std::string file;
    std::string message;
};

class MessageStart : public testing::TestWithParam<StartCase> {};

TEST_P(MessageStart, skipsByteOrderMarkAndEnvelopeLine)
{
    const StartCase &c = GetParam();
    EXPECT_EQ(c.file.substr(MessageTextStart(c.file)), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageStart,
    testing::Values(StartCase{"plain", "From: a@b\r\n\r\nx", "From: a@b\r\n\r\nx"},
                    StartCase{"byteOrderMark", "\xEF\xBB\xBF" "From: a@b\r\n", "From: a@b\r\n"},
                    StartCase{"envelopeCrLf", "From a@b Mon Jan  5 09:03:07 2009\r\nFrom: a@b\r\n", "From: a@b\r\n"},
                    StartCase{"envelopeLf", "From a@b Mon Jan  5 09:03:07 2009\nFrom: a@b\n", "From: a@b\n"},
                    StartCase{"envelopeCr", "From a@b Mon Jan  5 09:03:07 2009\rFrom: a@b\r", "From: a@b\r"},
                    StartCase{"markThenEnvelope", "\xEF\xBB\xBF" "From a@b Mon Jan  5 09:03:07 2009\r\nX: 1\r\n", "X: 1\r\n"},
                    StartCase{"envelopeOnly", "From a@b Mon Jan  5 09:03:07 2009", ""},
                    StartCase{"onlySecondLineIsNoEnvelope", "X: 1\r\nFrom a@b\r\n", "X: 1\r\nFrom a@b\r\n"},
                    StartCase{"partialMark", "\xEF\xBB" "X: 1", "\xEF\xBB" "X: 1"}),
    [](const testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quorvex
