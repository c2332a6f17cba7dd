/*
 * Tests how MessageHeaders picks the mbox separator's sender and date out of raw message bytes,
 * how ReadHeaderFields unfolds the header block, how a long sender is cut, and how Load reads a
 * file. Each parameterized case pairs input bytes with the sender text and the FormatMboxDate text
 * expected after LoadFromBytes. When the header block gives no usable date, the time passed in is
 * used, and when no address is found the sender is MAILER-DAEMON. Hostile inputs check that
 * reading finishes with a result rather than recursing. File loading checks the modification-time
 * fallback and that FileError names the path and reason.
 */
#include "convert/fileerror.h"
#include "convert/headerfields.h"
#include "convert/messageheaders.h"
#include "convert/oledate.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>


namespace quorvex {
namespace {

// 2001-09-09 01:46:40 UTC, the file time used when a message has no usable date.
constexpr std::int64_t kFileTime = 1000000000;
// The text FormatMboxDate gives for kFileTime; every case whose header block yields no valid Date
// or Received date expects exactly this.
constexpr const char *kFileTimeText = "Sun Sep 09 01:46:40 2001";

// One case: its name becomes the test name suffix; sender and date are the expected SenderAddress
// and formatted Date.
struct HeaderCase {
    const char *name;
    std::string message;
    const char *sender;
    const char *date;
};

class SeparatorValues : public testing::TestWithParam<HeaderCase> {};

// LoadFromBytes takes the message bytes and the time to fall back on, so no file is involved here.
TEST_P(SeparatorValues, comeFromTheHeaderBlock)
{
    const HeaderCase &c = GetParam();
    MessageHeaders headers;
    headers.LoadFromBytes(c.message, kFileTime);
    EXPECT_EQ(headers.SenderAddress(), c.sender);
    EXPECT_EQ(FormatMboxDate(headers.Date()), c.date);
}

// A valid Date line shared by the sender cases, so only the sender part varies and every one
// expects the same date.
constexpr const char *kDate = "Date: Mon, 5 Jan 2009 09:03:07 +0000\r\n";

// The sender fallback runs From, then Sender, then Return-Path, then MAILER-DAEMON. An empty
// Return-Path gives MAILER-DAEMON too. The NUL case passes length 15 because the embedded NUL
// would otherwise end the literal. In bodyIsNotHeader the From and Date come after the empty line,
// so they are body text and both fallbacks apply.
INSTANTIATE_TEST_SUITE_P(
    Senders, SeparatorValues,
    testing::Values(
        HeaderCase{"bareAddress", std::string("From: ann@example.com\r\n") + kDate, "ann@example.com",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"displayName", std::string("From: \"Ann Lee\" <ann@example.com>\r\n") + kDate, "ann@example.com",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"encodedWord", std::string("From: =?UTF-8?B?SsO2cmc=?= <j@x.de>\r\n") + kDate, "j@x.de",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"commentAndObsoleteSpacing", std::string("From: ann (Ann) @ example.com\r\n") + kDate,
                   "ann@example.com", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"foldedHeader", std::string("From: Ann\r\n <ann@example.com>\r\n") + kDate, "ann@example.com",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"firstOfSeveral", std::string("From: a@x.com, b@y.com\r\n") + kDate, "a@x.com",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"groupGivesFirstMember", std::string("From: Team: a@x.com, b@y.com;\r\n") + kDate, "a@x.com",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"emptyGroupThenMailbox", std::string("From: none:;, b@y.com\r\n") + kDate, "b@y.com",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"quotedLocalPartSpacesBecomeDashes", std::string("From: \"a b\"@x.com\r\n") + kDate, "\"a-b\"@x.com",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"missingFromUsesSender", std::string("Sender: s@x.com\r\n") + kDate, "s@x.com",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"unusableFromUsesReturnPath", std::string("From: <>\r\nReturn-Path: <r@x.com>\r\n") + kDate,
                   "r@x.com", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"nulBecomesDash", std::string("From: <a\0b@x>\r\n", 15) + kDate, "a-b@x",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"controlCharactersBecomeDashes", std::string("From: \"a\x01\tb\x7f\"@x\r\n") + kDate, "\"a--b-\"@x",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"raw8BitKeptByteForByte",
                   std::string("From: J\xF6"
                               "rg <j\xF6"
                               "rg@b\xFC"
                               "cher.de>\r\n")
                       + kDate,
                   "j\xF6"
                   "rg@b\xFC"
                   "cher.de",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"punycodeKept", std::string("From: a@xn--bcher-kva.example\r\n") + kDate, "a@xn--bcher-kva.example",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"fromWithoutAddressUsesSender", std::string("From: Ann Lee\r\nSender: s@x.com\r\n") + kDate,
                   "s@x.com", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"emptyReturnPathGivesDaemon", std::string("Return-Path: <>\r\n") + kDate, "MAILER-DAEMON",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"byteOrderMarkInFront",
                   std::string("\xEF\xBB\xBF"
                               "From: ann@example.com\r\n")
                       + kDate,
                   "ann@example.com", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"envelopeLineInFront",
                   std::string("From other@x.org Sat Jan  3 00:00:00 2009\r\nFrom: ann@example.com\r\n") + kDate,
                   "ann@example.com", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"crOnlyBreaks", "From: ann@example.com\rDate: Mon, 5 Jan 2009 09:03:07 +0000\r\rFrom: b@x\r",
                   "ann@example.com", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"bodyIsNotHeader", "X-A: 1\r\n\r\nFrom: b@x.com\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n",
                   "MAILER-DAEMON", kFileTimeText}),
    [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

// Dates are converted to UTC, e.g. 23:30 at -0800 becomes 07:30 the next day. Two-digit years map
// 09 and 49 to 20xx and 55 and 69 to 19xx. A three-digit year adds 1900, so 105 gives 2005. A
// missing, unparsable or out-of-range Date falls back to the first Received line's date, here Tue
// Jan 06 and not the later Mon Jan 05. Only with no Received date, as with 31 Feb, is the file
// time used.
INSTANTIATE_TEST_SUITE_P(
    Dates, SeparatorValues,
    testing::Values(
        HeaderCase{"convertedToUtc", "From: a@x\r\nDate: Mon, 5 Jan 2009 23:30:00 -0800\r\n", "a@x",
                   "Tue Jan 06 07:30:00 2009"},
        HeaderCase{"namedZone", "From: a@x\r\nDate: Mon, 5 Jan 2009 09:03:07 EST\r\n", "a@x",
                   "Mon Jan 05 14:03:07 2009"},
        HeaderCase{"noWeekdayAndComment", "From: a@x\r\nDate: 5 Jan 2009 09:03:07 +0100 (CET)\r\n", "a@x",
                   "Mon Jan 05 08:03:07 2009"},
        HeaderCase{"twoDigitYear09", "From: a@x\r\nDate: 5 Jan 09 09:03:07 GMT\r\n", "a@x", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"twoDigitYear55", "From: a@x\r\nDate: 5 Jan 55 09:03:07 GMT\r\n", "a@x", "Wed Jan 05 09:03:07 1955"},
        HeaderCase{"twoDigitYear69", "From: a@x\r\nDate: 5 Jan 69 09:03:07 GMT\r\n", "a@x", "Sun Jan 05 09:03:07 1969"},
        HeaderCase{"twoDigitYear49", "From: a@x\r\nDate: 5 Jan 49 09:03:07 GMT\r\n", "a@x", "Tue Jan 05 09:03:07 2049"},
        HeaderCase{"fourDigitYear2055Kept", "From: a@x\r\nDate: 5 Jan 2055 09:03:07 GMT\r\n", "a@x",
                   "Tue Jan 05 09:03:07 2055"},
        HeaderCase{"garbageUsesReceived",
                   "Received: from a by b; Tue, 6 Jan 2009 10:00:00 +0000\r\nReceived: from c by a; Mon, 5 Jan 2009 "
                   "10:00:00 +0000\r\nFrom: a@x\r\nDate: someday\r\n",
                   "a@x", "Tue Jan 06 10:00:00 2009"},
        HeaderCase{"missingUsesReceived", "Received: from a\r\n by b; Tue, 6 Jan 2009 10:00:00 +0000\r\nFrom: a@x\r\n",
                   "a@x", "Tue Jan 06 10:00:00 2009"},
        HeaderCase{"nothingUsesFileTime", "From: a@x\r\nReceived: from a by b\r\n", "a@x", kFileTimeText},
        HeaderCase{"lowerCaseZone", "From: a@x\r\nDate: thu, 16 apr 2020 16:25:39 est\r\n", "a@x",
                   "Thu Apr 16 21:25:39 2020"},
        HeaderCase{"yearBefore1969", "From: a@x\r\nDate: 1 Jan 1950 12:00:00 +0000\r\n", "a@x",
                   "Sun Jan 01 12:00:00 1950"},
        HeaderCase{"threeDigitYear", "From: a@x\r\nDate: 5 Jan 105 09:03:07 +0000\r\n", "a@x",
                   "Wed Jan 05 09:03:07 2005"},
        HeaderCase{"militaryZoneIsUtc", "From: a@x\r\nDate: Mon, 5 Jan 2009 09:03:07 K\r\n", "a@x",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"outOfRangeUsesReceived",
                   "From: a@x\r\nDate: Mon, 5 Jan 2009 25:03:07 +0000\r\nReceived: by b; 6 Jan 2009 10:00:00 +0000\r\n",
                   "a@x", "Tue Jan 06 10:00:00 2009"},
        HeaderCase{"impossibleDayUsesFileTime", "From: a@x\r\nDate: Tue, 31 Feb 2009 10:00:00 +0000\r\n", "a@x",
                   kFileTimeText}),
    [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

// Inputs with no recognizable header field give both fallbacks. The binary case's explicit length
// 14 keeps its leading NUL and the rest.
INSTANTIATE_TEST_SUITE_P(NotMessages, SeparatorValues,
                         testing::Values(HeaderCase{"empty", "", "MAILER-DAEMON", kFileTimeText},
                                         HeaderCase{"binary", std::string("\0\x01\xff\xfe\r\n\x80garbage", 14),
                                                    "MAILER-DAEMON", kFileTimeText},
                                         HeaderCase{"plainText", "Hello there,\r\nhow are you?\r\n", "MAILER-DAEMON",
                                                    kFileTimeText}),
                         [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

// Field values keep everything after the colon, leading space included. The block ends at the
// first empty line in CR LF, lone CR or lone LF style. Names match without regard to case, even
// with a space before the colon. A continuation line is appended with its leading whitespace, so "
// a" and "\tb" give " a\tb".
TEST(HeaderFields, unfoldedFromTheHeaderBlock_upToTheFirstEmptyLine)
{
    struct Case {
        const char *name;
        std::string text;
        std::string from;
        std::string date;
    } cases[] = {
        {"crLf", "From: a\r\nX: 1\r\nDate: d\r\n\r\nSender: body", " a", " d"},
        {"crOnly", "From: a\rX: 1\rDate: d\r\rDate: body", " a", " d"},
        {"lfOnly", "From: a\nX: 1\nDate: d\n\nDate: body", " a", " d"},
        {"continuationsFollowTheirField", "X: 1\r\n cont\r\nFROM : a\r\n\tb\r\n", " a\tb", ""},
        {"firstOfEachNameCounts", "date: d1\r\nFrom: a\r\nDate: d2\r\nFrom: b\r\n", " a", " d1"},
        {"linesWithoutColonPassedOver", "garbage line\r\nFrom: a\r\n", " a", ""},
        {"noHeaders", "\r\nFrom: body", "", ""},
    };
    for (const Case &c : cases) {
        // The second argument is the byte limit on how much of the header block is read.
        const HeaderFields fields = ReadHeaderFields(c.text, MessageHeaders::kHeaderLimit);
        EXPECT_EQ(fields.from, c.from) << c.name;
        EXPECT_EQ(fields.date, c.date) << c.name;
    }

    // Only the first Received counts, unfolded to " one x". A limit of 1000 bytes is well past
    // this short block.
    const HeaderFields received = ReadHeaderFields(
        "Received: one\r\n x\r\nReceived: two\r\nreturn-path: <r>\r\nSender: s\r\n", 1000);
    EXPECT_EQ(received.received, " one x");
    EXPECT_EQ(received.returnPath, " <r>");
    EXPECT_EQ(received.sender, " s");

    // A single field folded on past three times the limit, so the From after it lies beyond what
    // is read and hasFrom stays false.
    std::string endless = "X: a\r\n";
    while (endless.size() < 3 * MessageHeaders::kHeaderLimit)
        endless += " " + std::string(100, 'x') + "\r\n";
    endless += "From: late@x.com\r\n";
    EXPECT_FALSE(ReadHeaderFields(endless, MessageHeaders::kHeaderLimit).hasFrom);
}

// The sender is cut to kSenderLimit bytes without splitting a UTF-8 sequence. With limit-1 'a'
// bytes, a two-byte character would end at limit+1 and is dropped, leaving limit-1. With limit-2
// bytes it ends exactly at the limit and is kept. With limit-2 bytes, a four-byte character would
// end at limit+2 and is dropped, leaving limit-2.
TEST(SeparatorSender, longAddressIsCutAtACharacterBoundary)
{
    struct Case {
        const char *name;
        std::string local;
        std::size_t expectedSize;
    } cases[] = {
        {"ascii", std::string(2000, 'a'), MessageHeaders::kSenderLimit},
        // A two-byte character straddling the limit is left out whole.
        {"utf8CharacterStraddling",
         std::string(MessageHeaders::kSenderLimit - 1, 'a') + "\xC3\xA9" + std::string(100, 'b'),
         MessageHeaders::kSenderLimit - 1},
        {"utf8CharacterEndingAtTheLimit",
         std::string(MessageHeaders::kSenderLimit - 2, 'a') + "\xC3\xA9" + std::string(100, 'b'),
         MessageHeaders::kSenderLimit},
        {"fourByteCharacterStraddling",
         std::string(MessageHeaders::kSenderLimit - 2, 'a') + "\xF0\x9F\x98\x80" + std::string(100, 'b'),
         MessageHeaders::kSenderLimit - 2},
        // Bytes that are not UTF-8: cut at the limit all the same.
        {"continuationBytesOnly", std::string(MessageHeaders::kSenderLimit - 4, 'a') + std::string(100, '\x80'),
         MessageHeaders::kSenderLimit},
    };
    for (const Case &c : cases) {
        MessageHeaders headers;
        // The empty line closes the header block right after From; the date is not checked here.
        headers.LoadFromBytes("From: " + c.local + "@example.com\r\n\r\n", kFileTime);
        EXPECT_EQ(headers.SenderAddress().size(), c.expectedSize) << c.name;
        // The kept sender must be an exact prefix of the full address, not only the right length.
        EXPECT_EQ(headers.SenderAddress(), (c.local + "@example.com").substr(0, c.expectedSize)) << c.name;
    }
}

// Header blocks of 256 KiB built to make a careless reader recurse or rescan: they
// must read (the fuzz corpus holds the same shapes; bench/headerbench times them).
TEST(HostileHeaders, readWholeWithoutRecursionOrRescans)
{
    // Runs of 60 KiB of opening and then closing parentheses; the nested comments in both From and
    // Date are skipped, and the -0500 date is still converted.
    const std::size_t half = 60 * 1024;
    struct Case {
        const char *name;
        std::string message;
        const char *sender;
        const char *date;
    } cases[] = {
        {"nestedComments",
         "From: " + std::string(half, '(') + "x" + std::string(half, ')') + " <ann@example.com>\r\nDate: "
             + std::string(half, '(') + std::string(half, ')') + "Thu, 16 Apr 2020 16:25:39 -0500\r\n",
         "ann@example.com", "Thu Apr 16 21:25:39 2020"},
        {"unclosedNestedComments", "From: " + std::string(200 * 1024, '(') + "\r\nDate: (((\r\n", "MAILER-DAEMON",
         kFileTimeText},
        {"strayClosingParentheses", "From: " + std::string(200 * 1024, ')') + "ann@example.com\r\n", "ann@example.com",
         kFileTimeText},
        {"twoHundredThousandColons", "From: " + std::string(200000, ':') + "\r\n", "MAILER-DAEMON", kFileTimeText},
        {"hundredThousandAddressesWithoutAddress",
         [] {
             // A hundred thousand empty groups ahead of the one real mailbox, which must still be
             // found.
             std::string m = "From: ";
             for (int i = 0; i < 100000; ++i)
                 m += ":;";
             return m + " ann@example.com\r\n";
         }(),
         "ann@example.com", kFileTimeText},
        {"longFoldedLines",
         [] {
             // A Received field folded over 200 long lines before its date, then a From folded
             // over 50 lines before its address; both values survive unfolding.
             std::string m = "Received: from a by b;\r\n";
             for (int i = 0; i < 200; ++i)
                 m += " " + std::string(998, 'x') + "\r\n";
             m += " Thu, 16 Apr 2020 16:25:39 +0000\r\nFrom: Ann\r\n";
             for (int i = 0; i < 50; ++i)
                 m += " " + std::string(998, 'y') + "\r\n";
             return m + " <ann@example.com>\r\n";
         }(),
         "ann@example.com", "Thu Apr 16 16:25:39 2020"},
        {"unclosedQuotedString", "From: \"" + std::string(200 * 1024, 'a') + "\r\n", "MAILER-DAEMON", kFileTimeText},
    };
    // Only the results matter here; a case that recursed without bound or rescanned would crash or
    // take far longer, not give another value.
    for (const Case &c : cases) {
        MessageHeaders headers;
        headers.LoadFromBytes(c.message, kFileTime);
        EXPECT_EQ(headers.SenderAddress(), c.sender) << c.name;
        EXPECT_EQ(FormatMboxDate(headers.Date()), c.date) << c.name;
    }
}

// The message has neither Date nor Received, so Load must take the date from the file's
// modification time, set here to kFileTime.
TEST(MessageHeadersLoad, readsTheFile_andFallsBackToItsModificationTime)
{
    test::TempDir dir;
    const std::string path = dir / "a.eml";
    test::writeFile(path, "From: ann@example.com\r\nSubject: no date\r\n\r\nbody\r\n");
    test::setModificationTime(path, kFileTime);

    MessageHeaders headers;
    headers.Load(path);
    EXPECT_EQ(headers.SenderAddress(), "ann@example.com");
    EXPECT_EQ(FormatMboxDate(headers.Date()), kFileTimeText);
}

TEST(MessageHeadersLoad, hugeHeaderBlockWithoutEnd_isCutNotReadWhole)
{
    test::TempDir dir;
    const std::string path = dir / "big.eml";
    // Four times the header limit with no empty line; the From on the first line must still be
    // read from the part that is taken.
    std::string bytes = "From: ann@example.com\r\n";
    while (bytes.size() < 4 * MessageHeaders::kHeaderLimit)
        bytes += "X-Filler: " + std::string(70, 'f') + "\r\n";
    test::writeFile(path, bytes);
    MessageHeaders headers;
    headers.Load(path);
    EXPECT_EQ(headers.SenderAddress(), "ann@example.com");
}

// The reasons are the system's error texts; reading the temporary directory itself gives the
// directory case.
TEST(MessageHeadersLoad, unreadableFiles_failNamingThePathAndReason)
{
    test::TempDir dir;
    struct Case {
        std::string path;
        const char *reason;
    } cases[] = {
        {dir / "missing.eml", "No such file or directory"},
        {dir.path(), "Is a directory"},
    };
    for (const Case &c : cases) {
        MessageHeaders headers;
        try {
            headers.Load(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const FileError &error) {
            EXPECT_EQ(error.path(), c.path);
            EXPECT_EQ(error.reason(), c.reason);
            // what() must mention the path as well as carrying it in path().
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos);
        }
    }
}

} // namespace
} // namespace quorvex
