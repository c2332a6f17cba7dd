/*
 * Tests MboxChecker, which tells for each message file whether its own record is in an mbox and
 * gathers what it finds wrong with that file. Each parameterised case builds a destination through
 * MboxWriter, by hand or with a hand-made journal, and checks its messages in a set order. It
 * compares the results, the count of records no message claimed and the single problem or warning
 * from TakeFindings. It then confirms the mbox and its journal are unchanged byte for byte. A last
 * test covers an unreadable message and a locked mbox.
 */
#include "convert/fileerror.h"
#include "convert/mboxchecker.h"
#include "convert/mboxjournal.h"
#include "convert/mboxwriter.h"
#include "platform/filesystem.h"
#include "testsupport/tempdir.h"

#include "mboxwriter_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvex {
namespace {

using namespace mboxtest;
using namespace std::chrono_literals;
using Result = MboxChecker::Result;

// Differs from kMessage by one more body line at its end, so its record can never be taken for
// a's.
const std::string kOtherMessage = std::string(kMessage) + "other\r\n";

// The messages, and the mbox as a writer (or a hand) left it before the check.
struct Destination {
    test::TempDir &dir;
    std::string mbox;
    std::string a; // kMessage
    std::string b; // kOtherMessage
    // Same bytes as a in another file, for cases where two identical messages must each claim a
    // record of their own.
    std::string aCopy;
};

struct CheckCase {
    const char *name;
    std::function<void(Destination &)> make;
    // Order matters: a record claimed by one message is not found again for a later one, as the
    // identicalPair cases show.
    std::vector<std::string Destination::*> messages; // checked in this order
    std::vector<Result> expected;
    std::size_t unclaimed;
    std::string toldStart; // "" for none; else how the one problem or warning told starts
    bool warning = false;  // what is told is a warning, not a problem
    // The form the checker looks for; records written in the other form come back as OtherForm.
    LineBreaks lineBreaks = LineBreaks::CrLf;
};

void PrintTo(const CheckCase &c, std::ostream *out)
{
    *out << c.name;
}

// One writer appends the given messages in order, each in the chosen line break form.
void appendRecords(Destination &s, std::initializer_list<std::string Destination::*> messages,
                   LineBreaks lineBreaks = LineBreaks::CrLf)
{
    AppendOptions options;
    options.lineBreaks = lineBreaks;
    MboxWriter writer;
    for (const auto message : messages)
        writer.Append(s.mbox, s.*message, options);
}

// A journal as a writer killed in the middle of b's record leaves it.
void killedInsideB(Destination &s)
{
    appendRecords(s, {&Destination::a});
    const std::string recordB = recordOf(kOtherMessage);
    // The offset at which b's record begins, right after a's.
    const std::uint64_t start = test::readFile(s.mbox).size();
    // The mbox is rewritten as kRecord plus the first 70 bytes of b's record, so it ends partway
    // into b.
    test::writeFile(s.mbox, std::string(kRecord) + recordB.substr(0, 70));
    const auto file = platform::OpenReadableFile(s.mbox);
    // The entry names the file by its identity and gives b's record span and b's path, which is
    // how the checker can say whose record is torn.
    test::writeFile(JournalPathFor(s.mbox),
                    EncodeJournalEntry(JournalEntry{file->Identity(), start, start + recordB.size(), s.b}));
}

class MboxCheck : public testing::TestWithParam<CheckCase> {};

// Each case: the results of the messages checked in order, the records no message
// claimed, what is told about the file, and that not a byte of the destination
// changed (nor was made).
TEST_P(MboxCheck, findsEachMessagesOwnRecord_andChangesNothing)
{
    const CheckCase &c = GetParam();
    test::TempDir dir;
    ASSERT_TRUE(EnsureFolderExists(dir / "out"));
    Destination setup{dir, dir / "out/Inbox.mbox", dir / "a.eml", dir / "b.eml", dir / "a copy.eml"};
    test::writeFile(setup.a, kMessage);
    test::writeFile(setup.b, kOtherMessage);
    test::writeFile(setup.aCopy, kMessage);
    c.make(setup);
    const bool mboxThere = test::fileExists(setup.mbox);
    const std::string before = mboxThere ? test::readFile(setup.mbox) : std::string();
    const std::string journal = JournalPathFor(setup.mbox);
    const bool journalThere = test::fileExists(journal);
    const std::string journalBefore = journalThere ? test::readFile(journal) : std::string();

    // One checker for the whole case, since claimed records and findings build up across its Check
    // calls.
    MboxChecker checker(c.lineBreaks);
    std::vector<Result> results;
    for (const auto message : c.messages)
        results.push_back(checker.Check(setup.*message, setup.mbox));
    EXPECT_EQ(results, c.expected);
    EXPECT_EQ(checker.UnclaimedRecords(), c.unclaimed);
    const MboxChecker::Findings findings = checker.TakeFindings();
    const std::vector<std::string> &told = c.warning ? findings.warnings : findings.problems;
    EXPECT_TRUE((c.warning ? findings.problems : findings.warnings).empty());
    if (c.toldStart.empty()) {
        // told.front() is only evaluated when the expectation fails, that is when told is not
        // empty.
        EXPECT_TRUE(told.empty()) << told.front();
    } else {
        ASSERT_EQ(told.size(), 1u);
        const std::string start = "The mbox file '" + setup.mbox + "' " + c.toldStart;
        EXPECT_EQ(told[0].substr(0, start.size()), start);
    }
    const MboxChecker::Findings again = checker.TakeFindings();
    EXPECT_TRUE(again.problems.empty() && again.warnings.empty()) << "told once";

    EXPECT_EQ(test::fileExists(setup.mbox), mboxThere);
    if (mboxThere) {
        EXPECT_EQ(test::readFile(setup.mbox), before);
    }
    EXPECT_EQ(test::fileExists(journal), journalThere);
    if (journalThere) {
        EXPECT_EQ(test::readFile(journal), journalBefore);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MboxCheck, testing::Values(
    CheckCase{"everyRecordThere", [](Destination &s) { appendRecords(s, {&Destination::a, &Destination::b}); },
              {&Destination::b, &Destination::a}, {Result::Found, Result::Found}, 0, ""},
    CheckCase{"inTheirOrder_withRecordsOfOthersAfter", [](Destination &s) {
                  // The second copy of b's record is left unclaimed, hence a count of 1.
                  appendRecords(s, {&Destination::a, &Destination::b, &Destination::b});
              },
              {&Destination::a, &Destination::b}, {Result::Found, Result::Found}, 1, ""},
    CheckCase{"inTheirOrder_thenNotRecordsOfOurs", [](Destination &s) {
                  // An LF record written by hand after kRecord: a is still found, and the warning
                  // gives byte 149, where that text starts.
                  test::writeFile(s.mbox, std::string(kRecord) + "From someone Mon Jan  5 09:03:07 2009\nX: 1\n\nbody\n\n");
              },
              {&Destination::a}, {Result::Found}, 0, "holds something other than records of this program (from byte 149", true},
    CheckCase{"recordRemoved", [](Destination &s) { appendRecords(s, {&Destination::b}); },
              {&Destination::a, &Destination::b}, {Result::NotFound, Result::Found}, 0, ""},
    CheckCase{"oneByteChanged", [](Destination &s) {
                  std::string bytes = kRecord;
                  // Flipping the lowest bit of one byte near the end makes the record match no
                  // message, so it is counted as unclaimed.
                  bytes[bytes.size() - 5] ^= 1;
                  test::writeFile(s.mbox, bytes);
              },
              {&Destination::a}, {Result::NotFound}, 1, ""},
    CheckCase{"noMbox", [](Destination &) {}, {&Destination::a, &Destination::b}, {Result::MboxMissing, Result::MboxMissing}, 0, ""},
    CheckCase{"recordsOfOtherMessages_areCounted", [](Destination &s) { appendRecords(s, {&Destination::b, &Destination::a, &Destination::b}); },
              {&Destination::a}, {Result::Found}, 2, ""},
    CheckCase{"identicalPair_oneRecord", [](Destination &s) { appendRecords(s, {&Destination::a}); },
              {&Destination::a, &Destination::aCopy}, {Result::Found, Result::NotFound}, 0, ""},
    CheckCase{"identicalPair_twoRecords", [](Destination &s) { appendRecords(s, {&Destination::aCopy, &Destination::a}); },
              {&Destination::a, &Destination::aCopy}, {Result::Found, Result::Found}, 0, ""},
    CheckCase{"otherLineBreaks", [](Destination &s) { appendRecords(s, {&Destination::a}, LineBreaks::Lf); },
              {&Destination::a}, {Result::OtherForm}, 0, ""},
    CheckCase{"lfRecords_lookedForAsLf", [](Destination &s) { appendRecords(s, {&Destination::a, &Destination::b}, LineBreaks::Lf); },
              {&Destination::a, &Destination::b}, {Result::Found, Result::Found}, 0, "", false, LineBreaks::Lf},
    CheckCase{"tornByAKilledWriter_itsJournalTells", killedInsideB,
              {&Destination::a, &Destination::b}, {Result::Found, Result::NotFound}, 0,
              "ends inside the record of '"},
    CheckCase{"tornWithNoJournal_theBytesTell", [](Destination &s) {
                  // The same torn end with no journal: the checker can only tell the length of the
                  // unfinished record.
                  test::writeFile(s.mbox, std::string(kRecord) + recordOf(kOtherMessage).substr(0, 70));
              },
              {&Destination::a, &Destination::b}, {Result::Found, Result::NotFound}, 0, "ends inside an unfinished record (70 bytes"},
    CheckCase{"writerBetweenRecords_itsJournalSaysWhole", [](Destination &s) {
                  MboxWriter writer; // killed after its record: the journal stays
                  writer.Append(s.mbox, s.a, AppendOptions{});
                  writer.Append(s.mbox, s.b, AppendOptions{});
                  // The journal is copied before Close and written back after it, leaving it as a
                  // writer killed between two records would.
                  const std::string journal = test::readFile(JournalPathFor(s.mbox));
                  writer.Close();
                  test::writeFile(JournalPathFor(s.mbox), journal);
              },
              {&Destination::a, &Destination::b}, {Result::Found, Result::Found}, 0, ""},
    CheckCase{"notRecordsOfOurs", [](Destination &s) {
                  // The foreign record comes first, so the warning starts from byte 0, and a is
                  // reported NotFound even though kRecord follows.
                  test::writeFile(s.mbox, "From someone Mon Jan  5 09:03:07 2009\nX: 1\n\nbody\n\n" + std::string(kRecord));
              },
              {&Destination::a}, {Result::NotFound}, 0, "holds something other than records of this program (from byte 0", true}),
    [](const testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST(MboxCheckFailures, unreadableMessage_namesIt_andALockedMboxIsWaitedFor)
{
    test::TempDir dir;
    ASSERT_TRUE(EnsureFolderExists(dir / "out"));
    const std::string mbox = dir / "out/Inbox.mbox";
    const std::string a = dir / "a.eml";
    test::writeFile(a, kMessage);
    MboxChecker checker(LineBreaks::CrLf);
    try {
        // A message file that cannot be read throws FileError carrying its path and the Read
        // action.
        checker.Check(dir / "missing.eml", mbox);
        ADD_FAILURE() << "no FileError";
    } catch (const FileError &error) {
        EXPECT_EQ(error.path(), dir / "missing.eml");
        EXPECT_EQ(error.action(), FileError::Action::Read);
    }

    // A writer that keeps the lock: the check waits, and stops when asked to.
    AppendOptions keep;
    // keepLock makes the writer hold the mbox lock after its append, here for an hour.
    keep.keepLock = 1h;
    MboxWriter writer;
    writer.Append(mbox, a, keep);
    // A stop callback that returns false makes the waiting check end with Stopped.
    EXPECT_EQ(checker.Check(a, mbox, [] { return false; }), Result::Stopped);
    writer.ReleaseLock();
    // With the lock released, the same check finds a's record.
    EXPECT_EQ(checker.Check(a, mbox), Result::Found);
}

} // namespace
} // namespace quorvex
