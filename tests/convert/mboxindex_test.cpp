#include "convert/fileerror.h"
#include "convert/mboxindex.h"
#include "convert/mboxwriter.h"
#include "platform/filesystem.h"
#include "testsupport/tempdir.h"

#include "mboxwriter_fixture.h"

#include "testsupport/memoryfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quorvex {
namespace {

using namespace mboxtest;

std::uint64_t digestOf(std::string_view bytes)
{
    RecordDigest digest;
    digest.add(bytes.data(), bytes.size());
    return digest.finish();
}

TEST(RecordDigest, sameBytesInAnyPieces_giveTheSameDigest)
{
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>(i * 7);
    const std::uint64_t whole = digestOf(bytes);
    for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 64u}) {
        RecordDigest digest;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            digest.add(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(digest.finish(), whole) << "pieces of " << piece;
    }
    EXPECT_NE(digestOf(bytes.substr(1)), whole);
    EXPECT_NE(digestOf(bytes + '\0'), whole); // the length counts
    EXPECT_NE(digestOf(""), digestOf(std::string(1, '\0')));
}

using test::MemoryFile;

RecordBytes bytesOf(const std::string &record)
{
    return [record](const std::function<void(const char *, std::size_t)> &to) {
        // In uneven pieces, as the record transform hands them on.
        for (std::size_t at = 0; at < record.size(); at += 5)
            to(record.data() + at, std::min<std::size_t>(5, record.size() - at));
    };
}

// Looks for the record, claiming it when it is there.
bool found(MboxIndex &index, MemoryFile &file, const std::string &record)
{
    return index.Claim(file, file.m_bytes.size(), digestOf(record), bytesOf(record));
}

const std::string kLfRecord =
    "From bob@example.com Tue Jan 06 10:00:00 2009\n"
    "Subject: lf\n"
    "\n"
    ">From the desk\n"
    "\n";
// An empty message: the empty line that ends its (empty) header block, then the
// closing one; and as earlier versions wrote it, with the closing one only.
const std::string kEmptyCrLf = "From MAILER-DAEMON Sat Dec 30 00:00:00 1899\r\n\r\n\r\n";
const std::string kEmptyCrLfEarlier = "From MAILER-DAEMON Sat Dec 30 00:00:00 1899\r\n\r\n";
const std::string kHeadersOnlyLf = "From a@b Mon Jan 05 09:03:07 2009\nX: 1\n\n\n";
const std::string kHeadersOnlyLfEarlier = "From a@b Mon Jan 05 09:03:07 2009\nX: 1\n\n";

struct IndexCase {
    const char *name;
    std::string bytes;
    std::uint64_t foreignAt; // UINT64_MAX: the file is ours
};

class IndexedFile : public testing::TestWithParam<IndexCase> {};

// Every record of a file of ours is found, once; a file with anything else in it is
// Foreign, named at the start of the first part that is not a record of ours.
TEST_P(IndexedFile, recordsOfOursAreFoundOnce_anythingElseMakesItForeign)
{
    const IndexCase &c = GetParam();
    MemoryFile file(c.bytes);
    MboxIndex index;
    index.CatchUp(file, file.m_bytes.size());
    if (c.foreignAt != UINT64_MAX) {
        EXPECT_TRUE(index.Foreign());
        EXPECT_EQ(index.ForeignAt(), c.foreignAt);
        EXPECT_FALSE(found(index, file, kRecord));
        return;
    }
    ASSERT_FALSE(index.Foreign()) << "at " << index.ForeignAt();
    // Split at "From " after a line break, as readers do: each piece is found, and
    // once all were, none is found again (each record stands for one message).
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start < c.bytes.size();) {
        std::size_t next = c.bytes.find("\nFrom ", start);
        next = next == std::string::npos ? c.bytes.size() : next + 1;
        pieces.push_back(c.bytes.substr(start, next - start));
        EXPECT_TRUE(found(index, file, pieces.back())) << "record at " << start;
        start = next;
    }
    EXPECT_EQ(index.RecordCount(), pieces.size());
    for (const std::string &piece : pieces)
        EXPECT_FALSE(found(index, file, piece)) << "found twice: " << piece;
}

