// The journal beside an mbox: its entry format and name, and how the writer uses it
// to mend what an interrupted append left, whatever byte the append stopped at.
#include "convert/conversion.h"
#include "convert/fileerror.h"
#include "convert/mboxjournal.h"
#include "convert/mboxwriter.h"
#include "platform/filesystem.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include "mboxwriter_fixture.h"

#include <string>
#include <vector>

namespace quorvex {
namespace {

using namespace mboxtest;

const JournalEntry kEntry{{2049, 1234567}, 100, 2600, "/home/ann/Mail/Inbox/a b\xC3\xA9.eml"};

TEST(JournalEntry, decodesWhatWasEncoded_evenWithAnOlderLongerEntryBehindIt)
{
    const std::string bytes = EncodeJournalEntry(kEntry);
    EXPECT_EQ(DecodeJournalEntry(bytes), kEntry);
    // Rewritten in place over a longer entry, the old tail stays behind the new one.
    JournalEntry longer = kEntry;
    longer.messagePath += std::string(300, 'x');
    std::string rewritten = EncodeJournalEntry(longer);
    rewritten.replace(0, bytes.size(), bytes);
    EXPECT_EQ(DecodeJournalEntry(rewritten), kEntry);
}

// An entry torn by a power cut while it was written, or bytes that are no entry at
// all, must never pass for one: any of them would make the writer cut a file.
TEST(JournalEntry, tornOrDamagedEntry_isNoEntry)
{
    const std::string bytes = EncodeJournalEntry(kEntry);
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(DecodeJournalEntry(bytes.substr(0, length))) << "cut at " << length;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        EXPECT_FALSE(DecodeJournalEntry(damaged)) << "byte " << at << " changed";
    }
    JournalEntry backwards = kEntry;
    backwards.end = backwards.start - 1;
    EXPECT_FALSE(DecodeJournalEntry(EncodeJournalEntry(backwards)));
}

struct NameCase {
    const char *name;
    std::string mboxName;
};

class JournalName : public testing::TestWithParam<NameCase> {};

// Hidden, beside the mbox, never ending in ".mbox" (importing the folder must not
// take it for a mailbox), never longer than a name may be, and one per mbox.
TEST_P(JournalName, isAHiddenNameBesideTheMbox)
{
    const test::TempDir dir;
    const std::string folder = dir / "Out/";
    const std::string path = JournalPathFor(folder + GetParam().mboxName);
    ASSERT_EQ(path.substr(0, folder.size()), folder);
    const std::string name = path.substr(folder.size());
    EXPECT_EQ(name.front(), '.');
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 8), "-journal");
    EXPECT_NE(name.substr(name.size() - 5), ".mbox");
    EXPECT_NE(JournalPathFor(folder + GetParam().mboxName + "x"), path);
    // Made whole: no UTF-8 sequence cut in two.
    test::writeFile(path, "x");
    EXPECT_TRUE(test::fileExists(path));
}

