/*
 * Checks how message text is written into an mbox record. AppendRecordText appends to a string,
 * AppendRecordTextPieces lists string views and WriteRecordText feeds a RecordTextSink. Each
 * reports whether the text holds an empty line, and RecordEnding turns that flag into the record's
 * closing bytes. Lines are quoted by giving one more '>' to any line made of zero or more '>' and
 * then "From ". MessageTextStart finds where a stored message's own text begins, past a byte order
 * mark and an mbox envelope line.
 */
#include "convert/recordtext.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

struct TextCase {
    const char *name;
    // Held as std::string rather than a C string so that cases can contain NUL bytes.
    std::string input;
    std::string expected;
};

class RecordText : public testing::TestWithParam<TextCase> {};

TEST_P(RecordText, linesAreWrittenByTheMboxRules)
{
    // The prefix shows that the text is appended after out's existing bytes.
    std::string out = "prefix|";
    AppendRecordText(out, GetParam().input);
    // With the default CR LF breaks, a lone CR becomes CR LF and a lone LF is kept. A CR LF is
    // added when the text does not already end in one, so "body\n" ends as "body\n\r\n". Empty
    // text stays empty.
    EXPECT_EQ(out, "prefix|" + GetParam().expected);
}

using namespace std::string_literals;

// Bytes other than CR and LF pass through unchanged, NUL included; the s suffix builds those
// strings, since a plain literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    LineRules, RecordText,
    testing::Values(TextCase{"emptyText", "", ""}, TextCase{"noFinalBreak", "a\r\nb", "a\r\nb\r\n"},
                    TextCase{"crLfThroughout", "a: 1\r\n\r\nbody\r\n", "a: 1\r\n\r\nbody\r\n"},
                    TextCase{"lfOnlyPassesThrough", "a: 1\n\nbody\n", "a: 1\n\nbody\n\r\n"},
                    TextCase{"crOnlyBecomesCrLf", "a: 1\r\rbody\r", "a: 1\r\n\r\nbody\r\n"},
                    TextCase{"loneCrBeforeCrLf", "a\r\r\nb", "a\r\n\r\nb\r\n"},
                    TextCase{"onlyBreaks", "\r\n\r\n", "\r\n\r\n"}, TextCase{"nulBytesKept", "a\0b\r\n"s, "a\0b\r\n"s},
                    TextCase{"eightBitBytesKept", "Subject: \xe9t\xe9\r\n", "Subject: \xe9t\xe9\r\n"}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// "From:", "Fromage" and a bare ">From" are not quoted. A line begins after CR LF, a lone CR or a
// lone LF, and the last line is quoted even with no break after it.
INSTANTIATE_TEST_SUITE_P(FromQuoting, RecordText,
                         testing::Values(TextCase{"atTextStart", "From here\r\n", ">From here\r\n"},
                                         TextCase{"afterCrLf", "x\r\nFrom a\r\n", "x\r\n>From a\r\n"},
                                         TextCase{"afterLoneCr", "x\rFrom a", "x\r\n>From a\r\n"},
                                         TextCase{"afterLoneLf", "x\nFrom a\n", "x\n>From a\n\r\n"},
                                         TextCase{"alreadyQuotedGetsOneMore", "x\r\n>From a\r\n>>From b\r\n",
                                                  "x\r\n>>From a\r\n>>>From b\r\n"},
                                         TextCase{"fromColonUntouched", "From: a@b.c\r\n", "From: a@b.c\r\n"},
                                         TextCase{"notAtLineStart", "x From a\r\n", "x From a\r\n"},
                                         TextCase{"otherWordsUntouched", "Fromage\r\n>From\r\n>Fro",
                                                  "Fromage\r\n>From\r\n>Fro\r\n"},
                                         TextCase{"lastLineWithoutBreak", "x\r\nFrom ", "x\r\n>From \r\n"}),
                         [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// With LF line breaks every CR LF and lone CR becomes LF, and a lone LF ends a line;
// the quoting is the same as with CR LF.
class RecordTextLf : public testing::TestWithParam<TextCase> {};

TEST_P(RecordTextLf, linesEndWithLfAndAreQuotedAlike)
{
    std::string out = "prefix|";
    // A final LF is added when the text does not end in a break, so "a\r\nb" gives "a\nb\n".
    AppendRecordText(out, GetParam().input, LineBreaks::Lf);
    EXPECT_EQ(out, "prefix|" + GetParam().expected);

    // The pieces and the sink give the same bytes as the string.
    std::vector<std::string_view> pieces;
    // Joined in order, the pieces must give exactly the bytes of the string form.
    AppendRecordTextPieces(pieces, GetParam().input, LineBreaks::Lf);
    std::string joined;
    for (const std::string_view piece : pieces)
        joined += piece;
    EXPECT_EQ(joined, GetParam().expected);
}

// "\r\n\r\r\n" reads as CR LF, lone CR, CR LF: three breaks and so three LFs. A CR just before CR
// LF is a break of its own, not part of the pair.
INSTANTIATE_TEST_SUITE_P(LineRules, RecordTextLf,
                         testing::Values(TextCase{"emptyText", "", ""}, TextCase{"noFinalBreak", "a\r\nb", "a\nb\n"},
                                         TextCase{"crLfThroughout", "a: 1\r\n\r\nbody\r\n", "a: 1\n\nbody\n"},
                                         TextCase{"lfOnlyUnchanged", "a: 1\n\nbody\n", "a: 1\n\nbody\n"},
                                         TextCase{"crOnly", "a: 1\r\rbody\r", "a: 1\n\nbody\n"},
                                         TextCase{"loneCrBeforeCrLf", "a\r\r\nb", "a\n\nb\n"},
                                         TextCase{"mixedBreaks", "a\r\nb\nc\rd", "a\nb\nc\nd\n"},
                                         TextCase{"onlyBreaks", "\r\n\r\r\n", "\n\n\n"},
                                         TextCase{"crLfSplitFromItsText", "\r\n", "\n"},
                                         TextCase{"nulAndEightBitKept", "a\0\xe9\r\n"s, "a\0\xe9\n"s}),
                         [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// The line-start rule for quoting is the same as with CR LF; only the breaks around the quoted
// lines change.
INSTANTIATE_TEST_SUITE_P(FromQuoting, RecordTextLf,
                         testing::Values(TextCase{"atTextStart", "From here\r\n", ">From here\n"},
                                         TextCase{"afterCrLf", "x\r\nFrom a\r\n", "x\n>From a\n"},
                                         TextCase{"afterLoneCr", "x\rFrom a", "x\n>From a\n"},
                                         TextCase{"afterLoneLf", "x\nFrom a\n", "x\n>From a\n"},
                                         TextCase{"alreadyQuotedGetsOneMore", "x\r\n>From a\r\n>>From b\r\n",
                                                  "x\n>>From a\n>>>From b\n"},
                                         TextCase{"notAtLineStart", "x From a\r\n", "x From a\n"},
                                         TextCase{"lastLineWithoutBreak", "x\r\nFrom ", "x\n>From \n"}),
                         [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// The end of a record (RecordEnding): the closing empty line, and before it one line
// break more when the text holds no empty line (no line break at its start or right
// after another), so that its header block ends before the closing empty line. The
// string, the pieces and the sink tell alike whether there is one.
struct EndingCase {
    const char *name;
    // The break style used both for the text and for its ending.
    LineBreaks lineBreaks;
    std::string input;
    std::string record; // the text and its ending
};

class RecordTextEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(RecordTextEnding, holdsAnEmptyLineBeforeTheClosingOne)
{
    const EndingCase &c = GetParam();
    std::string text;
    // The flag is true when the written text already holds an empty line. RecordEnding then gives
    // one break, the closing empty line, and otherwise two, so "X: 1\r\n" is followed by
    // "\r\n\r\n".
    const bool emptyLine = AppendRecordText(text, c.input, c.lineBreaks);
    EXPECT_EQ(text + std::string(RecordEnding(emptyLine, c.lineBreaks)), c.record);

    std::vector<std::string_view> pieces;
    // The pieces form and the sink form must report the same flag as the string form for the same
    // input.
    EXPECT_EQ(AppendRecordTextPieces(pieces, c.input, c.lineBreaks), emptyLine);
    // A sink that drops its bytes is enough, since only the returned flag is compared here.
    struct Discard final : RecordTextSink {
        void append(const char *, std::size_t) override {}
    } sink;
    EXPECT_EQ(WriteRecordText(sink, c.input, c.lineBreaks), emptyLine);
}

constexpr LineBreaks kCrLf = LineBreaks::CrLf;
constexpr LineBreaks kLf = LineBreaks::Lf;

// A lone LF kept under CR LF counts as a break, so "X\n\nb\n" holds an empty line. The CR LF added
// after a final LF makes none, so lfsWithoutEmptyLine still gets two breaks before its closing
// line. Empty text holds no empty line and gets both.
INSTANTIATE_TEST_SUITE_P(Cases, RecordTextEnding,
                         testing::Values(EndingCase{"emptyText", kCrLf, "", "\r\n\r\n"},
                                         EndingCase{"headersOnly", kCrLf, "X: 1\r\n", "X: 1\r\n\r\n\r\n"},
                                         EndingCase{"headersOnlyNoFinalBreak", kCrLf, "X: 1", "X: 1\r\n\r\n\r\n"},
                                         EndingCase{"quotedFromLineOnly", kCrLf, "From x", ">From x\r\n\r\n\r\n"},
                                         EndingCase{"emptyFirstLine", kCrLf, "\r\nbody", "\r\nbody\r\n\r\n"},
                                         EndingCase{"emptyLineLast", kCrLf, "X: 1\r\n\r\n", "X: 1\r\n\r\n\r\n"},
                                         EndingCase{"loneCrs", kCrLf, "X\r\rb", "X\r\n\r\nb\r\n\r\n"},
                                         EndingCase{"loneCrBeforeCrLf", kCrLf, "X\r\r\nb", "X\r\n\r\nb\r\n\r\n"},
                                         // A lone LF stays with CR LF line breaks, and readers split lines there.
                                         EndingCase{"lfLf", kCrLf, "X\n\nb\n", "X\n\nb\n\r\n\r\n"},
                                         EndingCase{"lfThenCrLf", kCrLf, "X\n\r\nb", "X\n\r\nb\r\n\r\n"},
                                         EndingCase{"crLfThenLf", kCrLf, "X\r\n\nb", "X\r\n\nb\r\n\r\n"},
                                         EndingCase{"lfEmptyFirstLineWithCrLf", kCrLf, "\nX", "\nX\r\n\r\n"},
                                         EndingCase{"lfsWithoutEmptyLine", kCrLf, "X: 1\nY: 2\n",
                                                    "X: 1\nY: 2\n\r\n\r\n\r\n"},
                                         EndingCase{"lfEmptyText", kLf, "", "\n\n"},
                                         EndingCase{"lfHeadersOnly", kLf, "X: 1\r\nY: 2", "X: 1\nY: 2\n\n\n"},
                                         EndingCase{"lfEmptyLineOfCrLfs", kLf, "X: 1\r\n\r\nb", "X: 1\n\nb\n\n"},
                                         EndingCase{"lfEmptyLineOfLfs", kLf, "X\n\nb\n", "X\n\nb\n\n"},
                                         EndingCase{"lfEmptyLineOfLfThenCrLf", kLf, "X\n\r\nb", "X\n\nb\n\n"},
                                         EndingCase{"lfEmptyLineOfCrLfThenCr", kLf, "X\r\n\rb", "X\n\nb\n\n"},
                                         EndingCase{"lfEmptyFirstLine", kLf, "\nX", "\nX\n\n"}),
                         [](const testing::TestParamInfo<EndingCase> &info) { return std::string(info.param.name); });

struct StartCase {
    const char *name;
    // The whole stored file as read.
    std::string file;
    // The bytes expected from the offset MessageTextStart returns onward.
    std::string message;
};

class MessageStart : public testing::TestWithParam<StartCase> {};

// An envelope is "From ", one sender word, blanks or tabs, a day name, a month, a day number
// padded or not and a time with or without seconds. A year comes after it, or before the time. A
// zone may stand before or after the year, and "remote from" text or trailing blanks may follow.
// Words after the date, an empty or two-word sender, a missing day name or a time like 9:3:7 keep
// the line as message text.
TEST_P(MessageStart, skipsByteOrderMarkAndEnvelopeLine)
{
    const StartCase &c = GetParam();
    // MessageTextStart returns an offset into the file, so the substring from it must be the
    // message's own text.
    EXPECT_EQ(c.file.substr(MessageTextStart(c.file)), c.message);
}

// Only the first line can be an envelope, after an optional complete byte order mark; a partial
// mark is kept as text. The envelope may end in CR LF, LF or a lone CR, and an envelope with no
// break leaves nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageStart,
    testing::Values(StartCase{"plain", "From: a@b\r\n\r\nx", "From: a@b\r\n\r\nx"},
                    StartCase{"byteOrderMark",
                              "\xEF\xBB\xBF"
                              "From: a@b\r\n",
                              "From: a@b\r\n"},
                    StartCase{"envelopeCrLf", "From a@b Mon Jan  5 09:03:07 2009\r\nFrom: a@b\r\n", "From: a@b\r\n"},
                    StartCase{"envelopeLf", "From a@b Mon Jan  5 09:03:07 2009\nFrom: a@b\n", "From: a@b\n"},
                    StartCase{"envelopeCr", "From a@b Mon Jan  5 09:03:07 2009\rFrom: a@b\r", "From: a@b\r"},
                    StartCase{"markThenEnvelope",
                              "\xEF\xBB\xBF"
                              "From a@b Mon Jan  5 09:03:07 2009\r\nX: 1\r\n",
                              "X: 1\r\n"},
                    StartCase{"envelopeOnly", "From a@b Mon Jan  5 09:03:07 2009", ""},
                    StartCase{"onlySecondLineIsNoEnvelope", "X: 1\r\nFrom a@b\r\n", "X: 1\r\nFrom a@b\r\n"},
                    StartCase{"partialMark",
                              "\xEF\xBB"
                              "X: 1",
                              "\xEF\xBB"
                              "X: 1"}),
    [](const testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

// Only a line shaped like an mbox envelope is left out; anything else that starts
// with "From " is the message's own first line.
INSTANTIATE_TEST_SUITE_P(
    EnvelopeShapes, MessageStart,
    testing::Values(StartCase{"dashSender", "From - Mon Jan  5 09:03:07 2009\nX: 1\n", "X: 1\n"},
                    StartCase{"unknownSender", "From ???@??? Mon Jan  5 09:03:07 2009\nX: 1\n", "X: 1\n"},
                    StartCase{"mailerDaemon", "From MAILER-DAEMON Fri Jul  8 12:08:34 2011\nX: 1\n", "X: 1\n"},
                    StartCase{"ourOwnSeparator", "From a@b Mon Jan 05 09:03:07 2009\r\nX: 1\r\n", "X: 1\r\n"},
                    StartCase{"unpaddedDay", "From a@b Mon Jan 5 09:03:07 2009\nX: 1\n", "X: 1\n"},
                    StartCase{"noSeconds", "From a@b Mon Jan  5 09:03 2009\nX: 1\n", "X: 1\n"},
                    StartCase{"zoneBeforeYear", "From a@b Mon Jan  5 09:03:07 PST 2009\nX: 1\n", "X: 1\n"},
                    StartCase{"zoneAfterYear", "From a@b Mon Jan  5 09:03:07 2009 -0800\nX: 1\n", "X: 1\n"},
                    StartCase{"yearBeforeTime", "From a@b Mon Jan  5 2009 09:03:07\nX: 1\n", "X: 1\n"},
                    StartCase{"uucpRemoteFrom", "From a@b Mon Jan  5 09:03:07 2009 remote from x\nX: 1\n", "X: 1\n"},
                    StartCase{"tabsAndTrailingBlanks", "From a@b\tMon Jan  5 09:03:07 2009 \nX: 1\n", "X: 1\n"},
                    StartCase{"prose", "From the desk of Ann: please read\r\nX: 1\r\n",
                              "From the desk of Ann: please read\r\nX: 1\r\n"},
                    StartCase{"wordsAfterTheDate", "From a@b Mon Jan  5 09:03:07 2009 was sent\nX",
                              "From a@b Mon Jan  5 09:03:07 2009 was sent\nX"},
                    StartCase{"noSender", "From  Mon Jan 05 09:03:07 2009\nX", "From  Mon Jan 05 09:03:07 2009\nX"},
                    StartCase{"twoWordSender", "From Ann Lee Mon Jan  5 09:03:07 2009\nX",
                              "From Ann Lee Mon Jan  5 09:03:07 2009\nX"},
                    StartCase{"noDayName", "From a@b Jan  5 09:03:07 2009\nX", "From a@b Jan  5 09:03:07 2009\nX"},
                    StartCase{"badTime", "From a@b Mon Jan  5 9:3:7 2009\nX", "From a@b Mon Jan  5 9:3:7 2009\nX"},
                    StartCase{"senderOnly", "From a@b\nX", "From a@b\nX"}),
    [](const testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quorvex