INSTANTIATE_TEST_SUITE_P(
    Files, IndexedFile,
    testing::Values(
        IndexCase{"empty", "", UINT64_MAX},
        IndexCase{"crLfRecords", std::string(kRecord) + kEmptyCrLf + kRecord, UINT64_MAX},
        IndexCase{"lfRecords", kLfRecord + kLfRecord, UINT64_MAX},
        IndexCase{"bothConventions", std::string(kRecord) + kLfRecord + kEmptyCrLf, UINT64_MAX},
        IndexCase{"withoutBodies", kHeadersOnlyLf + kEmptyCrLf + kHeadersOnlyLf + kEmptyCrLf, UINT64_MAX},
        IndexCase{"withoutBodiesAsEarlierVersionsWroteThem",
                  kEmptyCrLfEarlier + kHeadersOnlyLfEarlier + kEmptyCrLf + kHeadersOnlyLf, UINT64_MAX},
        IndexCase{"separatorOfAnotherShape", std::string(kRecord) + "From a@b Mon Jan  5 09:03:07 2009\n\n",
                  std::string(kRecord).size()},
        IndexCase{"textBeforeTheFirstRecord", "hello\n" + std::string(kRecord), 0},
        IndexCase{"noClosingEmptyLine", std::string(kRecord) + "From a@b Mon Jan 05 09:03:07 2009\r\nX: 1\r\n",
                  std::string(kRecord).size()},
        IndexCase{"lfRecordEndingCrLfLf", "From a@b Mon Jan 05 09:03:07 2009\nX: 1\r\n\n", 0},
        IndexCase{"crLfSeparatorLfEnd", "From a@b Mon Jan 05 09:03:07 2009\r\nX: 1\n\n", 0},
        IndexCase{"separatorTooLong", "From " + std::string(2000, 'a') + " Mon Jan 05 09:03:07 2009\n\n", 0},
        // An unquoted "From " line begins a record, which is not one of ours.
        IndexCase{"unquotedFromLine", "From a@b Mon Jan 05 09:03:07 2009\nX: 1\n\nFrom here on\n\n", 40}),
    [](const testing::TestParamInfo<IndexCase> &info) { return std::string(info.param.name); });

// Records around and across the blocks the file is read in: "From " cut by a block's
// end at every place, records of up to three blocks.
TEST(MboxIndex, recordsAcrossReadBlocks_areAllFound)
{
    std::vector<std::string> records;
    std::string bytes;
    for (std::size_t length : {65536u - 49u, 1u, 2u, 3u, 4u, 5u, 6u, 70000u, 131072u + 17u, 300u, 65536u + 2u}) {
        std::string record = "From a@b Mon Jan 05 09:03:07 2009\r\nX: ";
        record.append(length, 'x');
        record += "\r\nFromage\r\n>From y\r\n\r\n";
        records.push_back(record);
        bytes += record;
    }
    MemoryFile file(bytes);
    MboxIndex index;
    index.CatchUp(file, bytes.size());
    ASSERT_FALSE(index.Foreign()) << "at " << index.ForeignAt();
    EXPECT_EQ(index.RecordCount(), records.size());
    for (const std::string &record : records)
        EXPECT_TRUE(found(index, file, record)) << record.size() << " bytes";
}

