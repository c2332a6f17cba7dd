#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Everything the core asks of the file system and the process, in one small layer
// with a POSIX side (filesystem_posix.cpp) and a Win32 side (filesystem_win32.cpp).
// No other file of the project calls the operating system directly for these, and
// no other file needs #ifdef for them.
//
// Paths are UTF-8 byte strings on every platform (on POSIX: bytes used as they are;
// on Windows: converted to UTF-16 at each call, in the \\?\ form, so that every name
// is taken as it is, at any length). Failures throw SystemError with the system's reason;
// callers add the path and what they were doing (FileError, WalkError).

namespace quorvex::platform {

// A failure reported by the operating system. what() is the system's reason as a
// short text ("Permission denied", "No space left on device"), without a path.
class SystemError final : public std::runtime_error {
public:
    enum class Kind {
        Other,
        NotFound,       // ENOENT, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
        AccessDenied,   // EACCES, EPERM, ERROR_ACCESS_DENIED
        NotRegularFile, // a folder, pipe, device or socket where a regular file is needed
        IsLink,         // a symbolic link (reparse point) where none may be followed
        TooLarge,       // EFBIG, file-size limit; or a file too large for memory
        NoSpace,        // ENOSPC, EDQUOT, ERROR_DISK_FULL
        LockTimeout,    // the exclusive lock could not be had in time
    };

    SystemError(Kind kind, std::string reason)
        : std::runtime_error(reason)
        , m_kind(kind)
    {
    }

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// A whole file read into memory, with its modification time.
struct FileContents {
    std::unique_ptr<char[]> buffer; // not zero-filled first: it is read into at once
    std::size_t size = 0;
    std::size_t capacity = 0;          // of buffer
    std::int64_t modificationTime = 0; // seconds since the Unix epoch, UTC

    std::string_view bytes() const noexcept { return {buffer.get(), size}; }
};

// Reads a regular file in one go, at most limit bytes of it. Never blocks on a pipe
// or device: anything that is not a regular file is refused (NotRegularFile). A file
// too large for memory is TooLarge, never std::bad_alloc.
FileContents ReadFileContents(const std::string &path, std::size_t limit);

// The same into contents, whose buffer is used again when it is large enough: a run
// reads thousands of files, and on Windows a buffer freed and allocated again comes
// back as fresh pages, a page fault for every 4 KiB of every message. On failure
// contents holds no bytes (size 0) and keeps its buffer.
void ReadFileContentsInto(const std::string &path, std::size_t limit, FileContents &contents);

// What identifies a file whatever name it is reached by: device and inode on POSIX;
// the volume's serial number and the file index on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity &) const = default;
};

// An mbox file as it is read: at any offset, under an advisory lock on the whole
// file. The lock is exclusive for a file opened to append records (AppendFile) and
// shared for one opened only to be read (OpenReadableFile), so that a reader never
// sees a record while a writer writes it, and readers do not wait for each other.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;

    // Takes the lock on the whole file (an fcntl lock on POSIX, LockFileEx on
    // Windows), asking again with a growing pause (up to longestPause) while another
    // program holds it, at most for timeout; throws LockTimeout after that. While it
    // waits, keepWaiting (when given) is asked every 200 ms or so; when it says no,
    // Lock returns false without the lock. The lock is released by Unlock or when the
    // object goes. The locks are not queued: one that another program gives up and
    // takes again at once goes to whoever asks in between, so a program that must
    // get its turn against a writer keeping the lock across records asks often.
    bool Lock(std::chrono::milliseconds timeout, const std::function<bool()> &keepWaiting = {},
              std::chrono::microseconds longestPause = std::chrono::milliseconds(50));

    // One attempt at the lock: false when another program holds it.
    virtual bool TryLock() = 0;
    virtual void Unlock() noexcept = 0;

    // The current length in bytes.
    virtual std::uint64_t Size() = 0;

    // Reads up to size bytes at offset; returns how many were read (fewer at the end).
    virtual std::size_t ReadAt(std::uint64_t offset, char *data, std::size_t size) = 0;

    // The identity of the open file, learned at open.
    virtual FileIdentity Identity() const = 0;

    ReadableFile() = default;
    ReadableFile(const ReadableFile &) = delete;
    ReadableFile &operator=(const ReadableFile &) = delete;
};

// Opens a regular file only to read it: never creates it (NotFound when missing),
// never follows a symbolic link (a reparse point on Windows) at the last level, never
// blocks, and refuses anything but a regular file. Its lock is the shared one.
std::unique_ptr<ReadableFile> OpenReadableFile(const std::string &path);

