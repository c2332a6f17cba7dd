// The POSIX side of the file-system and process layer.

#include "platform/filesystem.h"
#include "platform/readall.h"

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quorvex::platform {

namespace {

SystemError::Kind kindOf(int errorNumber) noexcept
{
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR: return SystemError::Kind::NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return SystemError::Kind::AccessDenied;
    case EISDIR:
    case ENXIO: return SystemError::Kind::NotRegularFile;
    case EFBIG: return SystemError::Kind::TooLarge;
    case ENOSPC:
    case EDQUOT: return SystemError::Kind::NoSpace;
    default: return SystemError::Kind::Other;
    }
}

SystemError errorFor(int errorNumber)
{
    // ENXIO is what opening a FIFO without a reader, or a device without its
    // driver, gives; the user needs to know that the path is no regular file.
    if (errorNumber == ENXIO)
        return SystemError(SystemError::Kind::NotRegularFile, "Not a regular file");
    return SystemError(kindOf(errorNumber), std::generic_category().message(errorNumber));
}

SystemError notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return SystemError(SystemError::Kind::NotRegularFile, std::generic_category().message(EISDIR));
    if (S_ISLNK(mode))
        return SystemError(SystemError::Kind::IsLink, "Is a symbolic link");
    return SystemError(SystemError::Kind::NotRegularFile, "Not a regular file");
}

// open(), asked again when a signal interrupts it (NFS and FUSE file systems can say
// EINTR even with SA_RESTART handlers).
int openFile(const char *path, int flags, mode_t mode = 0) noexcept
{
    for (;;) {
        const int fd = ::open(path, flags, mode);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

class FileDescriptor final {
public:
    explicit FileDescriptor(int fd) noexcept
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const noexcept { return m_fd; }
    int release() noexcept { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// A file-size limit must be a write error (EFBIG) that the writer can take back,
// not a signal that ends the process in the middle of a record. Done once per
// process, from whichever front end first installs the handlers or opens an mbox.
void ignoreFileSizeSignal() noexcept
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGXFSZ, &action, nullptr);
    });
}

// The first stop request's signal number; 0 while there was none.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop request is recorded from a signal handler");

extern "C" void recordStopRequest(int signalNumber) noexcept
{
    int none = 0;
    g_stopSignal.compare_exchange_strong(none, signalNumber, std::memory_order_relaxed);
}

// Network file systems may report a failed write only when the data is pushed out;
// local ones report it at the write itself, where a sync per record would only cost.
bool reportsWriteErrorsLate(int fd) noexcept
{
    constexpr long kNfs = 0x6969;
    constexpr long kSmb = 0x517B;
    constexpr long kCifs = 0xFF534D42;
    constexpr long kSmb2 = 0xFE534D42;
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return true;
    const long type = static_cast<long>(info.f_type);
    return type == kNfs || type == kSmb || type == kCifs || type == kSmb2;
}

// The answer for the device of the last mbox opened: one run writes nearly all its
// mbox files on one file system, so this saves a call per record.
bool reportsWriteErrorsLate(int fd, dev_t device) noexcept
{
    static std::mutex mutex;
    static std::optional<std::pair<dev_t, bool>> last;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!last || last->first != device)
        last = std::pair{device, reportsWriteErrorsLate(fd)};
    return last->second;
}

std::atomic<const faults::WriteHook *> g_writeHook{nullptr};

// The pieces' bytes after the first skip of them, at most limit of them, as iovecs.
int gather(const std::vector<std::string_view> &pieces, std::size_t next, std::size_t skip, std::size_t limit,
           iovec *vectors) noexcept
{
    int count = 0;
    for (std::size_t i = next; i < pieces.size() && count < IOV_MAX && limit > 0; ++i) {
        const std::size_t from = i == next ? skip : 0;
        const std::size_t size = std::min(pieces[i].size() - from, limit);
        vectors[count++] = {const_cast<char *>(pieces[i].data() + from), size};
        limit -= size;
    }
    return count;
}

FileIdentity identityOf(const struct stat &info) noexcept
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

void syncData(int fd, const std::string &path)
{
    const faults::WriteHook *hook = g_writeHook.load(std::memory_order_acquire);
    if (hook && hook->failSync && hook->failSync(path))
        throw errorFor(EIO);
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            throw errorFor(errno);
    }
}

#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
#else
constexpr int kSetLock = F_SETLK;
#endif

// Open-file-description locks where the system has them: like the fcntl record
// locks that mail delivery agents take (and conflicting with them), but owned by the
// open file, so that no other close in the process can drop them. Polled (see Lock)
// rather than waited on with F_SETLKW, which could only be bounded with alarm().
// type: F_WRLCK (a writer's) or F_RDLCK (a reader's).
bool tryLockWhole(int fd, short type)
{
    for (;;) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0; // the whole file, however long it grows
        if (::fcntl(fd, kSetLock, &lock) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return false;
        throw errorFor(errno);
    }
}