TEST(MboxIndex, candidateOfTheSameDigest_countsOnlyWhenItsBytesAreTheRecordWhole)
{
    // The shorter record is the longer one's beginning: equal bytes as far as it
    // goes, but the file's record goes on, so it is not there.
    const std::string shorter = "From a@b Mon Jan 05 09:03:07 2009\r\nX: 1\r\n\r\nbody\r\n\r\n";
    const std::string longer = "From a@b Mon Jan 05 09:03:07 2009\r\nX: 1\r\n\r\nbody\r\n\r\nmore\r\n\r\n";
    MemoryFile file(longer + kRecord);
    MboxIndex index;
    index.CatchUp(file, file.m_bytes.size());
    ASSERT_FALSE(index.Foreign());
    const auto claim = [&](const std::string &record) {
        return index.Claim(file, file.m_bytes.size(), digestOf(longer), bytesOf(record));
    };
    EXPECT_FALSE(claim(shorter));
    EXPECT_FALSE(claim(kRecord));
    // A record whose bytes in the file changed since they were read is not there.
    const char kept = file.m_bytes[longer.size() - 5];
    file.m_bytes[longer.size() - 5] = 'X';
    EXPECT_FALSE(claim(longer));
    file.m_bytes[longer.size() - 5] = kept;
    EXPECT_TRUE(claim(longer));
    EXPECT_FALSE(claim(longer)) << "claimed already";
}

// Records of the same bytes, several of each, claimed in a shuffled order: each
// copy once, however the records lie in the lookup table (taking one out moves
// others back in it).
TEST(MboxIndex, copiesOfARecord_areEachClaimedOnce_inAnyOrder)
{
    std::vector<std::string> records;
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        const std::string record = "From a@b Mon Jan 05 09:03:07 2009\nX: " + std::to_string(i) + "\n\nbody\n\n";
        for (int copy = 0; copy <= i % 4; ++copy) {
            records.push_back(record);
            bytes += record;
        }
    }
    MemoryFile file(bytes);
    MboxIndex index;
    index.CatchUp(file, file.m_bytes.size());
    ASSERT_EQ(index.RecordCount(), records.size());
    std::vector<std::string> order = records;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_TRUE(found(index, file, order[i])) << "claim " << i;
        if (i == order.size() / 2)
            index.Compact(); // the table made again from the records not claimed
    }
    for (const std::string &record : records)
        EXPECT_FALSE(found(index, file, record)) << "claimed twice: " << record;
}

TEST(MboxIndex, catchUp_readsWhatWasAppendedSince_andAllAgainWhenTheFileChanged)
{
    MemoryFile file(kRecord);
    MboxIndex index;
    index.CatchUp(file, file.m_bytes.size());
    file.m_bytes += kLfRecord; // another run's record
    index.CatchUp(file, file.m_bytes.size());
    EXPECT_TRUE(found(index, file, kLfRecord));
    EXPECT_EQ(index.RecordCount(), 2u);

    // Shorter than the index: read anew.
    file.m_bytes = kEmptyCrLf;
    index.CatchUp(file, file.m_bytes.size());
    EXPECT_EQ(index.RecordCount(), 1u);
    EXPECT_TRUE(found(index, file, kEmptyCrLf));
    EXPECT_FALSE(found(index, file, kRecord));

    // Another file at the path, as long as the index: read anew.
    file.m_bytes = std::string(kEmptyCrLf.size() - 7, 'z') + "\r\n\r\n\r\n\n";
    file.m_identity = {1, 2};
    index.CatchUp(file, file.m_bytes.size());
    EXPECT_TRUE(index.Foreign());

    // Added records extend the index only where it ends, and stand for the messages
    // they were written for: not found for another.
    MboxIndex added;
    MemoryFile empty("");
    added.CatchUp(empty, 0);
    empty.m_bytes = kRecord;
    added.Add(digestOf(kRecord), 0, empty.m_bytes.size());
    EXPECT_FALSE(found(added, empty, kRecord));
    added.Add(digestOf(kLfRecord), 5, 10); // not where the index ends: left for CatchUp
    EXPECT_EQ(added.RecordCount(), 1u);

    // Compacted, it still takes records, and finds those another run appended.
    added.Compact();
    empty.m_bytes += kLfRecord;
    added.CatchUp(empty, empty.m_bytes.size());
    added.Compact();
    empty.m_bytes += kRecord;
    added.Add(digestOf(kRecord), empty.m_bytes.size() - std::string(kRecord).size(), empty.m_bytes.size());
    EXPECT_EQ(added.RecordCount(), 3u);
    EXPECT_FALSE(found(added, empty, kRecord));
    EXPECT_TRUE(found(added, empty, kLfRecord));
}

