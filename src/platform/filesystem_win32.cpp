// The Win32 side of the file-system and process layer. Every call is a wide (UTF-16)
// one; paths come in as UTF-8 and go through WidePath, which gives the \\?\ form.
#include "platform/filesystem.h"
#include "platform/readall.h"

#include "platform/utf16.h"
#include "platform/win32support.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <mutex>
#include <optional>
#include <thread>

#include <windows.h>
#include <winternl.h>

namespace quorvex::platform {

using win32::ErrorFromCode;
using win32::Handle;
using win32::LastError;
using win32::WidePath;

namespace {

constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL; // 1970-01-01 as a FILETIME

std::int64_t unixSecondsOf(const FILETIME &time)
{
    const std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32)
                                                         | time.dwLowDateTime)
        - kUnixEpochIn100ns;
    // Rounded towards the past, as st_mtime is.
    return ticks >= 0 ? ticks / 10000000 : -((-ticks + 9999999) / 10000000);
}

bool isFolder(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

SystemError notRegular(const char *what)
{
    return SystemError(SystemError::Kind::NotRegularFile, what);
}

// Opening a folder as a file fails with "access denied": say what it really is.
[[noreturn]] void throwOpenFailure(const std::wstring &widePath)
{
    const DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED && isFolder(widePath))
        throw notRegular("Is a directory");
    throw ErrorFromCode(code);
}

// Refuses anything but a file on a disk: pipes, consoles, serial ports, printers.
void requireDiskFile(HANDLE handle)
{
    ::SetLastError(NO_ERROR);
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_DISK)
        return;
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR)
        throw LastError();
    throw notRegular("Not a regular file");
}

// At most this much per ReadFile/WriteFile call (their counts are 32-bit).
constexpr std::size_t kMaxTransfer = 1u << 30;

std::atomic<const faults::WriteHook *> g_writeHook{nullptr};

enum class WritePosition { Start, End };

// Writes size bytes at the start or the end of the file, through the test hook when
// one is set. The file pointer is moved first and WriteFile given no OVERLAPPED: an
// OVERLAPPED (even one that only names an offset) makes Wine ask its server to queue
// a completion for every write. The caller holds the file's lock, so the end is not
// moved by anyone else in between.
void writeAt(HANDLE handle, const std::string &path, WritePosition position, const char *data, std::size_t size)
{
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(handle, zero, nullptr, position == WritePosition::End ? FILE_END : FILE_BEGIN))
        throw LastError();
    while (size > 0) {
        std::size_t chunk = std::min(size, kMaxTransfer);
        const faults::WriteHook *hook = g_writeHook.load(std::memory_order_acquire);
        if (hook)
            chunk = std::min(chunk, hook->limit(path, chunk));
        DWORD written = 0;
        if (chunk > 0 && !::WriteFile(handle, data, static_cast<DWORD>(chunk), &written, nullptr))
            throw LastError();
        if (hook)
            hook->written(path, written);
        if (written == 0)
            throw ErrorFromCode(ERROR_WRITE_FAULT);
        data += written;
        size -= written;
    }
}

void flushToDisk(HANDLE handle, const std::string &path)
{
    const faults::WriteHook *hook = g_writeHook.load(std::memory_order_acquire);
    if (hook && hook->failSync && hook->failSync(path))
        throw ErrorFromCode(ERROR_IO_DEVICE);
    if (!::FlushFileBuffers(handle))
        throw LastError();
}

// The file's index on its volume (FileInternalInformation, which NTFS gives as the
// file reference number). Not GetFileInformationByHandle, which also asks for the
// volume's serial number, under Wine a trip to the mount manager: the identity is
// only ever compared for files reached by one path, on one volume.
FileIdentity identityOf(HANDLE handle)
{
    IO_STATUS_BLOCK status{};
    LARGE_INTEGER index{}; // FILE_INTERNAL_INFORMATION
    const NTSTATUS result = ::NtQueryInformationFile(handle, &status, &index, sizeof index, FileInternalInformation);
    if (result < 0)
        throw ErrorFromCode(::RtlNtStatusToDosError(result));
    return {0, static_cast<std::uint64_t>(index.QuadPart)};
}

// The lock on the whole file (every offset there can be), exclusive for a writer and
// shared for a reader. LockFileEx without LOCKFILE_FAIL_IMMEDIATELY would wait for
// ever on a synchronous handle: one attempt here, polled by Lock.
bool tryLockWhole(HANDLE handle, DWORD flags)
{
    OVERLAPPED at{};
    if (::LockFileEx(handle, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at))
        return true;
    const DWORD code = ::GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
        return false;
    throw ErrorFromCode(code);
}