void unlockWhole(int fd) noexcept
{
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, kSetLock, &lock);
}

std::uint64_t sizeOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw errorFor(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t readAt(int fd, std::uint64_t offset, char *data, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::pread(fd, data + filled, size - filled, static_cast<off_t>(offset + filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw errorFor(errno);
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

class PosixReadableFile final : public ReadableFile {
public:
    PosixReadableFile(int fd, FileIdentity identity) noexcept
        : m_fd(fd)
        , m_identity(identity)
    {
    }

    bool TryLock() override
    {
        m_locked = m_locked || tryLockWhole(m_fd.get(), F_RDLCK);
        return m_locked;
    }

    void Unlock() noexcept override
    {
        if (m_locked)
            unlockWhole(m_fd.get());
        m_locked = false;
    }

    std::uint64_t Size() override { return sizeOf(m_fd.get()); }

    std::size_t ReadAt(std::uint64_t offset, char *data, std::size_t size) override
    {
        return readAt(m_fd.get(), offset, data, size);
    }

    FileIdentity Identity() const override { return m_identity; }

private:
    FileDescriptor m_fd;
    FileIdentity m_identity;
    bool m_locked = false;
};

class PosixAppendFile final : public AppendFile {
public:
    PosixAppendFile(int fd, std::string path, FileIdentity identity, bool syncOnFlush) noexcept
        : m_fd(fd)
        , m_path(std::move(path))
        , m_identity(identity)
        , m_syncOnFlush(syncOnFlush)
    {
    }

    bool TryLock() override
    {
        m_locked = m_locked || tryLockWhole(m_fd.get(), F_WRLCK);
        return m_locked;
    }

    void Unlock() noexcept override
    {
        if (m_locked)
            unlockWhole(m_fd.get());
        m_locked = false;
    }

    std::uint64_t Size() override { return sizeOf(m_fd.get()); }

    std::size_t ReadAt(std::uint64_t offset, char *data, std::size_t size) override
    {
        return readAt(m_fd.get(), offset, data, size);
    }

    void Append(const std::vector<std::string_view> &pieces) override
    {
        iovec vectors[IOV_MAX];
        std::size_t next = 0;       // first piece not yet written
        std::size_t nextOffset = 0; // bytes of that piece already written
        while (next < pieces.size()) {
            std::size_t limit = SIZE_MAX;
            const faults::WriteHook *hook = g_writeHook.load(std::memory_order_acquire);
            if (hook) {
                std::size_t left = 0;
                for (std::size_t i = next; i < pieces.size(); ++i)
                    left += pieces[i].size() - (i == next ? nextOffset : 0);
                limit = hook->limit(m_path, left);
            }
            const int count = gather(pieces, next, nextOffset, limit, vectors);
            const ssize_t done = count == 0 ? 0 : ::writev(m_fd.get(), vectors, count);
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0)
                throw errorFor(errno);
            if (hook)
                hook->written(m_path, static_cast<std::size_t>(done));
            if (done == 0 && (count == 0 || vectors[0].iov_len > 0)) {
                // Only the last, empty pieces can be left when nothing was written.
                bool allEmpty = true;
                for (std::size_t i = next; i < pieces.size(); ++i)
                    allEmpty = allEmpty && pieces[i].size() == (i == next ? nextOffset : 0);
                if (allEmpty)
                    return;
                throw errorFor(EIO);
            }
            auto written = static_cast<std::size_t>(done);
            while (next < pieces.size() && written >= pieces[next].size() - nextOffset) {
                written -= pieces[next].size() - nextOffset;
                ++next;
                nextOffset = 0;
            }
            nextOffset += written;
        }
    }

    void Truncate(std::uint64_t length) override
    {
        while (::ftruncate(m_fd.get(), static_cast<off_t>(length)) != 0) {
            if (errno != EINTR)
                throw errorFor(errno);
        }
    }

    void Flush() override
    {
        if (m_syncOnFlush)
            syncData(m_fd.get(), m_path);
    }

    void Sync() override { syncData(m_fd.get(), m_path); }

    FileIdentity Identity() const override { return m_identity; }

    bool Removed() override
    {
        struct stat info {};
        if (::fstat(m_fd.get(), &info) != 0)
            throw errorFor(errno);
        return info.st_nlink == 0;
    }

    // Closing the file lets go of its lock: no separate call needed.
    ~PosixAppendFile() override = default;

private:
    FileDescriptor m_fd;
    std::string m_path;
    FileIdentity m_identity;
    bool m_syncOnFlush;
    bool m_locked = false;
};

// Opens a regular file for reading and writing, creating it when missing; no link
// followed, nothing waited on. flags adds to the usual ones.
int openRegular(const std::string &path, int flags, struct stat &info)
{
    // Look first, so that a device or FIFO is not even opened (opening some devices
    // has effects of its own); the checks after opening are the ones that count.
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw notRegular(info.st_mode);

    // O_NOFOLLOW: a link planted at the path is refused, never followed.
    // O_NONBLOCK: a FIFO put there after the look must not hang the run.
    const int fd = openFile(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags,
                            0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            throw notRegular(info.st_mode);
        throw errorFor(error);
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw errorFor(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw notRegular(info.st_mode);
    }
    // O_NONBLOCK stays set: reads and writes of a regular file ignore it.
    return fd;
}

class PosixJournalFile final : public JournalFile {
public:
    explicit PosixJournalFile(std::string path)
        : m_path(std::move(path))
    {
        struct stat info {};
        m_fd = openRegular(m_path, 0, info);
    }
    ~PosixJournalFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void Rewrite(std::string_view bytes) override
    {
        // Another writer of the same mbox removes the journal when it closes that
        // mbox; a name gone (no link left to this file) is made again, so that what
        // is written here is what the next writer reads.
        struct stat info {};
        if (::fstat(m_fd, &info) != 0)
            throw errorFor(errno);
        if (info.st_nlink == 0) {
            const int fd = openRegular(m_path, 0, info);
            ::close(m_fd);
            m_fd = fd;
        }
        const faults::WriteHook *hook = g_writeHook.load(std::memory_order_acquire);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const std::size_t want = hook ? hook->limit(m_path, bytes.size() - done) : bytes.size() - done;
            const ssize_t got = want == 0 ? 0 : ::pwrite(m_fd, bytes.data() + done, want, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw errorFor(errno);
            if (hook)
                hook->written(m_path, static_cast<std::size_t>(got));
            if (got == 0)
                throw errorFor(EIO);
            done += static_cast<std::size_t>(got);
        }
    }

    void Sync() override { syncData(m_fd, m_path); }

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace

void ReadFileContentsInto(const std::string &path, std::size_t limit, FileContents &contents)
{
    contents.size = 0;
    // O_NONBLOCK: opening a named pipe must not hang; it is refused below.
    FileDescriptor fd(openFile(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        throw errorFor(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw errorFor(errno);
    if (!S_ISREG(info.st_mode))
        throw notRegular(info.st_mode);

    contents.modificationTime = static_cast<std::int64_t>(info.st_mtime);
    ReadAll(contents, static_cast<std::uint64_t>(info.st_size), limit, [&](char *data, std::size_t size) {
        for (;;) {
            const ssize_t got = ::read(fd.get(), data, size);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw errorFor(errno);
        }
    });
}

std::unique_ptr<AppendFile> OpenAppendFile(const std::string &path)
{
    ignoreFileSizeSignal();
    // O_RDWR (in openRegular): the tail of the file is read before appending, to find
    // a torn record.
    struct stat info {};
    const int fd = openRegular(path, O_APPEND, info);
    return std::make_unique<PosixAppendFile>(fd, path, identityOf(info), reportsWriteErrorsLate(fd, info.st_dev));
}

std::unique_ptr<ReadableFile> OpenReadableFile(const std::string &path)
{
    // Looked at first, as in openRegular, so that a device or FIFO is not opened.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw notRegular(info.st_mode);
    FileDescriptor fd(openFile(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ELOOP && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            throw notRegular(info.st_mode);
        throw errorFor(error);
    }
    if (::fstat(fd.get(), &info) != 0)
        throw errorFor(errno);
    if (!S_ISREG(info.st_mode))
        throw notRegular(info.st_mode);
    return std::make_unique<PosixReadableFile>(fd.release(), identityOf(info));
}

std::unique_ptr<JournalFile> OpenJournalFile(const std::string &path)
{
    ignoreFileSizeSignal();
    return std::make_unique<PosixJournalFile>(path);
}

std::optional<std::string> ReadSmallFile(const std::string &path, std::size_t limit)
{
    FileDescriptor fd(openFile(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        struct stat info {};
        if (error == ELOOP && ::lstat(path.c_str(), &info) == 0)
            throw notRegular(info.st_mode);
        throw errorFor(error);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw errorFor(errno);
    if (!S_ISREG(info.st_mode))
        throw notRegular(info.st_mode);
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, limit - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw errorFor(errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

bool RemoveFileIfUnused(const std::string &path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw errorFor(errno);
    return true;
}

void SyncFolder(const std::string &folder)
{
    FileDescriptor fd(openFile(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        throw errorFor(errno);
    while (::fsync(fd.get()) != 0) {
        // Some file systems cannot sync a folder; that is no failure of the data.
        if (errno == EINVAL || errno == EROFS)
            return;
        if (errno != EINTR)
            throw errorFor(errno);
    }
}

namespace faults {

void SetWriteHook(const WriteHook *hook) noexcept
{
    g_writeHook.store(hook, std::memory_order_release);
}

} // namespace faults

std::optional<SystemError> MakeFolderPath(std::string_view folder)
{
    if (folder.empty())
        return SystemError(SystemError::Kind::NotFound, std::generic_category().message(ENOENT));
    // Nearly always the folder is there already (every message of a folder after
    // the first): one look, and nothing to make.
    struct stat info {};
    if (::stat(std::string(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return std::nullopt;
    std::string level;
    level.reserve(folder.size());
    std::size_t pos = 0;
    while (pos < folder.size()) {
        std::size_t end = folder.find('/', pos);
        if (end == std::string_view::npos)
            end = folder.size();
        level.assign(folder.substr(0, end));
        pos = end + 1;
        if (level.empty() || level.back() == '/')
            continue; // the root, or a doubled separator
        if (::mkdir(level.c_str(), 0777) == 0)
            continue;
        const int error = errno;
        // An existing level is fine whatever mkdir says about it (EEXIST, or EACCES
        // or EROFS where its parent may not be written); anything else is the reason.
        if (::stat(level.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            return errorFor(ENOTDIR);
        }
        // mkdir said the level is there but it could not be looked at: the look's
        // reason is the one that tells what went wrong ("File exists" would not).
        if (error == EEXIST)
            return errorFor(errno);
        return errorFor(error);
    }
    return std::nullopt;
}

namespace {

std::string currentFolder()
{
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return buffer.c_str();
        if (errno != ERANGE)
            throw SystemError(kindOf(errno),
                              "The current folder cannot be found: " + std::generic_category().message(errno));
        buffer.resize(buffer.size() * 2);
    }
}

// Appends the levels of rest to base (absolute, no final separator unless it is
// "/"), dropping "." and taking ".." back one level.
std::string appendLexically(std::string base, std::string_view rest)
{
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t end = rest.find('/', pos);
        if (end == std::string_view::npos)
            end = rest.size();
        const std::string_view level = rest.substr(pos, end - pos);
        pos = end + 1;
        if (level.empty() || level == ".")
            continue;
        if (level == "..") {
            const std::size_t cut = base.rfind('/');
            base.resize(cut == 0 || cut == std::string::npos ? 1 : cut);
            continue;
        }
        if (base.back() != '/')
            base += '/';
        base += level;
    }
    return base;
}

} // namespace

std::string ResolvePath(const std::string &path)
{
    std::string absolute = !path.empty() && path[0] == '/' ? path : currentFolder() + "/" + path;
    // Find the longest leading part that exists; the remainder does not exist, so
    // no link in it can change what it means.
    std::size_t existingEnd = absolute.size();
    for (;;) {
        const std::string head = absolute.substr(0, existingEnd);
        char *resolved = ::realpath(head.empty() ? "/" : head.c_str(), nullptr);
        if (resolved) {
            std::string base = resolved;
            std::free(resolved);
            return appendLexically(std::move(base), std::string_view(absolute).substr(existingEnd));
        }
        if (errno != ENOENT && errno != ENOTDIR)
            throw errorFor(errno);
        const std::size_t cut = absolute.rfind('/', existingEnd == 0 ? 0 : existingEnd - 1);
        if (cut == std::string::npos || existingEnd == 0)
            throw errorFor(ENOENT);
        existingEnd = cut;
    }
}

void InstallStopRequestHandlers()
{
    ignoreFileSizeSignal();
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction previous {};
            if (::sigaction(signalNumber, nullptr, &previous) != 0)
                continue;
            // A signal ignored on entry stays ignored (nohup, a background job of a
            // non-interactive shell): whoever started the process asked for that.
            if (previous.sa_handler == SIG_IGN)
                continue;
            struct sigaction action {};
            action.sa_handler = recordStopRequest;
            sigemptyset(&action.sa_mask);
            // SA_RESTART: a read or write under way when the signal comes goes on;
            // the record it belongs to is finished and the work stops after it.
            action.sa_flags = SA_RESTART;
            ::sigaction(signalNumber, &action, nullptr);
        }
    });
}

bool StopRequested() noexcept
{
    return g_stopSignal.load(std::memory_order_relaxed) != 0;
}

int StopRequestSignal() noexcept
{
    return g_stopSignal.load(std::memory_order_relaxed);
}

} // namespace quorvex::platform