// The writer with skipExisting.
class SkipExisting : public AppendMessage {
protected:
    AppendOptions options(LineBreaks lineBreaks = LineBreaks::CrLf)
    {
        AppendOptions result;
        result.skipExisting = true;
        result.lineBreaks = lineBreaks;
        result.warning = &m_warning;
        return result;
    }

    std::string m_warning;
};

TEST_F(SkipExisting, recordsOfEarlierRuns_areFound_inTheirOwnLineBreaks)
{
    const std::string a = source("a.eml", kMessage);
    const std::string b = source("b.eml", std::string(kMessage) + "more\r\n");
    MboxWriter writer;
    EXPECT_EQ(writer.Append(mbox, a, options()), AppendOutcome::Appended);
    EXPECT_EQ(writer.Append(mbox, b, options()), AppendOutcome::Appended);
    writer.Close();
    EXPECT_EQ(test::readFile(mbox), std::string(kRecord) + recordOf(std::string(kMessage) + "more\r\n"));

    // A later writer reads the file: both are there.
    MboxWriter later;
    EXPECT_EQ(later.Append(mbox, b, options()), AppendOutcome::AlreadyThere);
    EXPECT_EQ(later.Append(mbox, a, options()), AppendOutcome::AlreadyThere);
    // The same message with LF line breaks is another record.
    EXPECT_EQ(later.Append(mbox, a, options(LineBreaks::Lf)), AppendOutcome::Appended);
    later.Close();
    MboxWriter third;
    EXPECT_EQ(third.Append(mbox, a, options(LineBreaks::Lf)), AppendOutcome::AlreadyThere);
    EXPECT_EQ(third.Append(mbox, a, options()), AppendOutcome::AlreadyThere);
    third.Close();
    EXPECT_EQ(m_warning, "");
    EXPECT_FALSE(test::fileExists(dir / "out/.Inbox.mbox-journal"));
}

// Files of the same bytes in one folder are that many messages: a run leaves out
// the k-th of them only when the mbox holds k records of them, not claimed by
// another of them (each record found, and each written, stands for one). So after a
// run the mbox holds as many of the records as it held before or as there are
// files, whichever is more, and the same run again adds nothing. Records of a
// message without an empty line, as earlier versions wrote them (one line break
// fewer before the closing empty line), count as its records.
struct CopiesCase {
    const char *name;
    std::string message; // the bytes of every copy
    int copies;          // files of those bytes in the folder
    int there;           // records of them in the mbox before the run
    bool earlierForm;    // those records as earlier versions wrote them
};

class SameBytes : public SkipExisting, public testing::WithParamInterface<CopiesCase> {};

TEST_P(SameBytes, eachFileIsAMessage_leftOutOnlyForARecordOfItsOwn)
{
    const CopiesCase &c = GetParam();
    std::vector<std::string> copies;
    for (int i = 0; i < c.copies; ++i) {
        copies.push_back(source("copy " + std::to_string(i) + ".eml", c.message));
        test::setModificationTime(copies.back(), 1231146187); // the date of a message without one
    }
    const std::string alone = dir / "alone.mbox";
    AppendMessageToMbox(alone, copies[0]);
    const std::string record = test::readFile(alone);
    const std::string lineBreak = "\r\n";
    ASSERT_EQ(record.substr(record.size() - 2), lineBreak);
    const std::string thereRecord = c.earlierForm ? record.substr(0, record.size() - lineBreak.size()) : record;
    // Another message's record among them changes nothing.
    const std::string other = recordOf(std::string(kMessage) + "other\r\n");
    std::string before;
    for (int i = 0; i < c.there; ++i)
        before += thereRecord + (i == 0 ? other : "");
    test::writeFile(mbox, before);

    MboxWriter writer;
    std::string expected = before;
    for (int i = 0; i < c.copies; ++i) {
        const bool there = i < c.there;
        EXPECT_EQ(writer.Append(mbox, copies[i], options()),
                  there ? AppendOutcome::AlreadyThere : AppendOutcome::Appended)
            << "copy " << i;
        if (!there)
            expected += record;
    }
    writer.Close();
    EXPECT_EQ(test::readFile(mbox), expected);

    MboxWriter again;
    for (int i = 0; i < c.copies; ++i)
        EXPECT_EQ(again.Append(mbox, copies[i], options()), AppendOutcome::AlreadyThere) << "again, copy " << i;
    again.Close();
    EXPECT_EQ(test::readFile(mbox), expected);
    EXPECT_EQ(m_warning, "");
}