INSTANTIATE_TEST_SUITE_P(Names, JournalName,
                         testing::Values(NameCase{"plain", "Inbox.mbox"},
                                         NameCase{"nonAscii",
                                                  "Bo\xC3\xAEte de r\xC3\xA9"
                                                  "ception.mbox"},
                                         NameCase{"longestName", std::string(250, 'a') + ".mbox"},
                                         NameCase{"longestNonAsciiName",
                                                  [] {
                                                      std::string name;
                                                      for (int i = 0; i < 83; ++i)
                                                          name += "\xE2\x82\xAC"; // 3 bytes, 1 UTF-16 unit
                                                      return name + ".mbox";
                                                  }()}),
                         [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST(JournalName, isTheDocumentedOne)
{
    EXPECT_EQ(JournalPathFor(test::nativePath("/Out/Mail/Inbox/Inbox.mbox")),
              test::nativePath("/Out/Mail/Inbox/.Inbox.mbox-journal"));
}

// A message whose text holds what a tail check that reads only bytes takes for the
// end of a record: empty lines followed by "From", a separator's first bytes, and a
// text that itself ends with an empty line.
constexpr const char *kTrickyLf =
    "From: Bob <bob@example.com>\n"
    "Date: Tue, 6 Jan 2009 10:00:00 +0000\n"
    "\n"
    "F\n"
    "\n"
    "From the desk of Bob\n"
    "\n"
    "Fro\n"
    "\n";
constexpr const char *kTrickyCrLf =
    "From: Bob <bob@example.com>\r\n"
    "Date: Tue, 6 Jan 2009 10:00:00 +0000\r\n"
    "\r\n"
    "From bob@example.com Tue Jan 06 10:00:00 2009\r\n"
    "\r\n"
    "F\r\n"
    "\r\n";
// Headers only: its record ends with one line break more, and cut just before that
// one it ends as a whole record of an earlier version would.
constexpr const char *kHeadersOnly =
    "From: Dee <dee@example.com>\r\n"
    "Date: Thu, 8 Jan 2009 12:00:00 +0000\r\n"
    "Subject: no body";
constexpr const char *kOther =
    "From: Cy <cy@example.com>\r\n"
    "Date: Wed, 7 Jan 2009 11:00:00 +0000\r\n"
    "\r\n"
    "Hello.\r\n";

class Journal : public AppendMessage {
protected:
    std::string journal = JournalPathFor(mbox);

    // The record the writer makes of a message, on its own.
    std::string recordOf(const std::string &path)
    {
        const std::string alone = dir / ("alone/" + std::to_string(m_alone++) + ".mbox");
        EXPECT_TRUE(EnsureFolderExists(GetFolderPart(alone)));
        AppendMessageToMbox(alone, path);
        return test::readFile(alone);
    }

    platform::FileIdentity mboxIdentity() { return platform::OpenAppendFile(mbox)->Identity(); }

    // What a run killed in the middle of a record leaves: the file up to the kill,
    // and the journal entry written before the record was begun.
    void leaveInterruptedAppend(const std::string &whole, const std::string &record, std::size_t written,
                                const std::string &messagePath)
    {
        test::writeFile(mbox, whole + record.substr(0, written));
        test::writeFile(journal,
                        EncodeJournalEntry({mboxIdentity(), whole.size(), whole.size() + record.size(), messagePath}));
    }

    std::string failureOf(const std::string &path)
    {
        try {
            AppendMessageToMbox(mbox, path);
        } catch (const FileError &error) {
            return error.reason();
        }
        return "(no failure)";
    }

private:
    int m_alone = 0;
};

// Killed at any byte of a record, the next append cuts exactly that record off and
// says whose it was: the file then holds the records before it and the new one.
TEST_F(Journal, recordTornAtAnyByte_isCutBackToItsStart)
{
    const std::string first = source("a.eml", kMessage);
    const std::string next = source("c.eml", kOther);
    const std::string whole = recordOf(first);
    const std::string added = recordOf(next);
    for (const char *tricky : {kTrickyLf, kTrickyCrLf, kHeadersOnly}) {
        const std::string torn = source("b.eml", tricky);
        const std::string record = recordOf(torn);
        for (std::size_t written = 1; written < record.size(); ++written) {
            leaveInterruptedAppend(whole, record, written, torn);
            std::string notice;
            AppendOptions options;
            options.notice = &notice;
            AppendMessageToMbox(mbox, next, options);
            ASSERT_EQ(test::readFile(mbox), whole + added) << "killed after byte " << written;
            EXPECT_NE(notice.find("the record of '" + torn + "'"), std::string::npos) << notice;
            EXPECT_NE(notice.find("(" + std::to_string(written) + (written == 1 ? " byte)" : " bytes)")),
                      std::string::npos)
                << notice;
            EXPECT_FALSE(test::fileExists(journal)) << "a finished append leaves no journal";
        }
    }
}

struct LeftCase {
    const char *name;
    std::size_t cutFromStart; // bytes of the whole part the file lost
    bool otherFile;           // the journal names another file
    bool refused;
};

class JournalLeft : public Journal, public testing::WithParamInterface<LeftCase> {};

// What the journal cannot explain is left alone, journal and all, and said.
TEST_P(JournalLeft, fileTheJournalCannotExplain_isLeftAlone)
{
    const LeftCase &c = GetParam();
    const std::string first = source("a.eml", kMessage);
    const std::string torn = source("b.eml", kTrickyLf);
    const std::string whole = recordOf(first) + recordOf(first);
    const std::string record = recordOf(torn);
    // Killed after the whole record was written: the journal says where it ended.
    test::writeFile(mbox, whole.substr(0, whole.size() - c.cutFromStart) + (c.cutFromStart ? "" : record));
    platform::FileIdentity identity = mboxIdentity();
    if (c.otherFile)
        identity.index += 1;
    test::writeFile(journal, EncodeJournalEntry({identity, whole.size(), whole.size() + record.size(), torn}));
    const std::string mboxBefore = test::readFile(mbox);
    const std::string journalBefore = test::readFile(journal);

    const std::string failure = failureOf(first);
    if (!c.refused) {
        EXPECT_EQ(failure, "(no failure)");
        EXPECT_EQ(test::readFile(mbox), mboxBefore + recordOf(first));
        EXPECT_FALSE(test::fileExists(journal));
        return;
    }
    EXPECT_NE(failure.find("'" + journal + "'"), std::string::npos) << failure;
    EXPECT_NE(failure.find("nothing was added to it"), std::string::npos) << failure;
    EXPECT_EQ(test::readFile(mbox), mboxBefore);
    EXPECT_EQ(test::readFile(journal), journalBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalLeft,
                         testing::Values(LeftCase{"recordWhole_isKept", 0, false, false},
                                         LeftCase{"shorterThanTheRecordsStart", 10, false, true},
                                         LeftCase{"anotherFileOfThatName", 0, true, true}),
                         [](const testing::TestParamInfo<LeftCase> &info) { return std::string(info.param.name); });

// Whole records another program added after the journal's record are kept; a torn
// one of ours after them is cut by the bytes' rule, as without a journal.
TEST_F(Journal, recordsAfterTheJournalsEnd_areJudgedByTheirBytes)
{
    const std::string first = source("a.eml", kMessage);
    const std::string whole = recordOf(first);
    test::writeFile(mbox, whole + whole);
    test::writeFile(journal, EncodeJournalEntry({mboxIdentity(), 0, whole.size(), first}));
    AppendMessageToMbox(mbox, first);
    EXPECT_EQ(test::readFile(mbox), whole + whole + whole);

    test::writeFile(mbox, whole + whole + whole.substr(0, 20));
    test::writeFile(journal, EncodeJournalEntry({mboxIdentity(), 0, whole.size(), first}));
    AppendMessageToMbox(mbox, first);
    EXPECT_EQ(test::readFile(mbox), whole + whole + whole);
}

// A journal torn by a power cut announced a record that was never begun: the file's
// own bytes decide, as they do with no journal at all.
TEST_F(Journal, damagedJournal_leavesItToTheBytes)
{
    const std::string first = source("a.eml", kMessage);
    const std::string whole = recordOf(first);
    test::writeFile(mbox, whole + whole.substr(0, 30));
    std::string damaged = EncodeJournalEntry({mboxIdentity(), whole.size(), 2 * whole.size(), first});
    damaged.resize(damaged.size() / 2);
    test::writeFile(journal, damaged);
    AppendMessageToMbox(mbox, first);
    EXPECT_EQ(test::readFile(mbox), whole + whole);
    EXPECT_FALSE(test::fileExists(journal));
}

// Whatever stands where the journal goes is never taken for none.
TEST_F(Journal, journalThatCannotBeRead_failsTheMessageBeforeItsRecord)
{
    const std::string first = source("a.eml", kMessage);
    ASSERT_TRUE(EnsureFolderExists(journal)); // a folder where the journal goes
    const std::string failure = failureOf(first);
    EXPECT_EQ(failure.find("Its journal '" + journal + "' cannot be read ("), 0u) << failure;
    EXPECT_EQ(test::readFile(mbox), "");
}

// One writer keeps the mbox and its journal open from record to record; the journal
// always describes the last record, and is gone once the writer closes.
TEST_F(Journal, keptOpen_journalFollowsEachRecord_andGoesAtClose)
{
    const std::string first = source("a.eml", kMessage);
    const std::string next = source("c.eml", kOther);
    const std::string a = recordOf(first);
    const std::string c = recordOf(next);
    MboxWriter writer;
    writer.Append(mbox, first, {});
    EXPECT_EQ(DecodeJournalEntry(test::readFile(journal)), (JournalEntry{mboxIdentity(), 0, a.size(), first}));
    writer.Append(mbox, next, {});
    EXPECT_EQ(DecodeJournalEntry(test::readFile(journal)),
              (JournalEntry{mboxIdentity(), a.size(), a.size() + c.size(), next}));
    writer.Close();
    EXPECT_FALSE(test::fileExists(journal));
    EXPECT_EQ(test::readFile(mbox), a + c);
}

// Two runs into one mbox: each record goes in whole, and one run closing (and
// removing the journal) never leaves the other writing to a journal nobody reads.
TEST_F(Journal, twoWritersInterleaved_eachRecordWhole_andTheJournalKeptForTheOneStillOpen)
{
    const std::string first = source("a.eml", kMessage);
    const std::string other = source("b.eml", kTrickyLf);
    const std::string next = source("c.eml", kOther);
    const std::string a = recordOf(first);
    const std::string b = recordOf(other);
    const std::string c = recordOf(next);
    MboxWriter one;
    one.Append(mbox, first, {});
    {
        MboxWriter two;
        two.Append(mbox, other, {});
        two.Close();
    }
    one.Append(mbox, next, {});
    EXPECT_EQ(test::readFile(mbox), a + b + c);
    EXPECT_EQ(DecodeJournalEntry(test::readFile(journal)),
              (JournalEntry{mboxIdentity(), a.size() + b.size(), a.size() + b.size() + c.size(), next}));
    one.Close();
    EXPECT_FALSE(test::fileExists(journal));
}

// A run's converter makes each folder once and keeps each folder's mbox open while
// its messages go in; what it wrote is what converting one by one writes.
TEST_F(Journal, converter_writesWhatSingleConversionsWrite_andLeavesNoJournal)
{
    const std::vector<std::string> sources{source("in/one/a.eml", kMessage), source("in/one/b.eml", kTrickyCrLf),
                                           source("in/two/c.eml", kOther), source("in/one/d.eml", kTrickyLf)};
    const std::string together = EnsureTrailingSeparator(dir / "together");
    const std::string apart = EnsureTrailingSeparator(dir / "apart");
    Converter converter;
    std::vector<std::string> mboxes;
    for (const std::string &path : sources) {
        mboxes.push_back(converter.Convert(path, together).mboxPath);
        ConvertMessage(path, apart);
    }
    converter.Finish();
    ASSERT_EQ(mboxes[0], mboxes[1]);
    ASSERT_NE(mboxes[1], mboxes[2]);
    for (const std::string &mboxPath : {mboxes[0], mboxes[2]}) {
        const std::string twin = apart + mboxPath.substr(together.size());
        EXPECT_EQ(test::readFile(mboxPath), test::readFile(twin));
        EXPECT_FALSE(test::fileExists(JournalPathFor(mboxPath)));
        EXPECT_FALSE(test::fileExists(JournalPathFor(twin)));
    }
}

} // namespace
} // namespace quorvex
