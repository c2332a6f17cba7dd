#include "sourcefile.h"

#include "fileerror.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {

namespace {

class FileDescriptor final {
public:
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

} // namespace

SourceFile ReadSourceFile(const std::string &path, std::size_t limit)
{
    // O_NONBLOCK: opening a named pipe must not hang; it is refused below.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        throw FileError::fromErrno(FileError::Action::Read, path, errno);
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        throw FileError::fromErrno(FileError::Action::Read, path, errno);
    if (S_ISDIR(info.st_mode))
        throw FileError::fromErrno(FileError::Action::Read, path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw FileError(FileError::Action::Read, path, "Not a regular file");

    SourceFile file;
    file.modificationTime = static_cast<std::int64_t>(info.st_mtime);
    const auto expected = static_cast<std::size_t>(info.st_size);
    // One byte more than the size tells at once whether the file ended there.
    std::size_t capacity = expected < limit ? expected + 1 : limit;
    file.buffer.reset(new char[capacity]);
    std::size_t filled = 0;
    for (;;) {
        if (filled == capacity) {
            if (capacity >= limit)
                break;
            // The file grew while being read.
            const std::size_t larger = capacity > limit / 2 ? limit : capacity * 2 + 4096;
            std::unique_ptr<char[]> grown(new char[larger]);
            std::memcpy(grown.get(), file.buffer.get(), filled);
            file.buffer = std::move(grown);
            capacity = larger;
        }
        const ssize_t got = ::read(fd.get(), file.buffer.get() + filled, capacity - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(FileError::Action::Read, path, errno);
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    file.size = filled;
    return file;
}

} // namespace quorvex
