#include "convert/mboxwriter.h"

#include "convert/fileerror.h"
#include "convert/mboxindex.h"
#include "convert/mboxjournal.h"
#include "convert/mboxtail.h"
#include "convert/recordmaker.h"
#include "convert/pathhelpers.h"
#include "convert/messageheaders.h"
#include "convert/oledate.h"
#include "platform/filesystem.h"
#include "convert/recordtext.h"
#include "convert/sourcefile.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>

namespace quorvex {

namespace {

std::chrono::steady_clock::time_point now(const AppendOptions &options)
{
    return options.clock ? options.clock() : std::chrono::steady_clock::now();
}

bool goOn(const YieldHook &yield)
{
    return !yield || yield();
}

// Pieces shorter than this are copied into the chunk buffer; longer ones (unchanged
// runs of the message) are written from where they lie.
constexpr std::size_t kCopyBelow = 512;
constexpr std::size_t kChunkBytes = 64 * 1024; // small enough to come from the heap, not mmap
constexpr std::size_t kPiecesPerWrite = 1024;  // IOV_MAX on Linux and the BSDs
// A message buffer up to this size is kept for the next message.
constexpr std::size_t kKeptSourceBytes = std::size_t(8) << 20;

// How long closing an mbox waits for its lock to remove the journal; past that the
// journal (which then says its record is whole) is left for the next writer.
constexpr std::chrono::milliseconds kCloseLockTimeout{5000};

// Writes a record through bounded memory: the pieces gathered for one write are at
// most kPiecesPerWrite, and the copied bytes at most kChunkBytes, whatever the
// message holds. A message of many short lines (lone CRs, quoted "From " lines)
// still goes out in large writes; an ordinary one in a single write.
//
// Before the first byte goes out, begin is told the record's whole length: for an
// ordinary record that is what was gathered (all of it); for one that fills the
// buffers first it comes from measure, a pass over the text that writes nothing.
class ChunkedAppender final : public RecordTextSink {
public:
    // copies holds kChunkBytes; pieces is emptied first. Both are the writer's, used
    // again for every record.
    ChunkedAppender(platform::AppendFile &file, char *copies, std::vector<std::string_view> &pieces,
                    std::function<std::uint64_t()> measure, std::function<void(std::uint64_t)> begin)
        : m_file(file)
        , m_measure(std::move(measure))
        , m_begin(std::move(begin))
        , m_copies(copies)
        , m_pieces(pieces)
    {
        m_pieces.clear();
        m_pieces.reserve(kPiecesPerWrite);
    }

    void append(const char *data, std::size_t size) override
    {
        m_total += size;
        if (size >= kCopyBelow) {
            if (m_pieces.size() == kPiecesPerWrite)
                write();
            m_pieces.emplace_back(data, size);
            m_lastIsCopy = false;
            return;
        }
        if (m_copied + size > kChunkBytes || (!m_lastIsCopy && m_pieces.size() == kPiecesPerWrite))
            write();
        char *target = m_copies + m_copied;
        for (std::size_t i = 0; i < size; ++i)
            target[i] = data[i];
        m_copied += size;
        if (m_lastIsCopy) {
            std::string_view &last = m_pieces.back();
            last = std::string_view(last.data(), last.size() + size);
        } else {
            m_pieces.emplace_back(target, size);
            m_lastIsCopy = true;
        }
    }

    // Writes what is left; the record is then whole in the file.
    void finish()
    {
        if (!m_begun) {
            m_begun = true;
            m_begin(m_total);
        }
        write();
    }

private:
    void write()
    {
        if (!m_begun) {
            m_begun = true;
            m_begin(m_measure());
        }
        if (!m_pieces.empty())
            m_file.Append(m_pieces);
        m_pieces.clear();
        m_copied = 0;
        m_lastIsCopy = false;
    }

