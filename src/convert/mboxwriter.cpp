#include "mboxwriter.h"

#include "fileerror.h"
#include "messageheaders.h"
#include "oledate.h"
#include "recordtext.h"
#include "sourcefile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {

namespace {

bool goOn(const YieldHook &yield)
{
    return !yield || yield();
}

// Gives the file back its former length after a failed append.
void rollBack(int fd, off_t length) noexcept
{
    while (::ftruncate(fd, length) != 0 && errno == EINTR) {
    }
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

void AppendWhole(const std::string &path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        throw FileError::fromErrno(FileError::Action::Open, path, errno);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileError::fromErrno(FileError::Action::Open, path, error);
    }
    const off_t lengthBefore = info.st_size;

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t done = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            const int error = done < 0 ? errno : EIO;
            rollBack(fd, lengthBefore);
            ::close(fd);
            throw FileError::fromErrno(FileError::Action::Write, path, error);
        }
        written += static_cast<std::size_t>(done);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        // Some file systems report a failed write only when the file is closed.
        const int error = errno;
        while (::truncate(path.c_str(), lengthBefore) != 0 && errno == EINTR) {
        }
        throw FileError::fromErrno(FileError::Action::Write, path, error);
    }
}

AppendOutcome AppendMessageToMbox(const std::string &mboxPath, const std::string &sourcePath, const YieldHook &yield)
{
    const SourceFile source = ReadSourceFile(sourcePath);
    const std::string_view text = std::string_view(source.bytes).substr(MessageTextStart(source.bytes));

    MessageHeaders headers;
    headers.LoadFromBytes(source.bytes, source.modificationTime);
    if (!goOn(yield))
        return AppendOutcome::Stopped;

    std::string record = SeparatorLine(headers.SenderAddress(), headers.Date());
    record.reserve(record.size() + text.size() + text.size() / 32 + 64);
    record += "\r\n";
    if (!goOn(yield))
        return AppendOutcome::Stopped;

    AppendRecordText(record, text);
    record += "\r\n";
    if (!goOn(yield))
        return AppendOutcome::Stopped;

    AppendWhole(mboxPath, record);
    goOn(yield);
    return AppendOutcome::Appended;
}

} // namespace quorvex