constexpr const char *kHeadersOnly =
    "From: Ann <ann@example.com>\r\n"
    "Date: Mon, 5 Jan 2009 09:03:07 +0000\r\n"
    "Subject: headers only";

INSTANTIATE_TEST_SUITE_P(Cases, SameBytes,
                         testing::Values(CopiesCase{"twoCopiesIntoANewMbox", kMessage, 2, 0, false},
                                         CopiesCase{"twoCopiesOneThere", kMessage, 2, 1, false},
                                         CopiesCase{"twoCopiesBothThere", kMessage, 2, 2, false},
                                         CopiesCase{"oneCopyTwoThere", kMessage, 1, 2, false},
                                         CopiesCase{"threeCopiesTwoThere", kMessage, 3, 2, false},
                                         CopiesCase{"headersOnlyTwoCopies", kHeadersOnly, 2, 0, false},
                                         CopiesCase{"headersOnlyEarlierFormThere", kHeadersOnly, 1, 1, true},
                                         CopiesCase{"headersOnlyTwoCopiesOneEarlierFormThere", kHeadersOnly, 2, 1,
                                                    true},
                                         CopiesCase{"emptyMessagesTwoEarlierFormThere", "", 3, 2, true}),
                         [](const testing::TestParamInfo<CopiesCase> &info) { return std::string(info.param.name); });

// A run whose journal could not be removed at its end, run again: every message is
// there already, so nothing is written; the journal, which the new writer read and
// found whole, goes all the same.
TEST_F(SkipExisting, journalLeftByAnEarlierRun_goesEvenWhenNothingIsWritten)
{
    const std::string a = source("a.eml", kMessage);
    const std::string journal = dir / "out/.Inbox.mbox-journal";
    std::string left;
    {
        MboxWriter writer;
        EXPECT_EQ(writer.Append(mbox, a, options()), AppendOutcome::Appended);
        left = test::readFile(journal);
    }
    test::writeFile(journal, left);
    MboxWriter again;
    EXPECT_EQ(again.Append(mbox, a, options()), AppendOutcome::AlreadyThere);
    EXPECT_TRUE(test::fileExists(journal));
    again.Close();
    EXPECT_FALSE(test::fileExists(journal));
    EXPECT_EQ(test::readFile(mbox), kRecord);
}

TEST_F(SkipExisting, recordsAnotherWriterAppendedMeanwhile_areFound)
{
    const std::string a = source("a.eml", kMessage);
    const std::string b = source("b.eml", std::string(kMessage) + "b\r\n");
    MboxWriter first;
    MboxWriter second;
    EXPECT_EQ(first.Append(mbox, a, options()), AppendOutcome::Appended);
    EXPECT_EQ(second.Append(mbox, b, options()), AppendOutcome::Appended);
    EXPECT_EQ(first.Append(mbox, b, options()), AppendOutcome::AlreadyThere);
    EXPECT_EQ(second.Append(mbox, a, options()), AppendOutcome::AlreadyThere);
}