    platform::AppendFile &m_file;
    std::function<std::uint64_t()> m_measure;
    std::function<void(std::uint64_t)> m_begin;
    char *m_copies;
    std::size_t m_copied = 0;
    std::vector<std::string_view> &m_pieces;
    bool m_lastIsCopy = false;
    bool m_begun = false;
    std::uint64_t m_total = 0;
};

class CountingSink final : public RecordTextSink {
public:
    void append(const char *, std::size_t size) override { m_total += size; }
    std::uint64_t total() const noexcept { return m_total; }

private:
    std::uint64_t m_total = 0;
};

std::string seconds(std::chrono::milliseconds duration)
{
    const auto count = duration.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

std::string bytes(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

class Unlocker final {
public:
    explicit Unlocker(platform::AppendFile &file) noexcept
        : m_file(file)
    {
    }
    ~Unlocker() { m_file.Unlock(); }
    Unlocker(const Unlocker &) = delete;
    Unlocker &operator=(const Unlocker &) = delete;

private:
    platform::AppendFile &m_file;
};

} // namespace

struct MboxWriter::OpenMbox {
    std::string path;
    std::string journalPath;
    std::unique_ptr<platform::AppendFile> file;
    std::unique_ptr<platform::JournalFile> journal; // opened before the first record
    // The length this writer left the file at, while it holds the lock no longer;
    // nothing when unknown (just opened, or a roll-back failed). When the file still
    // has it, nobody has written to it since, and there is nothing to examine.
    std::optional<std::uint64_t> knownEnd;
    // A journal of an earlier run was found beside the file (and what it says made
    // good): it goes at Close too, even when this writer wrote no record.
    bool earlierJournal = false;
    // Since when this writer holds the lock, while it holds it (during an append, and
    // between appends while it is kept; see AppendOptions::keepLock).
    std::optional<std::chrono::steady_clock::time_point> lockedSince;

    // Examines the end of the file, which is size bytes long, and mends what an
    // interrupted run left (see MboxWriter::Append); returns the length the record
    // goes after. Throws FileError when the file must be left alone.
    std::uint64_t mend(std::uint64_t size, const std::string &sourcePath, LineBreaks lineBreaks, std::string &mended);

    std::uint64_t mendByBytes(std::uint64_t size, std::uint64_t floor, const std::string &sourcePath,
                              LineBreaks lineBreaks, std::string &mended);

    // Writes the journal entry for a record from start to end.
    void journalRecord(std::uint64_t start, std::uint64_t end, const std::string &sourcePath, bool sync);

    // cause: the system's error behind the failure, when there is one.
    FileError failure(const std::string &sourcePath, const std::string &reason,
                      std::optional<platform::SystemError> cause = {}) const
    {
        return FileError(FileError::Action::Write, path, reason, sourcePath, std::move(cause));
    }
};

std::uint64_t MboxWriter::OpenMbox::mend(std::uint64_t size, const std::string &sourcePath, LineBreaks lineBreaks,
                                         std::string &mended)
{
    std::optional<std::string> journalBytes;
    try {
        journalBytes = platform::ReadSmallFile(journalPath, kJournalSizeLimit);
        earlierJournal = journalBytes.has_value();
    } catch (const platform::SystemError &error) {
        throw failure(
            sourcePath,
            "Its journal '" + journalPath + "' cannot be read (" + error.what() + "); nothing was added to it", error);
    }
    // No journal, or none whole (cut short by a power cut while it was written, when
    // the record it announced had not been begun): the bytes must tell.
    const std::optional<JournalEntry> entry = journalBytes ? DecodeJournalEntry(*journalBytes) : std::nullopt;
    if (!entry)
        return mendByBytes(size, 0, sourcePath, lineBreaks, mended);

    if (entry->mbox != file->Identity())
        throw failure(sourcePath, "The journal '" + journalPath
                                      + "' beside it was left by an interrupted run that wrote to another file of "
                                        "that name; nothing was added to it. Once the mbox file has been checked, "
                                        "remove the journal to go on");
    if (size == entry->end)
        return size;
    if (size < entry->start)
        throw failure(sourcePath, "It is shorter (" + bytes(size) + ") than the journal '" + journalPath
                                      + "' says an interrupted run left it (" + bytes(entry->start)
                                      + "); nothing was added to it. Once the mbox file has been checked, remove "
                                        "the journal to go on");
    if (size < entry->end) {
        if (size == entry->start)
            return size; // the record was taken back, or not begun
        try {
            file->Truncate(entry->start);
        } catch (const platform::SystemError &error) {
            throw failure(sourcePath,
                          std::string("It ends inside an unfinished record that cannot be cut off (") + error.what()
                              + "); nothing was added to it",
                          error);
        }
        mended = "The mbox file '" + path + "' ended inside the record of '" + entry->messagePath
            + "', which an interrupted run had begun; that part (" + bytes(size - entry->start) + ") was cut off";
        return entry->start;
    }
    // Longer: the journal's record is whole, and something was appended after it by a
    // writer that keeps no journal here; its bytes must tell, but never cut into what
    // the journal shows whole.
    return mendByBytes(size, entry->end, sourcePath, lineBreaks, mended);
}

std::uint64_t MboxWriter::OpenMbox::mendByBytes(std::uint64_t size, std::uint64_t floor, const std::string &sourcePath,
                                                LineBreaks lineBreaks, std::string &mended)
{
    const MboxTail tail = ExamineMboxTail(*file, size, lineBreaks);
    if (tail.state == MboxTail::State::Whole)
        return size;
    if (tail.state == MboxTail::State::Foreign || tail.wholeLength < floor)
        throw failure(sourcePath,
                      "It does not end with a whole record, and its last part was not written by this "
                      "program; nothing was added to it");
    try {
        file->Truncate(tail.wholeLength);
    } catch (const platform::SystemError &error) {
        throw failure(sourcePath,
                      std::string("It ends inside an unfinished record that cannot be cut off (") + error.what()
                          + "); nothing was added to it",
                      error);
    }
    mended = "The mbox file '" + path + "' ended inside an unfinished record (" + bytes(size - tail.wholeLength)
        + " left by an interrupted run); that part was cut off";
    return tail.wholeLength;
}

void MboxWriter::OpenMbox::journalRecord(std::uint64_t start, std::uint64_t end, const std::string &sourcePath,
                                         bool sync)
{
    if (!journal) {
        try {
            journal = platform::OpenJournalFile(journalPath);
            // The journal's name (and the mbox's, made moments ago) must outlast a
            // power cut for the entry in it to count.
            if (sync)
                platform::SyncFolder(GetFolderPart(path));
        } catch (const platform::SystemError &error) {
            journal.reset();
            throw failure(sourcePath,
                          "Its journal '" + journalPath + "' cannot be made (" + error.what()
                              + "); nothing was added to it",
                          error);
        }
    }
    try {
        journal->Rewrite(EncodeJournalEntry(JournalEntry{file->Identity(), start, end, sourcePath}));
        if (sync)
            journal->Sync();
    } catch (const platform::SystemError &error) {
        throw failure(sourcePath,
                      "Its journal '" + journalPath + "' cannot be written (" + error.what()
                          + "); nothing was added to it",
                      error);
    }
}

// The buffers of one append, kept from record to record (see
// platform::ReadFileContentsInto for why).
struct MboxWriter::Scratch {
    SourceFile source;
    std::unique_ptr<char[]> copies{new char[kChunkBytes]};
    std::vector<std::string_view> pieces;
};

MboxWriter::MboxWriter() = default;

MboxWriter::~MboxWriter()
{
    try {
        Close();
    } catch (const std::exception &) {
        // Said by whoever calls Close; a journal left behind says its record is whole.
    }
}

void MboxWriter::Close()
{
    const std::unique_ptr<OpenMbox> open = std::move(m_open);
    if (!open)
        return;
    // The run has moved on: its records stay known in as little memory as they take.
    if (const auto index = m_indexes.find(open->path); index != m_indexes.end())
        index->second->Compact();
    if (!open->journal && !open->earlierJournal)
        return;
    try {
        open->file->Lock(kCloseLockTimeout);
        Unlocker unlock(*open->file);
        // Only a journal whose record is the file's last, as this writer left it (or
        // one an earlier run left, which this writer read and made good when it took
        // the file): any other is still needed by the next writer to mend the file.
        if (!open->knownEnd || open->file->Size() != *open->knownEnd)
            return;
        open->journal.reset();
        platform::RemoveFileIfUnused(open->journalPath);
    } catch (const platform::SystemError &error) {
        if (error.kind() == platform::SystemError::Kind::LockTimeout)
            return;
        throw FileError(FileError::Action::Write, open->journalPath,
                        std::string("The journal of a finished run cannot be removed: ") + error.what());
    }
}

AppendOutcome MboxWriter::Append(const std::string &mboxPath, const std::string &sourcePath,
                                 const AppendOptions &options)
{
    // A lock kept from the record before goes when this message is not added: the
    // caller is about to tell of a failure or to stop.
    try {
        const AppendOutcome outcome = appendMessage(mboxPath, sourcePath, options);
        if (outcome == AppendOutcome::Stopped)
            ReleaseLock();
        return outcome;
    } catch (...) {
        ReleaseLock();
        throw;
    }
}

void MboxWriter::ReleaseLock() noexcept
{
    if (m_open && m_open->lockedSince) {
        m_open->file->Unlock();
        m_open->lockedSince.reset();
    }
}

AppendOutcome MboxWriter::appendMessage(const std::string &mboxPath, const std::string &sourcePath,
                                        const AppendOptions &options)
{
    std::size_t messageSize = 0;
    try {
        if (!m_scratch)
            m_scratch = std::make_unique<Scratch>();
        // A buffer that a very large message grew is not kept for the rest of the run.
        struct LetGoOfLargeBuffer {
            SourceFile &source;
            ~LetGoOfLargeBuffer()
            {
                if (source.capacity > kKeptSourceBytes)
                    source = SourceFile();
            }
        } letGo{m_scratch->source};
        SourceFile &source = m_scratch->source;
        ReadSourceFileInto(sourcePath, source);
        messageSize = source.size;
        const std::string_view fileBytes = source.bytes();
        const std::string_view text = fileBytes.substr(MessageTextStart(fileBytes));

        MessageHeaders headers;
        headers.LoadFromBytes(fileBytes, source.modificationTime);
        if (!goOn(options.yield))
            return AppendOutcome::Stopped;

        const std::string separator = SeparatorLine(headers.SenderAddress(), headers.Date())
            + std::string(LineBreakText(options.lineBreaks));
        if (!goOn(options.yield))
            return AppendOutcome::Stopped;

        const AppendOutcome outcome = writeRecord(mboxPath, sourcePath, separator, text, options);
        if (outcome != AppendOutcome::Appended)
            return outcome;
        goOn(options.yield);
        return AppendOutcome::Appended;
    } catch (const std::bad_alloc &) {
        throw FileError(FileError::Action::Read, sourcePath,
                        "Not enough memory to convert it (" + std::to_string(messageSize) + " bytes)");
    }
}

AppendOutcome MboxWriter::writeRecord(const std::string &mboxPath, const std::string &sourcePath,
                                      std::string_view separator, std::string_view text, const AppendOptions &options)
{
    const auto openFailure = [&](const std::string &reason, std::optional<platform::SystemError> cause = {}) {
        return FileError(FileError::Action::Open, mboxPath, reason, sourcePath, std::move(cause));
    };
    try {
        // A file removed under the run (its folder deleted, say) would swallow every
        // record written to it from now on: open the path again instead.
        if (m_open && (m_open->path != mboxPath || m_open->file->Removed())) {
            try {
                Close();
            } catch (const FileError &) {
                // A journal left behind says its record is whole; the next writer removes it.
            }
        }
        if (!m_open) {
            auto open = std::make_unique<OpenMbox>();
            open->path = mboxPath;
            open->journalPath = JournalPathFor(mboxPath);
            open->file = platform::OpenAppendFile(mboxPath);
            m_open = std::move(open);
        }
    } catch (const platform::SystemError &error) {
        m_open.reset();
        throw openFailure(error.what(), error);
    }
    try {
        // A stop request while another program holds the lock ends the wait with
        // nothing written.
        if (!m_open->lockedSince) {
            if (!m_open->file->Lock(options.lockTimeout, options.yield))
                return AppendOutcome::Stopped;
            m_open->lockedSince = now(options);
        }
    } catch (const platform::SystemError &error) {
        if (error.kind() == platform::SystemError::Kind::LockTimeout)
            throw openFailure("Another program has kept it locked for " + seconds(options.lockTimeout), error);
        throw openFailure(error.what(), error);
    }

    OpenMbox &mbox = *m_open;
    platform::AppendFile &file = *mbox.file;
    // The lock goes when the append ends, whichever way, unless a whole record is
    // in and it may be kept for the next.
    struct LockHolder {
        OpenMbox &mbox;
        bool keep = false;
        ~LockHolder()
        {
            if (!keep) {
                mbox.file->Unlock();
                mbox.lockedSince.reset();
            }
        }
    } lock{mbox};
    const auto keepLockIfDue = [&] {
        lock.keep = options.keepLock.count() > 0 && now(options) - *mbox.lockedSince < options.keepLock;
    };

    std::uint64_t start = 0;
    std::string mended; // told with the error too, should the append then fail
    try {
        start = file.Size();
        if (mbox.knownEnd != start) {
            mbox.knownEnd.reset();
            start = mbox.mend(start, sourcePath, options.lineBreaks, mended);
            mbox.knownEnd = start;
        }
    } catch (const platform::SystemError &error) {
        throw mbox.failure(sourcePath, error.what(), error);
    }
    if (options.notice && !mended.empty())
        *options.notice = mended;

    const RecordMaker record{separator, text, options.lineBreaks};
    MboxIndex *index = nullptr;
    std::uint64_t digest = 0;
    if (options.skipExisting) {
        std::unique_ptr<MboxIndex> &slot = m_indexes[mboxPath];
        if (!slot)
            slot = std::make_unique<MboxIndex>();
        index = slot.get();
        const bool wasForeign = index->Foreign();
        try {
            index->CatchUp(file, start);
            if (!index->Foreign() && ClaimRecord(*index, file, start, record, digest)) {
                keepLockIfDue();
                return AppendOutcome::AlreadyThere;
            }
        } catch (const platform::SystemError &error) {
            throw mbox.failure(sourcePath,
                               std::string("Its records cannot be read to look for the message among them (")
                                   + error.what() + "); nothing was added to it");
        }
        if (index->Foreign()) {
            if (!wasForeign && options.warning)
                *options.warning = "The mbox file '" + mboxPath + "' holds something other than records of this "
                                   "program (from byte " + std::to_string(index->ForeignAt())
                    + " on), so messages already in it cannot be recognised; they are added to it all the same";
            index = nullptr;
        }
    }

    bool recordWhole = false;
    std::uint64_t end = start;
    try {
        ChunkedAppender out(
            file, m_scratch->copies.get(), m_scratch->pieces,
            [&] {
                CountingSink counter;
                record.write(counter);
                return counter.total();
            },
            [&](std::uint64_t length) {
                end = start + length;
                mbox.journalRecord(start, end, sourcePath, options.sync);
            });
        record.write(out);
        out.finish();
        recordWhole = true;
        if (options.sync)
            file.Sync();
        else
            file.Flush();
        mbox.knownEnd = end;
        if (index)
            index->Add(digest, start, end);
    } catch (const platform::SystemError &error) {
        // Still under the lock: the roll-back takes away only what this append wrote.
        mbox.knownEnd.reset();
        try {
            file.Truncate(start);
            file.Flush();
            mbox.knownEnd = start;
        } catch (const platform::SystemError &rollBackError) {
            if (recordWhole)
                throw mbox.failure(sourcePath,
                                   std::string("The record was written, but making sure it reached the disk failed (")
                                       + error.what() + "), and taking it back failed too (" + rollBackError.what()
                                       + "); whether the record is on the disk is not known",
                                   error);
            throw mbox.failure(sourcePath, std::string(error.what()) + "; taking the part written back failed too ("
                                               + rollBackError.what()
                                               + "), so the mbox file ends with an incomplete record, which the next "
                                                 "conversion into it cuts off", error);
        }
        throw mbox.failure(sourcePath,
                           mended.empty() ? std::string(error.what()) : std::string(error.what()) + " (" + mended + ")",
                           error);
    }
    keepLockIfDue();
    return AppendOutcome::Appended;
}

std::string SeparatorLine(std::string_view sender, double oleDate)
{
    std::string line = "From ";
    line += sender;
    line += ' ';
    line += FormatMboxDate(oleDate);
    return line;
}

AppendOutcome AppendMessageToMbox(const std::string &mboxPath, const std::string &sourcePath, const YieldHook &yield)
{
    AppendOptions options;
    options.yield = yield;
    return AppendMessageToMbox(mboxPath, sourcePath, options);
}

AppendOutcome AppendMessageToMbox(const std::string &mboxPath, const std::string &sourcePath,
                                  const AppendOptions &options)
{
    MboxWriter writer;
    const AppendOutcome outcome = writer.Append(mboxPath, sourcePath, options);
    try {
        writer.Close();
    } catch (const FileError &) {
        // The record is in; a journal left behind says so, and the next writer removes it.
    }
    return outcome;
}

} // namespace quorvex
