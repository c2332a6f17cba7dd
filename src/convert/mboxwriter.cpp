#include "convert/mboxwriter.h"

#include "convert/fileerror.h"
#include "convert/mboxtail.h"
#include "convert/messageheaders.h"
#include "convert/oledate.h"
#include "platform/filesystem.h"
#include "convert/recordtext.h"
#include "convert/sourcefile.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace quorvex {

namespace {

bool goOn(const YieldHook &yield)
{
    return !yield || yield();
}

// Pieces shorter than this are copied into the chunk buffer; longer ones (unchanged
// runs of the message) are written from where they lie.
constexpr std::size_t kCopyBelow = 512;
constexpr std::size_t kChunkBytes = 64 * 1024; // small enough to come from the heap, not mmap
constexpr std::size_t kPiecesPerWrite = 1024; // IOV_MAX on Linux and the BSDs

// Writes a record through bounded memory: the pieces gathered for one write are at
// most kPiecesPerWrite, and the copied bytes at most kChunkBytes, whatever the
// message holds. A message of many short lines (lone CRs, quoted "From " lines)
// still goes out in large writes; an ordinary one in a single write.
class ChunkedAppender final : public RecordTextSink {
public:
    explicit ChunkedAppender(platform::AppendFile &file)
        : m_file(file)
        , m_copies(new char[kChunkBytes])
    {
        m_pieces.reserve(kPiecesPerWrite);
    }

    void append(const char *data, std::size_t size) override
    {
        if (size >= kCopyBelow) {
            if (m_pieces.size() == kPiecesPerWrite)
                flush();
            m_pieces.emplace_back(data, size);
            m_lastIsCopy = false;
            return;
        }
        if (m_copied + size > kChunkBytes || (!m_lastIsCopy && m_pieces.size() == kPiecesPerWrite))
            flush();
        char *target = m_copies.get() + m_copied;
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

    void flush()
    {
        if (!m_pieces.empty())
            m_file.Append(m_pieces);
        m_pieces.clear();
        m_copied = 0;
        m_lastIsCopy = false;
    }

private:
    platform::AppendFile &m_file;
    std::unique_ptr<char[]> m_copies;
    std::size_t m_copied = 0;
    std::vector<std::string_view> m_pieces;
    bool m_lastIsCopy = false;
};

// Takes the mbox's lock in short turns, so that a stop request while another
// program holds it ends the wait with nothing written.
bool lockOrStop(platform::AppendFile &file, const AppendOptions &options)
{
    constexpr std::chrono::milliseconds kTurn{200};
    const auto deadline = std::chrono::steady_clock::now() + options.lockTimeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        try {
            file.Lock(std::clamp(left, std::chrono::milliseconds(0), kTurn));
            return true;
        } catch (const platform::SystemError &error) {
            if (error.kind() != platform::SystemError::Kind::LockTimeout || left <= kTurn)
                throw;
        }
        if (!goOn(options.yield))
            return false;
    }
}

std::string seconds(std::chrono::milliseconds duration)
{
    const auto count = duration.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// Appends the record with the file locked; see AppendMessageToMbox for the promise.
AppendOutcome writeRecord(const std::string &mboxPath, const std::string &sourcePath, std::string_view separator,
                          std::string_view text, const AppendOptions &options)
{
    const auto failure = [&](FileError::Action action, const std::string &reason,
                             std::optional<platform::SystemError> cause = {}) {
        return FileError(action, mboxPath, reason, sourcePath, std::move(cause));
    };

    std::unique_ptr<platform::AppendFile> file;
    try {
        file = platform::OpenAppendFile(mboxPath);
        if (!lockOrStop(*file, options))
            return AppendOutcome::Stopped;
    } catch (const platform::SystemError &error) {
        if (error.kind() == platform::SystemError::Kind::LockTimeout)
            throw failure(FileError::Action::Open,
                          "Another program has kept it locked for " + seconds(options.lockTimeout), error);
        throw failure(FileError::Action::Open, error.what(), error);
    }

    std::uint64_t lengthBefore = 0;
    std::string mended; // told with the error too, should the append then fail
    try {
        lengthBefore = file->Size();
        const MboxTail tail = ExamineMboxTail(*file, lengthBefore);
        if (tail.state == MboxTail::State::Foreign)
            throw failure(FileError::Action::Write,
                          "It does not end with a whole record, and its last part was not written by this program; "
                          "nothing was added to it");
        if (tail.state == MboxTail::State::Torn) {
            try {
                file->Truncate(tail.wholeLength);
            } catch (const platform::SystemError &error) {
                throw failure(FileError::Action::Write,
                              std::string("It ends inside an unfinished record that cannot be cut off (") + error.what()
                                  + "); nothing was added to it",
                              error);
            }
            mended = "The mbox file '" + mboxPath + "' ended inside an unfinished record ("
                + std::to_string(lengthBefore - tail.wholeLength) + " bytes left by an interrupted run); that part was cut off";
            if (options.notice)
                *options.notice = mended;
            lengthBefore = tail.wholeLength;
        }
    } catch (const platform::SystemError &error) {
        throw failure(FileError::Action::Write, error.what(), error);
    }

    try {
        ChunkedAppender out(*file);
        out.append(separator.data(), separator.size());
        WriteRecordText(out, text);
        out.append("\r\n", 2);
        out.flush();
        file->Flush();
    } catch (const platform::SystemError &error) {
        // Still under the lock: the roll-back takes away only what this append wrote.
        try {
            file->Truncate(lengthBefore);
            file->Flush();
        } catch (const platform::SystemError &rollBackError) {
            throw failure(FileError::Action::Write,
                          std::string(error.what()) + "; taking the part written back failed too ("
                              + rollBackError.what() + "), so the mbox file now ends with an incomplete record",
                          error);
        }
        throw failure(FileError::Action::Write,
                      mended.empty() ? std::string(error.what()) : std::string(error.what()) + " (" + mended + ")",
                      error);
    }
    return AppendOutcome::Appended;
}

} // namespace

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
    std::size_t messageSize = 0;
    try {
        const SourceFile source = ReadSourceFile(sourcePath);
        messageSize = source.size;
        const std::string_view bytes = source.bytes();
        const std::string_view text = bytes.substr(MessageTextStart(bytes));

        MessageHeaders headers;
        headers.LoadFromBytes(bytes, source.modificationTime);
        if (!goOn(options.yield))
            return AppendOutcome::Stopped;

        const std::string separator = SeparatorLine(headers.SenderAddress(), headers.Date()) + "\r\n";
        if (!goOn(options.yield))
            return AppendOutcome::Stopped;

        const AppendOutcome outcome = writeRecord(mboxPath, sourcePath, separator, text, options);
        if (outcome == AppendOutcome::Stopped)
            return outcome;
        goOn(options.yield);
        return AppendOutcome::Appended;
    } catch (const std::bad_alloc &) {
        throw FileError(FileError::Action::Read, sourcePath,
                        "Not enough memory to convert it (" + std::to_string(messageSize) + " bytes)");
    }
}

} // namespace quorvex