TEST_F(SkipExisting, mboxOfAnotherProgram_isAppendedToWithAWarningOnce)
{
    const std::string foreign = "From someone Mon Jan  5 09:03:07 2009\nX: 1\n\nbody\n\n";
    test::writeFile(mbox, foreign);
    const std::string a = source("a.eml", kMessage);
    MboxWriter writer;
    EXPECT_EQ(writer.Append(mbox, a, options()), AppendOutcome::Appended);
    EXPECT_EQ(m_warning, "The mbox file '" + mbox + "' holds something other than records of this program (from "
                         "byte 0 on), so messages already in it cannot be recognised; they are added to it all the "
                         "same");
    m_warning.clear();
    EXPECT_EQ(writer.Append(mbox, a, options()), AppendOutcome::Appended);
    EXPECT_EQ(m_warning, "");
    writer.Close();
    EXPECT_EQ(test::readFile(mbox), foreign + kRecord + kRecord);
}

TEST_F(SkipExisting, tornRecordIsCutOffFirst_thenTheMessageIsAddedOnce)
{
    const std::string a = source("a.eml", kMessage);
    const std::string b = source("b.eml", std::string(kMessage) + "b\r\n");
    AppendMessageToMbox(mbox, a);
    const std::string recordB = recordOf(std::string(kMessage) + "b\r\n");
    test::writeFile(mbox, std::string(kRecord) + recordB.substr(0, 60)); // a run killed inside b's record
    MboxWriter writer;
    EXPECT_EQ(writer.Append(mbox, a, options()), AppendOutcome::AlreadyThere);
    EXPECT_EQ(writer.Append(mbox, b, options()), AppendOutcome::Appended);
    writer.Close();
    EXPECT_EQ(test::readFile(mbox), std::string(kRecord) + recordB);
}

// With LF line breaks: every line break of the record is LF, and a torn LF record is
// cut off by the same rules.
TEST_F(AppendMessage, lfLineBreaks_recordAndTornTail)
{
    AppendOptions lf;
    lf.lineBreaks = LineBreaks::Lf;
    const std::string path = source("a.eml", kMessage);
    const std::string lfRecord =
        "From ann@example.com Mon Jan 05 09:03:07 2009\n"
        "From: Ann <ann@example.com>\n"
        "Date: Mon, 5 Jan 2009 09:03:07 +0000\n"
        "Subject: hi\n"
        "\n"
        ">From the start.\n"
        "\n";
    AppendMessageToMbox(mbox, path, lf);
    EXPECT_EQ(test::readFile(mbox), lfRecord);

    for (const std::size_t cut : {std::size_t{3}, std::size_t{30}, lfRecord.size() - 1}) {
        test::writeFile(mbox, lfRecord + lfRecord.substr(0, cut)); // no journal: the bytes tell
        std::string notice;
        lf.notice = &notice;
        AppendMessageToMbox(mbox, path, lf);
        EXPECT_EQ(test::readFile(mbox), lfRecord + lfRecord) << "cut at " << cut;
        EXPECT_NE(notice.find(std::to_string(cut) + " bytes left by an interrupted run"), std::string::npos) << notice;
    }
    // An empty message: the separator line, the empty line that ends its (empty)
    // header block, and the closing empty line.
    const std::string emptyMbox = dir / "out/Empty.mbox";
    AppendMessageToMbox(emptyMbox, source("empty.eml", ""), lf);
    const std::string empty = test::readFile(emptyMbox);
    EXPECT_EQ(empty.rfind("From MAILER-DAEMON ", 0), 0u) << empty;
    EXPECT_EQ(empty.find('\n'), empty.size() - 3) << empty;
    EXPECT_EQ(empty.substr(empty.size() - 3), "\n\n\n") << empty;
    EXPECT_EQ(empty.find('\r'), std::string::npos) << empty;

    // LF records after CR LF ones, and the other way round.
    test::writeFile(mbox, kRecord);
    AppendMessageToMbox(mbox, path, lf);
    AppendMessageToMbox(mbox, path);
    EXPECT_EQ(test::readFile(mbox), std::string(kRecord) + lfRecord + kRecord);
}

} // namespace
} // namespace quorvex