void unlockWhole(HANDLE handle) noexcept
{
    OVERLAPPED at{};
    ::UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &at);
}

std::uint64_t sizeOf(HANDLE handle)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size))
        throw LastError();
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t readAt(HANDLE handle, std::uint64_t offset, char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(size - done, kMaxTransfer));
        if (!::ReadFile(handle, data + done, want, &got, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            throw LastError();
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

class Win32ReadableFile final : public ReadableFile {
public:
    Win32ReadableFile(HANDLE handle, FileIdentity identity) noexcept
        : m_handle(handle)
        , m_identity(identity)
    {
    }
    ~Win32ReadableFile() override { Unlock(); }

    bool TryLock() override
    {
        m_locked = m_locked || tryLockWhole(m_handle.get(), 0);
        return m_locked;
    }

    void Unlock() noexcept override
    {
        if (m_locked)
            unlockWhole(m_handle.get());
        m_locked = false;
    }

    std::uint64_t Size() override { return sizeOf(m_handle.get()); }

    std::size_t ReadAt(std::uint64_t offset, char *data, std::size_t size) override
    {
        return readAt(m_handle.get(), offset, data, size);
    }

    FileIdentity Identity() const override { return m_identity; }

private:
    Handle m_handle;
    FileIdentity m_identity;
    bool m_locked = false;
};

class Win32AppendFile final : public AppendFile {
public:
    Win32AppendFile(HANDLE handle, std::string path, FileIdentity identity, bool flushOnFlush) noexcept
        : m_handle(handle)
        , m_path(std::move(path))
        , m_identity(identity)
        , m_flushOnFlush(flushOnFlush)
    {
    }
    ~Win32AppendFile() override { Unlock(); }

    bool TryLock() override
    {
        m_locked = m_locked || tryLockWhole(m_handle.get(), LOCKFILE_EXCLUSIVE_LOCK);
        return m_locked;
    }

    void Unlock() noexcept override
    {
        if (m_locked)
            unlockWhole(m_handle.get());
        m_locked = false;
    }

    std::uint64_t Size() override { return sizeOf(m_handle.get()); }

    std::size_t ReadAt(std::uint64_t offset, char *data, std::size_t size) override
    {
        return readAt(m_handle.get(), offset, data, size);
    }

    void Append(const std::vector<std::string_view> &pieces) override
    {
        // There is no gathering write for ordinary (buffered) files, and a WriteFile
        // per piece would cost a system call for each changed line: short pieces are
        // gathered in one buffer, so that an ordinary record takes one write; long
        // ones go out from where they lie. The buffer has a fixed size: grown to the
        // largest record, it would cost a page fault per 4 KiB for every mbox file.
        std::size_t filled = 0;
        for (const std::string_view piece : pieces) {
            if (piece.size() >= kWriteDirectlyFrom) {
                writeAtEnd(m_buffer.get(), filled);
                filled = 0;
                writeAtEnd(piece.data(), piece.size());
                continue;
            }
            if (!m_buffer)
                m_buffer.reset(new char[kBufferSize]);
            if (filled + piece.size() > kBufferSize) {
                writeAtEnd(m_buffer.get(), filled);
                filled = 0;
            }
            std::copy_n(piece.data(), piece.size(), m_buffer.get() + filled);
            filled += piece.size();
        }
        writeAtEnd(m_buffer.get(), filled);
    }

    void Truncate(std::uint64_t length) override
    {
        LARGE_INTEGER position{};
        position.QuadPart = static_cast<LONGLONG>(length);
        // SetEndOfFile cuts at the file pointer; it needs FILE_WRITE_DATA on Windows.
        if (!::SetFilePointerEx(m_handle.get(), position, nullptr, FILE_BEGIN) || !::SetEndOfFile(m_handle.get()))
            throw LastError();
    }

    void Flush() override
    {
        if (m_flushOnFlush)
            Sync();
    }

    void Sync() override { flushToDisk(m_handle.get(), m_path); }

    FileIdentity Identity() const override { return m_identity; }

    // Opened without FILE_SHARE_DELETE: nobody can remove it while it is open.
    bool Removed() override { return false; }

private:
    static constexpr std::size_t kWriteDirectlyFrom = std::size_t(64) << 10;
    static constexpr std::size_t kBufferSize = std::size_t(256) << 10;

    // Writes at the end of the file whatever the file pointer says; nothing for none.
    void writeAtEnd(const char *data, std::size_t size)
    {
        if (size > 0)
            writeAt(m_handle.get(), m_path, WritePosition::End, data, size);
    }

    Handle m_handle;
    std::string m_path;
    FileIdentity m_identity;
    bool m_flushOnFlush;
    bool m_locked = false;
    std::unique_ptr<char[]> m_buffer; // kBufferSize, made when first needed
};

class Win32JournalFile final : public JournalFile {
public:
    Win32JournalFile(HANDLE handle, std::string path) noexcept
        : m_handle(handle)
        , m_path(std::move(path))
    {
    }

    // Another writer's removal fails while this handle is open (it is opened
    // without FILE_SHARE_DELETE), so the file at the path is always this one.
    void Rewrite(std::string_view bytes) override
    {
        writeAt(m_handle.get(), m_path, WritePosition::Start, bytes.data(), bytes.size());
    }

    void Sync() override { flushToDisk(m_handle.get(), m_path); }

private:
    Handle m_handle;
    std::string m_path;
};

HANDLE openForAppend(const std::wstring &widePath, bool followReparsePoint)
{
    // FILE_APPEND_DATA for the records, FILE_WRITE_DATA because SetEndOfFile (the
    // roll-back) needs it, FILE_READ_DATA for ReadAt. Others may read and write
    // (another run waits for the lock); nobody may delete or rename it meanwhile.
    return ::CreateFileW(widePath.c_str(),
                         FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | (followReparsePoint ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

// Name surrogates are the reparse points that lead elsewhere: symbolic links and
// junctions (mount points). Others (cloud placeholders, deduplicated files) are the
// file itself, stored differently.
bool isLinkTag(DWORD tag) noexcept
{
    return (tag & 0x20000000) != 0;
}

// The type of the drive at root, asked once per drive and run: under Wine the
// question goes to the mount manager, in another process.
UINT driveType(const wchar_t *root)
{
    static std::mutex mutex;
    static std::wstring lastRoot;
    static UINT lastType = DRIVE_UNKNOWN;
    const std::lock_guard<std::mutex> lock(mutex);
    if (lastRoot != root) {
        lastType = ::GetDriveTypeW(root);
        lastRoot = root;
    }
    return lastType;
}

// Network file systems (SMB's write-behind) may report a failed write only when the
// data is pushed out; local ones report it at WriteFile itself, where a
// FlushFileBuffers per record (a write through the disk's own cache, milliseconds
// each) would only cost. So, as on POSIX, only files on a network share or a mapped
// network drive are flushed; where the answer is unclear, the file is flushed.
bool isOnNetwork(const std::wstring &widePath, HANDLE handle)
{
    const std::u16string path = PlainPathForm(win32::Utf16Of(widePath));
    if (path.size() < 3 || path[1] != u':' || path[2] != u'\\')
        return true; // \\server\share\..., or a form with no drive letter
    const wchar_t root[] = {static_cast<wchar_t>(path[0]), L':', L'\\', L'\0'};
    const UINT type = driveType(root);
    if (type == DRIVE_REMOTE || type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR)
        return true;
    // Answers only for a file reached through a network redirector.
    FILE_REMOTE_PROTOCOL_INFO info{};
    info.StructureVersion = 1;
    info.StructureSize = sizeof info;
    return ::GetFileInformationByHandleEx(handle, FileRemoteProtocolInfo, &info, sizeof info) != FALSE;
}

// Refuses, for a file opened with FILE_FLAG_OPEN_REPARSE_POINT, what is no file on a
// disk, a link or junction (never followed), and a folder.
void requireOwnFile(HANDLE handle)
{
    requireDiskFile(handle);
    FILE_ATTRIBUTE_TAG_INFO tagInfo{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tagInfo, sizeof tagInfo))
        throw LastError();
    if ((tagInfo.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(tagInfo.ReparseTag))
        throw SystemError(SystemError::Kind::IsLink, "Is a symbolic link or junction");
    if (tagInfo.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw notRegular("Is a directory");
}

std::atomic<bool> g_stopRequested{false};

BOOL WINAPI onConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: g_stopRequested = true; return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process as soon as this returns (or after a few
        // seconds): wait here, so that the work reaches the end of its record and
        // the process ends from there.
        g_stopRequested = true;
        ::Sleep(INFINITE);
        return TRUE;
    default: return FALSE;
    }
}

} // namespace

void ReadFileContentsInto(const std::string &path, std::size_t limit, FileContents &contents)
{
    contents.size = 0;
    const std::wstring widePath = WidePath(path);
    Handle file(::CreateFileW(widePath.c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        throwOpenFailure(widePath);
    requireDiskFile(file.get());
    // FileBasicInfo and FileStandardInfo rather than GetFileInformationByHandle, which
    // also asks for the volume's serial number (under Wine a trip to the mount
    // manager, in another process, for every message), or the single question
    // FileNetworkOpenInformation, which Wine answers by asking its server for the
    // file's name first.
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)
        || !::GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard))
        throw LastError();
    if (standard.Directory || (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw notRegular("Is a directory");

    FILETIME written{};
    written.dwLowDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart) >> 32);
    contents.modificationTime = unixSecondsOf(written);
    ReadAll(contents, static_cast<std::uint64_t>(standard.EndOfFile.QuadPart), limit,
            [&](char *data, std::size_t size) -> std::size_t {
                DWORD got = 0;
                if (!::ReadFile(file.get(), data, static_cast<DWORD>(std::min(size, kMaxTransfer)), &got, nullptr))
                    throw LastError();
                return got;
            });
}

std::unique_ptr<AppendFile> OpenAppendFile(const std::string &path)
{
    const std::wstring widePath = WidePath(path);
    Handle file(openForAppend(widePath, false));
    if (!file.valid())
        throwOpenFailure(widePath);
    requireDiskFile(file.get());
    FILE_ATTRIBUTE_TAG_INFO tagInfo{};
    if (!::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tagInfo, sizeof tagInfo))
        throw LastError();
    if (tagInfo.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (isLinkTag(tagInfo.ReparseTag))
            throw SystemError(SystemError::Kind::IsLink, "Is a symbolic link or junction");
        // Not a link: open the file the reparse point stands for.
        file.reset(openForAppend(widePath, true));
        if (!file.valid())
            throwOpenFailure(widePath);
        requireDiskFile(file.get());
        if (!::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tagInfo, sizeof tagInfo))
            throw LastError();
    }
    if (tagInfo.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw notRegular("Is a directory");
    const bool flushOnFlush = isOnNetwork(widePath, file.get());
    const FileIdentity identity = identityOf(file.get());
    return std::make_unique<Win32AppendFile>(file.release(), path, identity, flushOnFlush);
}

std::unique_ptr<ReadableFile> OpenReadableFile(const std::string &path)
{
    const std::wstring widePath = WidePath(path);
    // Shared for reading and writing as a writer opens it (a writer may open it
    // meanwhile, and waits for the lock), not for deleting, as with a writer.
    Handle file(::CreateFileW(widePath.c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr));
    if (!file.valid())
        throwOpenFailure(widePath);
    requireOwnFile(file.get());
    const FileIdentity identity = identityOf(file.get());
    return std::make_unique<Win32ReadableFile>(file.release(), identity);
}

std::unique_ptr<JournalFile> OpenJournalFile(const std::string &path)
{
    const std::wstring widePath = WidePath(path);
    // Not shared for deleting: see Win32JournalFile::Rewrite and RemoveFileIfUnused.
    Handle file(::CreateFileW(widePath.c_str(), FILE_READ_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid())
        throwOpenFailure(widePath);
    requireOwnFile(file.get());
    return std::make_unique<Win32JournalFile>(file.release(), path);
}

std::optional<std::string> ReadSmallFile(const std::string &path, std::size_t limit)
{
    const std::wstring widePath = WidePath(path);
    Handle file(::CreateFileW(widePath.c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        ::SetLastError(code);
        throwOpenFailure(widePath);
    }
    requireOwnFile(file.get());
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(limit - filled, kMaxTransfer));
        if (!::ReadFile(file.get(), bytes.data() + filled, want, &got, nullptr))
            throw LastError();
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

bool RemoveFileIfUnused(const std::string &path)
{
    const std::wstring widePath = WidePath(path);
    if (::DeleteFileW(widePath.c_str()))
        return true;
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND)
        return true;
    if (code == ERROR_SHARING_VIOLATION)
        return false; // another writer still has it open, and removes it when done
    throw ErrorFromCode(code);
}

void SyncFolder(const std::string &)
{
    // NTFS and ReFS journal their metadata: a file's name is kept once made.
}

namespace faults {

void SetWriteHook(const WriteHook *hook) noexcept
{
    g_writeHook.store(hook, std::memory_order_release);
}

} // namespace faults

std::optional<SystemError> MakeFolderPath(std::string_view folder)
{
    std::wstring full;
    try {
        full = WidePath(std::string(folder));
    } catch (const SystemError &error) {
        return error;
    }
    const std::size_t root = std::min(WindowsRootLength(win32::Utf16Of(full)), full.size());
    if (root == 0)
        return SystemError(SystemError::Kind::NotFound, "The path has no drive or network share");
    while (full.size() > root && full.back() == L'\\')
        full.pop_back();
    std::size_t end = root;
    // Level by level from the root, as MakeSureDirectoryPathExists does: a level that
    // exists (even one the user may not create, such as a drive's root) is passed.
    while (end < full.size()) {
        end = full.find(L'\\', end + 1);
        if (end == std::wstring::npos)
            end = full.size();
        // Each level in the \\?\ form, as the whole path.
        const std::wstring level = full.substr(0, end);
        if (::CreateDirectoryW(level.c_str(), nullptr))
            continue;
        const DWORD code = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(level.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            return SystemError(SystemError::Kind::NotRegularFile, "A file of that name is in the way");
        }
        // The level is said to be there but cannot be looked at: that look's reason
        // tells what went wrong ("already exists" would not).
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
            return LastError();
        return ErrorFromCode(code);
    }
    // Nothing was made when the path is a root: a drive or share that is not there.
    const DWORD attributes = ::GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return SystemError(SystemError::Kind::NotRegularFile, "A file of that name is in the way");
    return std::nullopt;
}

namespace {

std::wstring plainOf(const std::wstring &systemPath)
{
    return win32::WideOf(PlainPathForm(win32::Utf16Of(systemPath)));
}

// Whether the file or folder at systemPath (in the \\?\ form) is the one open as
// handle: the same volume and the same index on it.
bool isOpenAs(HANDLE handle, const std::wstring &systemPath)
{
    const Handle other(::CreateFileW(systemPath.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION open{};
    BY_HANDLE_FILE_INFORMATION found{};
    return other.valid() && ::GetFileInformationByHandle(handle, &open)
        && ::GetFileInformationByHandle(other.get(), &found) && open.dwVolumeSerialNumber == found.dwVolumeSerialNumber
        && open.nFileIndexHigh == found.nFileIndexHigh && open.nFileIndexLow == found.nFileIndexLow;
}

// The path of an open file or folder as the system sees it once every link and
// junction on the way is followed: the plain drive or network form where there is
// one (GetFinalPathNameByHandleW gives the \\?\ form). Nothing when the system
// cannot tell, or gives a path that does not lead back to the same file (Wine gives
// the names without their trailing spaces and dots: "Mail." as "Mail").
std::optional<std::wstring> finalPathOf(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::nullopt; // some network file systems cannot tell
        if (length < path.size()) {
            path.resize(length);
            if (!isOpenAs(handle, path))
                return std::nullopt;
            return plainOf(path);
        }
        path.resize(length);
    }
}

} // namespace

// WidePath makes the path full and takes "." and ".." off on the text, as Windows
// itself does with a path it parses, but keeps every name as it is. Then the longest
// leading part that exists is opened (a folder needs FILE_FLAG_BACKUP_SEMANTICS) and
// its final path asked for, which follows links and junctions and gives the names
// in the letter case they have on the disk; the rest is kept as given. The result is
// in the plain form, the one the user knows.
std::string ResolvePath(const std::string &path)
{
    const std::wstring full = WidePath(path);
    const std::size_t root = std::min(WindowsRootLength(win32::Utf16Of(full)), full.size());
    std::size_t existingEnd = full.size();
    for (;;) {
        const std::wstring head = full.substr(0, std::max(existingEnd, root));
        Handle opened(::CreateFileW(head.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (opened.valid()) {
            std::wstring resolved = finalPathOf(opened.get()).value_or(plainOf(head));
            const std::wstring rest = full.substr(std::min(existingEnd, full.size()));
            if (!rest.empty()) {
                if (resolved.back() != L'\\' && rest.front() != L'\\')
                    resolved += L'\\';
                else if (resolved.back() == L'\\' && rest.front() == L'\\')
                    resolved.pop_back();
                resolved += rest;
            }
            return win32::Utf8Of(resolved);
        }
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND && code != ERROR_INVALID_NAME
            && code != ERROR_DIRECTORY)
            throw ErrorFromCode(code);
        if (existingEnd <= root)
            throw ErrorFromCode(code); // not even the drive or share is there
        // One level less: cut at the separator before the last level.
        const std::size_t cut = full.rfind(L'\\', existingEnd - 1);
        existingEnd = cut == std::wstring::npos || cut < root ? root : cut;
    }
}

void InstallStopRequestHandlers()
{
    static const bool installed = ::SetConsoleCtrlHandler(onConsoleControl, TRUE) != FALSE;
    (void)installed;
}

bool StopRequested() noexcept
{
    return g_stopRequested;
}

int StopRequestSignal() noexcept
{
    constexpr int kAsCtrlC = 2; // SIGINT's number, so that the exit status is 130
    return g_stopRequested ? kAsCtrlC : 0;
}

} // namespace quorvex::platform
