#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorvex::test {

// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes. path() ends without a separator.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const noexcept { return m_path; }
    // path() + the platform's separator + relative, whose '/' are taken as separators
    // (on Windows they become '\\', so that the path helpers see the levels too).
    std::string operator/(std::string_view relative) const;

private:
    std::string m_path;
};

// The path with its '/' as the platform's separator.
std::string nativePath(std::string_view path);

// Writes bytes to a file, making missing parent folders. Fails the test on error.
void writeFile(const std::string &path, std::string_view bytes);
// The whole file as bytes; fails the test when it cannot be read.
std::string readFile(const std::string &path);
bool fileExists(const std::string &path);
// Sets the file's modification time (seconds since the Unix epoch, UTC). Fails the
// test on error.
void setModificationTime(const std::string &path, std::int64_t unixSeconds);

// (POSIX only.) Runs body in a child process that has given up root for the "nobody" user, so
// that permission checks apply even when the tests run as root. Returns body's
// result, or -1 when the child could not drop its privileges or died.
int runAsUnprivileged(const std::function<int()> &body);

// (POSIX only.) Runs body in a child process, for tests that change process-wide limits or
// signal dispositions. Returns body's result, or -1 when the child died.
int runInChildProcess(const std::function<int()> &body);

} // namespace quorvex::test
