#include "convert/fileerror.h"
#include "convert/mboxtail.h"
#include "convert/mboxwriter.h"
#include "testsupport/tempdir.h"

#include "testsupport/memoryfile.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

constexpr std::string_view kMessage =
    "From: Ann <ann@example.com>\r\n"
    "Date: Mon, 5 Jan 2009 09:03:07 +0000\r\n"
    "\r\n"
    "Hello.\r\n";
constexpr std::string_view kRecord =
    "From ann@example.com Mon Jan 05 09:03:07 2009\r\n"
    "From: Ann <ann@example.com>\r\n"
    "Date: Mon, 5 Jan 2009 09:03:07 +0000\r\n"
    "\r\n"
    "Hello.\r\n"
    "\r\n";

// A record of ours with empty lines and quoted "From " lines inside, which must not
// be taken for record starts.
const std::string kTrickyRecord =
    "From bob@example.com Tue Jan 06 10:00:00 2009\r\n"
    "Subject: x\r\n"
    "\r\n"
    "\r\n"
    ">From the desk\r\n"
    "\r\n"
    ">>From again\r\n"
    "Fromage\r\n"
    "\r\n";

std::string whole(int count)
{
    std::string mbox;
    for (int i = 0; i < count; ++i)
        mbox += kRecord;
    return mbox;
}

struct TailCase {
    const char *name;
    std::string before;   // the mbox file's bytes before the append
    std::string kept;     // what of them is left (the rest was a torn record)
    bool refused = false; // the append is refused and the file left as it was
};

class TornTail : public testing::TestWithParam<TailCase> {};

TEST_P(TornTail, isCutBackToTheLastWholeRecord_orTheAppendRefused)
{
    const TailCase &c = GetParam();
    test::TempDir dir;
    const std::string mbox = dir / "Inbox.mbox";
    const std::string source = dir / "a.eml";
    test::writeFile(source, kMessage);
    test::writeFile(mbox, c.before);

    std::string notice;
    AppendOptions options;
    options.notice = &notice;
    if (c.refused) {
        try {
            AppendMessageToMbox(mbox, source, options);
            FAIL() << "appended to a file that ends inside something not ours";
        } catch (const FileError &error) {
            EXPECT_EQ(error.path(), mbox);
            EXPECT_EQ(error.messagePath(), source);
            EXPECT_NE(error.reason().find("does not end with a whole record"), std::string::npos) << error.what();
        }
        EXPECT_TRUE(test::readFile(mbox) == c.before);
        return;
    }
    AppendMessageToMbox(mbox, source, options);
    const std::string after = test::readFile(mbox);
    EXPECT_TRUE(after == c.kept + std::string(kRecord))
        << after.size() << " bytes, expected " << c.kept.size() + kRecord.size();
    if (c.kept.size() == c.before.size()) {
        EXPECT_EQ(notice, "");
    } else {
        EXPECT_NE(notice.find("'" + mbox + "'"), std::string::npos) << notice;
        EXPECT_NE(notice.find(std::to_string(c.before.size() - c.kept.size()) + " bytes"), std::string::npos) << notice;
    }
}

