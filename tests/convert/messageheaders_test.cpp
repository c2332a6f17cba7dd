#include "fileerror.h"
#include "messageheaders.h"
#include "oledate.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace quorvex {
namespace {

// 2001-09-09 01:46:40 UTC, the file time used when a message has no usable date.
constexpr std::int64_t kFileTime = 1000000000;
constexpr const char *kFileTimeText = "Sun Sep 09 01:46:40 2001";

struct HeaderCase {
    const char *name;
    std::string message;
    const char *sender;
    const char *date;
};

class SeparatorValues : public testing::TestWithParam<HeaderCase> {};

TEST_P(SeparatorValues, comeFromTheHeaderBlock)
{
    const HeaderCase &c = GetParam();
    MessageHeaders headers;
    headers.LoadFromBytes(c.message, kFileTime);
    EXPECT_EQ(headers.SenderAddress(), c.sender);
    EXPECT_EQ(FormatMboxDate(headers.Date()), c.date);
}

constexpr const char *kDate = "Date: Mon, 5 Jan 2009 09:03:07 +0000\r\n";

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
        HeaderCase{"quotedLocalPartSpacesBecomeDashes", std::string("From: \"a b\"@x.com\r\n") + kDate,
                   "\"a-b\"@x.com", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"missingFromUsesSender", std::string("Sender: s@x.com\r\n") + kDate, "s@x.com",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"unusableFromUsesReturnPath", std::string("From: <>\r\nReturn-Path: <r@x.com>\r\n") + kDate,
                   "r@x.com", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"emptyReturnPathGivesDaemon", std::string("Return-Path: <>\r\n") + kDate, "MAILER-DAEMON",
                   "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"byteOrderMarkInFront", std::string("\xEF\xBB\xBF" "From: ann@example.com\r\n") + kDate,
                   "ann@example.com", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"envelopeLineInFront",
                   std::string("From other@x.org Sat Jan  3 00:00:00 2009\r\nFrom: ann@example.com\r\n") + kDate,
                   "ann@example.com", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"crOnlyBreaks", "From: ann@example.com\rDate: Mon, 5 Jan 2009 09:03:07 +0000\r\rFrom: b@x\r",
                   "ann@example.com", "Mon Jan 05 09:03:07 2009"},
        HeaderCase{"bodyIsNotHeader", "X-A: 1\r\n\r\nFrom: b@x.com\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n",
                   "MAILER-DAEMON", kFileTimeText}),
    [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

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
        HeaderCase{"impossibleDayUsesFileTime", "From: a@x\r\nDate: Tue, 31 Feb 2009 10:00:00 +0000\r\n", "a@x",
                   kFileTimeText}),
    [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NotMessages, SeparatorValues,
    testing::Values(HeaderCase{"empty", "", "MAILER-DAEMON", kFileTimeText},
                    HeaderCase{"binary", std::string("\0\x01\xff\xfe\r\n\x80garbage", 14), "MAILER-DAEMON",
                               kFileTimeText},
                    HeaderCase{"plainText", "Hello there,\r\nhow are you?\r\n", "MAILER-DAEMON", kFileTimeText}),
    [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

TEST(HeaderBlock, keepsTheSenderAndDateFields_upToTheFirstEmptyLine)
{
    struct Case {
        const char *name;
        std::string text;
        std::string block;
    } cases[] = {
        {"crLf", "From: a\r\nX: 1\r\nDate: d\r\n\r\nSender: body", "From: a\nDate: d\n\n"},
        {"crOnly", "From: a\rX: 1\rDate: d\r\rSender: body", "From: a\nDate: d\n\n"},
        {"lfOnly", "From: a\nX: 1\nDate: d\n\nSender: body", "From: a\nDate: d\n\n"},
        {"continuationsFollowTheirField", "X: 1\r\n cont\r\nFROM : a\r\n\tb\r\n", "FROM : a\n\tb\n\n"},
        {"topmostReceivedOnly", "Received: one\r\n x\r\nReceived: two\r\nreturn-path: <r>\r\nSender: s\r\n",
         "Received: one\n x\nreturn-path: <r>\nSender: s\n\n"},
        {"noHeaders", "\r\nFrom: body", "\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HeaderBlockOf(c.text), c.block) << c.name;

    std::string endless = "From: a\r\n";
    while (endless.size() < 3 * MessageHeaders::kHeaderLimit)
        endless += "Date: " + std::string(100, 'x') + "\r\n";
    EXPECT_LE(HeaderBlockOf(endless).size(), MessageHeaders::kHeaderLimit + 2);
}

TEST(MessageHeadersLoad, readsTheFile_andFallsBackToItsModificationTime)
{
    test::TempDir dir;
    const std::string path = dir / "a.eml";
    test::writeFile(path, "From: ann@example.com\r\nSubject: no date\r\n\r\nbody\r\n");
    const utimbuf times{kFileTime, kFileTime};
    ASSERT_EQ(utime(path.c_str(), &times), 0);

    MessageHeaders headers;
    headers.Load(path);
    EXPECT_EQ(headers.SenderAddress(), "ann@example.com");
    EXPECT_EQ(FormatMboxDate(headers.Date()), kFileTimeText);
}

TEST(MessageHeadersLoad, hugeHeaderBlockWithoutEnd_isCutNotReadWhole)
{
    test::TempDir dir;
    const std::string path = dir / "big.eml";
    std::string bytes = "From: ann@example.com\r\n";
    while (bytes.size() < 4 * MessageHeaders::kHeaderLimit)
        bytes += "X-Filler: " + std::string(70, 'f') + "\r\n";
    test::writeFile(path, bytes);
    MessageHeaders headers;
    headers.Load(path);
    EXPECT_EQ(headers.SenderAddress(), "ann@example.com");
}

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
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos);
        }
    }
}

} // namespace
} // namespace quorvex
