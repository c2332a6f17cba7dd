#include "convert/mboxchecker.h"

#include "convert/fileerror.h"
#include "convert/mboxindex.h"
#include "convert/mboxjournal.h"
#include "convert/mboxtail.h"
#include "convert/messageheaders.h"
#include "convert/recordmaker.h"
#include "convert/sourcefile.h"
#include "platform/filesystem.h"

#include <new>
#include <optional>
#include <utility>

namespace quorvex {

namespace {

std::string bytes(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// A writer keeps the lock across its records for a while (50 ms, quorvex-cli), then
// gives it up and takes it again for its next record a few microseconds later: asked
// for this often, the lock is had in one of those moments within a few of its turns,
// not only once the writer is done. It is held only to find where the whole records
// end.
constexpr std::chrono::microseconds kAskForTheLockEvery{200};

LineBreaks otherThan(LineBreaks lineBreaks) noexcept
{
    return lineBreaks == LineBreaks::CrLf ? LineBreaks::Lf : LineBreaks::CrLf;
}

} // namespace

struct MboxChecker::MboxState {
    platform::FileIdentity identity;
    bool known = false;       // identity is the file's
    std::uint64_t cursor = 0; // while not indexed: the records before it are claimed, in order
    bool indexed = false;     // looked up in index from now on
    MboxIndex index;
};

struct MboxChecker::OpenMbox {
    std::string path;
    std::unique_ptr<platform::ReadableFile> file; // none when there is no file at the path
    MboxState *state = nullptr;
    // The length of the whole records, as last found under the lock: those bytes
    // stay as they are (writers append after them, and cut back only what they
    // wrote after them), so they are read without the lock.
    std::uint64_t whole = 0;
    bool read = false; // whole was found since the file was opened
};

MboxChecker::MboxChecker(LineBreaks lineBreaks)
    : m_lineBreaks(lineBreaks)
{
}

MboxChecker::~MboxChecker() = default;

MboxChecker::Result MboxChecker::Check(const std::string &sourcePath, const std::string &mboxPath,
                                       const YieldHook &yield)
{
    std::string separator;
    std::string_view text;
    try {
        ReadSourceFileInto(sourcePath, m_source);
        const std::string_view fileBytes = m_source.bytes();
        text = fileBytes.substr(MessageTextStart(fileBytes));
        MessageHeaders headers;
        headers.LoadFromBytes(fileBytes, m_source.modificationTime);
        separator = SeparatorLine(headers.SenderAddress(), headers.Date());
    } catch (const std::bad_alloc &) {
        m_source = platform::FileContents();
        throw FileError(FileError::Action::Read, sourcePath, "Not enough memory to read it");
    }

    try {
        if (!m_open || m_open->path != mboxPath)
            openMbox(mboxPath, sourcePath);
        if (!m_open->file)
            return Result::MboxMissing;
        if (!m_open->read && !readEnd(sourcePath, yield))
            return Result::Stopped;
        const std::string ours = separator + std::string(LineBreakText(m_lineBreaks));
        const std::string other = separator + std::string(LineBreakText(otherThan(m_lineBreaks)));
        const RecordMaker record{ours, text, m_lineBreaks};
        const RecordMaker otherForm{other, text, otherThan(m_lineBreaks)};
        Result result = find(record, otherForm);
        // Not among the records there were: perhaps among those appended since.
        const std::uint64_t whole = m_open->whole;
        if (result == Result::NotFound && readEnd(sourcePath, yield) && m_open->whole != whole)
            result = find(record, otherForm);
        return result;
    } catch (const platform::SystemError &error) {
        throw FileError(FileError::Action::Read, mboxPath,
                        std::string(error.what()) + " (looking for '" + sourcePath + "' in it)", sourcePath, error);
    }
}

// Looks for the record at the cursor first, then, once the file is indexed, anywhere.
MboxChecker::Result MboxChecker::find(const RecordMaker &record, const RecordMaker &otherForm)
{
    OpenMbox &mbox = *m_open;
    MboxState &state = *mbox.state;
    if (!state.indexed) {
        std::uint64_t end = 0;
        const RecordBytes bytes = [&](const std::function<void(const char *, std::size_t)> &compare) {
            record.writeTo(compare);
        };
        if (state.cursor < mbox.whole && RecordIsAt(*mbox.file, mbox.whole, state.cursor, bytes, end)) {
            state.cursor = end;
            return Result::Found;
        }
        index();
    }
    std::uint64_t digest = 0;
    if (ClaimRecord(state.index, *mbox.file, mbox.whole, record, digest))
        return Result::Found;
    if (ClaimRecord(state.index, *mbox.file, mbox.whole, otherForm, digest))
        return Result::OtherForm;
    return Result::NotFound;
}

// From the cursor on to indexing the file: the records before the cursor were
// found, one for each message, in order.
void MboxChecker::index()
{
    MboxState &state = *m_open->state;
    state.indexed = true;
    readMbox();
    state.index.ClaimBefore(state.cursor);
}

void MboxChecker::openMbox(const std::string &mboxPath, const std::string &sourcePath)
{
    leaveMbox();
    m_open = std::make_unique<OpenMbox>();
    m_open->path = mboxPath;
    try {
        m_open->file = platform::OpenReadableFile(mboxPath);
    } catch (const platform::SystemError &error) {
        if (error.kind() == platform::SystemError::Kind::NotFound)
            return;
        m_open.reset();
        throw FileError(FileError::Action::Read, mboxPath,
                        std::string(error.what()) + " (looking for '" + sourcePath + "' in it)", sourcePath, error);
    }
    std::unique_ptr<MboxState> &state = m_mboxes[mboxPath];
    if (!state)
        state = std::make_unique<MboxState>();
    m_open->state = state.get();
}

// Done with the open mbox for now: the records after the cursor are indexed, so that
// they are counted (and found, should the walk come back); an index keeps its
// records in as little memory as they take.
void MboxChecker::leaveMbox()
{
    if (!m_open || !m_open->file)
        return;
    MboxState &state = *m_open->state;
    try {
        if (!state.indexed && state.cursor < m_open->whole)
            index();
    } catch (const platform::SystemError &) {
        // Its records go uncounted; every message looked for was found or told.
    }
    state.index.Compact();
}

// Finds, under the lock, where the whole records end (see wholeLength), then reads
// the records appended before that, if the file is indexed. False when the yield
// hook asked to stop while waiting for the lock.
bool MboxChecker::readEnd(const std::string &sourcePath, const YieldHook &yield)
{
    OpenMbox &mbox = *m_open;
    try {
        if (!mbox.file->Lock(kMboxLockTimeout, yield, kAskForTheLockEvery))
            return false;
    } catch (const platform::SystemError &error) {
        if (error.kind() != platform::SystemError::Kind::LockTimeout)
            throw;
        throw FileError(FileError::Action::Read, mbox.path,
                        "Another program has kept it locked for " + std::to_string(kMboxLockTimeout.count() / 1000)
                            + " s (looking for '" + sourcePath + "' in it)",
                        sourcePath, error);
    }
    MboxState &state = *mbox.state;
    const platform::FileIdentity identity = mbox.file->Identity();
    try {
        mbox.whole = wholeLength(mbox.file->Size());
    } catch (...) {
        mbox.file->Unlock();
        throw;
    }
    mbox.file->Unlock();
    mbox.read = true;
    // Another file at the path now, or one cut shorter: looked at afresh.
    if ((state.known && state.identity != identity) || state.cursor > mbox.whole)
        state = MboxState();
    state.known = true;
    state.identity = identity;
    if (state.indexed)
        readMbox();
    return true;
}

// Brings the index up to the whole records' end; tells a part that is not records.
void MboxChecker::readMbox()
{
    OpenMbox &mbox = *m_open;
    MboxIndex &index = mbox.state->index;
    const bool wasForeign = index.Foreign();
    index.CatchUp(*mbox.file, mbox.whole);
    if (index.Foreign() && !wasForeign)
        tell(m_findings.warnings,
             "The mbox file '" + mbox.path + "' holds something other than records of this program (from byte "
                 + std::to_string(index.ForeignAt()) + " on), so no message can be found in it");
}

// How much of the file, size bytes long and locked, is whole records: all of it,
// unless an interrupted writer left a record torn at its end. Read-only counterpart
// of the writer's mending (MboxWriter::Append): the journal says first, then the bytes.
std::uint64_t MboxChecker::wholeLength(std::uint64_t size)
{
    OpenMbox &mbox = *m_open;
    const std::string journalPath = JournalPathFor(mbox.path);
    const std::optional<std::string> journalBytes = platform::ReadSmallFile(journalPath, kJournalSizeLimit);
    const std::optional<JournalEntry> entry = journalBytes ? DecodeJournalEntry(*journalBytes) : std::nullopt;
    if (entry && entry->mbox == mbox.file->Identity() && entry->start <= size && size <= entry->end) {
        // A writer between two records has its record whole (the end); one killed
        // in the middle of it left the file between the two.
        if (size != entry->start && size != entry->end)
            tell(m_findings.problems,
                 "The mbox file '" + mbox.path + "' ends inside the record of '" + entry->messagePath
                     + "', which an interrupted run began (" + bytes(size - entry->start)
                     + "); the next conversion into it cuts that part off");
        return size == entry->end ? size : entry->start;
    }
    // Another writer's records after the journal's, or no journal: the bytes tell.
    const MboxTail tail = ExamineMboxTail(*mbox.file, size, m_lineBreaks);
    if (tail.state != MboxTail::State::Torn)
        return size; // a part not ours makes the index foreign, and is told then
    tell(m_findings.problems, "The mbox file '" + mbox.path + "' ends inside an unfinished record ("
                + bytes(size - tail.wholeLength) + " left by an interrupted run); the next conversion into it cuts that "
                "part off");
    return tail.wholeLength;
}

void MboxChecker::tell(std::vector<std::string> &list, std::string finding)
{
    if (m_told.insert(m_open->path).second)
        list.push_back(std::move(finding));
}

MboxChecker::Findings MboxChecker::TakeFindings()
{
    return std::exchange(m_findings, {});
}

std::size_t MboxChecker::UnclaimedRecords()
{
    leaveMbox();
    m_open.reset();
    std::size_t count = 0;
    for (const auto &[path, state] : m_mboxes)
        count += state->index.UnclaimedCount();
    return count;
}

} // namespace quorvex
