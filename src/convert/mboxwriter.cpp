#include "mboxwriter.h"

#include "fileerror.h"
#include "messageheaders.h"
#include "oledate.h"
#include "recordtext.h"
#include "sourcefile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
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

void AppendWhole(const std::string &path, const std::vector<std::string_view> &pieces)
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

    // Nearly every record goes in one writev; a message with very many changed lines
    // takes a few, and a failure in any of them takes the whole record back.
    std::vector<iovec> vectors;
    vectors.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
    std::size_t next = 0;       // first piece not yet written
    std::size_t nextOffset = 0; // bytes of that piece already written
    while (next < pieces.size()) {
        vectors.clear();
        for (std::size_t i = next; i < pieces.size() && vectors.size() < IOV_MAX; ++i) {
            const std::size_t skip = i == next ? nextOffset : 0;
            vectors.push_back({const_cast<char *>(pieces[i].data() + skip), pieces[i].size() - skip});
        }
        const ssize_t done = ::writev(fd, vectors.data(), static_cast<int>(vectors.size()));
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 || (done == 0 && vectors.front().iov_len > 0)) {
            const int error = done < 0 ? errno : EIO;
            rollBack(fd, lengthBefore);
            ::close(fd);
            throw FileError::fromErrno(FileError::Action::Write, path, error);
        }
        auto written = static_cast<std::size_t>(done);
        while (next < pieces.size() && written >= pieces[next].size() - nextOffset) {
            written -= pieces[next].size() - nextOffset;
            ++next;
            nextOffset = 0;
        }
        nextOffset += written;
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
    const std::string_view bytes = source.bytes();
    const std::string_view text = bytes.substr(MessageTextStart(bytes));

    MessageHeaders headers;
    headers.LoadFromBytes(bytes, source.modificationTime);
    if (!goOn(yield))
        return AppendOutcome::Stopped;

    const std::string separator = SeparatorLine(headers.SenderAddress(), headers.Date()) + "\r\n";
    if (!goOn(yield))
        return AppendOutcome::Stopped;

    std::vector<std::string_view> record{separator};
    AppendRecordTextPieces(record, text);
    record.emplace_back("\r\n", 2);
    if (!goOn(yield))
        return AppendOutcome::Stopped;

    AppendWhole(mboxPath, record);
    goOn(yield);
    return AppendOutcome::Appended;
}

} // namespace quorvex