// An mbox file opened for appending records. Open never follows a symbolic link (a
// reparse point on Windows) at the last level, never blocks, and accepts only a
// regular file, creating it when missing. Its lock is the exclusive one. The file is
// closed when the object goes.
class AppendFile : public ReadableFile {
public:
    // Writes the pieces, in order, at the end of the file; returns only when all were
    // written. On failure part of them may be in the file: the caller rolls back.
    virtual void Append(const std::vector<std::string_view> &pieces) = 0;

    // Cuts the file to length bytes.
    virtual void Truncate(std::uint64_t length) = 0;

    // Pushes written data to the file (a failure some file systems report only here,
    // or at close): a sync on network file systems, nothing on local ones, learned
    // once at open. Called before the lock is released.
    virtual void Flush() = 0;

    // Forces written data and the file's length to the disk (fdatasync,
    // FlushFileBuffers), on every file system.
    virtual void Sync() = 0;

    // Whether the file has lost its name since it was opened (removed by another
    // program; records written to it now would be lost with it). Windows keeps an
    // open mbox from being removed, so there the answer is always no.
    virtual bool Removed() = 0;
};

std::unique_ptr<AppendFile> OpenAppendFile(const std::string &path);

// A small side file (the journal beside an mbox) rewritten whole, in place, by one
// write each time. Open creates it when missing (hidden on Windows), never follows a
// link at the last level, never blocks, and accepts only a regular file.
class JournalFile {
public:
    virtual ~JournalFile() = default;

    // Writes bytes at the file's start in one write; whatever an earlier, longer
    // content left after them stays (the reader knows where its content ends). Should
    // another writer have removed the file since it was opened, it is made anew
    // first, so that the bytes always land in the file at the path.
    virtual void Rewrite(std::string_view bytes) = 0;

    // Forces the content to the disk.
    virtual void Sync() = 0;

    JournalFile() = default;
    JournalFile(const JournalFile &) = delete;
    JournalFile &operator=(const JournalFile &) = delete;
};

std::unique_ptr<JournalFile> OpenJournalFile(const std::string &path);

// Reads a small regular file whole, at most limit bytes of it; nothing when it does
// not exist. A link at the last level, or anything else than a regular file, is
// refused (SystemError) and not followed.
std::optional<std::string> ReadSmallFile(const std::string &path, std::size_t limit);

// Removes the file at path (a missing one is fine). Returns false, removing nothing,
// when another process still has it open and the system keeps such files from being
// removed (Windows); on POSIX the name goes at once. Throws SystemError otherwise.
bool RemoveFileIfUnused(const std::string &path);

// Forces the folder's list of names to the disk, so that a file just made in it is
// found after a power cut (fsync of the folder on POSIX; nothing to do on Windows,
// whose file systems journal their own metadata).
void SyncFolder(const std::string &folder);

namespace faults {

// For fault-injection tests only; the programs never set it. Before each write to a
// file opened by OpenAppendFile or OpenJournalFile, limit(path, size) says how many
// of the size bytes may go out (fewer makes a short write; the rest follows in the
// next write, after another call); after it, written(path, count) is told how many
// did. So a test can end the process at an exact byte of a record. failSync, when
// set, is asked before each forced write to the disk of such a file, and makes it
// fail with an I/O error when it says so.
struct WriteHook {
    std::size_t (*limit)(const std::string &path, std::size_t size);
    void (*written)(const std::string &path, std::size_t count);
    bool (*failSync)(const std::string &path) = nullptr;
};

// hook must outlive its use; nullptr takes it away.
void SetWriteHook(const WriteHook *hook) noexcept;

} // namespace faults

// Makes the folder and every missing level above it (the behaviour of
// MakeSureDirectoryPathExists). Returns nothing on success, else the system's reason
// for the level that could not be made.
std::optional<SystemError> MakeFolderPath(std::string_view folder);

// The absolute path that path names as the file system sees it: the longest
// leading part that exists, with every symbolic link, "." and ".." in it resolved
// the way the system resolves them (realpath), followed by the rest with "." and
// ".." taken off on the text. A relative path is taken from the current folder.
// Throws SystemError when the current folder is gone or a level cannot be examined.
std::string ResolvePath(const std::string &path);

// Stop requests from outside: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C, Ctrl+Break
// and closing the console on Windows. The handlers only record the request; work
// checks it between records. Also makes a file-size limit an ordinary write error
// (SIGXFSZ ignored). Safe to call more than once.
void InstallStopRequestHandlers();
bool StopRequested() noexcept;

// The number of the signal that asked first, so that a program can end with the
// status shells give a command a signal ended (128 plus it): SIGINT (2), SIGTERM
// (15) or SIGHUP (1) on POSIX. Windows has no such numbers: every console event
// (Ctrl+C, Ctrl+Break, a closed console, a log-off) counts as SIGINT's 2, so that
// the status is 130 as for Ctrl+C. 0 while no stop was asked for.
int StopRequestSignal() noexcept;

} // namespace quorvex::platform