const std::string kBigTorn = [] {
    // A torn record longer than the blocks the tail is read in.
    std::string text = "From ann@example.com Mon Jan 05 09:03:07 2009\r\nSubject: big\r\n\r\n";
    while (text.size() < 300 * 1024)
        text += "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\r\n\r\n";
    return text + "01234";
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, TornTail,
    testing::Values(
        TailCase{"empty", "", ""}, TailCase{"wholeRecords", whole(2), whole(2)},
        TailCase{"tornInTheText", whole(2) + std::string(kRecord.substr(0, 80)), whole(2)},
        TailCase{"tornInTheSeparator", whole(1) + "From ann@exa", whole(1)},
        TailCase{"tornInFromItself", whole(1) + "Fro", whole(1)},
        TailCase{"onlyTheClosingLineMissing", whole(1) + std::string(kRecord.substr(0, kRecord.size() - 2)), whole(1)},
        TailCase{"onlyATornRecord", std::string(kRecord.substr(0, 100)), ""},
        TailCase{"tornAfterEmptyLinesAndQuotedFromLines", whole(1) + kTrickyRecord.substr(0, kTrickyRecord.size() - 2),
                 whole(1)},
        TailCase{"tornLongRecord", whole(1) + kBigTorn, whole(1)},
        TailCase{"emptySenderSeparator", whole(1) + "From  Sat Dec 30 00:00:00 1899\r\nX: 1\r\n", whole(1)},
        // A message without an empty line: one line break more before the
        // closing empty line; earlier versions wrote none, and their
        // records are whole too.
        TailCase{"recordOfHeadersOnly", whole(1) + "From a@b Mon Jan 05 09:03:07 2009\r\nX: 1\r\n\r\n\r\n",
                 whole(1) + "From a@b Mon Jan 05 09:03:07 2009\r\nX: 1\r\n\r\n\r\n"},
        TailCase{"recordOfHeadersOnlyAsEarlierVersionsWroteIt",
                 whole(1) + "From a@b Mon Jan 05 09:03:07 2009\r\nX: 1\r\n\r\n",
                 whole(1) + "From a@b Mon Jan 05 09:03:07 2009\r\nX: 1\r\n\r\n"},
        TailCase{"tornRecordOfHeadersOnly", whole(1) + "From a@b Mon Jan 05 09:03:07 2009\r\nX: 1\r\n", whole(1)},
        // Files written by other programs.
        TailCase{"lfMboxEndingWithEmptyLine", "From a@b Mon Jan  5 09:03:07 2009\nX: 1\n\nbody\n\n",
                 "From a@b Mon Jan  5 09:03:07 2009\nX: 1\n\nbody\n\n"},
        TailCase{"lfMboxTorn", "From a@b Mon Jan  5 09:03:07 2009\nX: 1\n\nbo", "", true},
        TailCase{"notAnMbox", "hello\r\n", "", true}, TailCase{"notAnMboxEndingWithEmptyLine", "hello\n\n", "", true},
        TailCase{"fromLineOfAnotherShape", whole(1) + "From the desk of Ann\r\nX: 1\r\n", "", true}),
    [](const testing::TestParamInfo<TailCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quorvex

namespace quorvex {
namespace {

// A run killed after any number of bytes of its record: the tail check always finds
// the end of the last whole record, never earlier, never later. The one thing no
// check can see is a record cut just after one of its own empty lines (or after the
// start of a line "F", "Fr", "Fro", "From" following one): it looks whole, or only
// that fragment goes, and nothing is glued to a torn line either way.
TEST(TornTailEveryCut, endsAtTheLastWholeRecord)
{
    const std::string records[] = {std::string(kRecord), kTrickyRecord,
                                   "From  Sat Dec 30 00:00:00 1899\r\n\r\nx\nFrom y\r\n\r\n", std::string(kRecord)};
    std::string mbox = std::string(kRecord) + kTrickyRecord;
    const std::size_t firstBoundary = mbox.size();
    std::vector<std::size_t> boundaries{firstBoundary};
    for (const std::string &record : records) {
        mbox += record;
        boundaries.push_back(mbox.size());
    }
    for (std::size_t cut = firstBoundary; cut < mbox.size(); ++cut) {
        const std::string bytes = mbox.substr(0, cut);
        std::size_t lastBoundary = 0;
        for (std::size_t boundary : boundaries) {
            if (boundary <= cut)
                lastBoundary = boundary;
        }
        test::MemoryFile file(bytes, test::MemoryFile::Mode::ReadOnly); // the tail check only reads
        const MboxTail tail = ExamineMboxTail(file, bytes.size());
        ASSERT_NE(tail.state, MboxTail::State::Foreign) << "cut at " << cut;
        const std::size_t emptyLine = bytes.rfind("\r\n\r\n");
        const std::string_view afterEmptyLine = std::string_view(bytes).substr(emptyLine + 4);
        const bool looksWhole = cut == lastBoundary || afterEmptyLine.empty();
        const bool fragmentOfFrom = !afterEmptyLine.empty() && afterEmptyLine.size() < 5
            && std::string_view("From ").substr(0, afterEmptyLine.size()) == afterEmptyLine;
        if (looksWhole) {
            EXPECT_EQ(tail.state, MboxTail::State::Whole) << "cut at " << cut;
        } else if (fragmentOfFrom) {
            EXPECT_EQ(tail.state, MboxTail::State::Torn) << "cut at " << cut;
            EXPECT_EQ(tail.wholeLength, emptyLine + 4) << "cut at " << cut;
        } else {
            EXPECT_EQ(tail.state, MboxTail::State::Torn) << "cut at " << cut;
            EXPECT_EQ(tail.wholeLength, lastBoundary) << "cut at " << cut;
        }
    }
}

} // namespace
} // namespace quorvex
