/*
 * Helpers for the tests on POSIX: temporary folders, reading and writing files, setting
 * modification times, and running a body in a forked child, optionally as an unprivileged user. A
 * TempDir is opened to other users so that such a child can reach it. Its destructor restores the
 * owner's rights on every subfolder before removing the tree, so tests that take permissions away
 * still leave nothing behind.
 */
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace quorvex::test {

TempDir::TempDir()
{
    // mkdtemp replaces the trailing XXXXXX in place, so on success pattern holds the created
    // folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    // Reachable by the unprivileged user of runAsUnprivileged.
    std::filesystem::permissions(m_path,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                     | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                                     | std::filesystem::perms::others_exec);
}

TempDir::~TempDir()
{
    std::error_code error;
    // Give back permissions a test may have taken away, so that everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Symbolic links are skipped because permissions follows them and could change a folder
        // outside the tree.
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    }
    // Errors are ignored so that the destructor never throws.
    std::filesystem::remove_all(m_path, error);
}

std::string TempDir::operator/(std::string_view relative) const
{
    return m_path + "/" + std::string(relative);
}

std::string nativePath(std::string_view path)
{
    // Paths here already use '/', so the path is returned as given.
    return std::string(path);
}

void writeFile(const std::string &path, std::string_view bytes)
{
    std::error_code error;
    // An error is ignored here; a missing folder shows up as the failed open checked next.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A failed ASSERT ends only this helper, and the calling test carries on.
    ASSERT_TRUE(out) << "cannot create " << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out) << "cannot write " << path;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void setModificationTime(const std::string &path, std::int64_t unixSeconds)
{
    const utimbuf times{static_cast<time_t>(unixSeconds), static_cast<time_t>(unixSeconds)};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

bool fileExists(const std::string &path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

int runInChildProcess(const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    // _exit skips the parent's exit handlers in the child. Only the low 8 bits of the body's
    // result survive as the exit status.
    if (child == 0)
        _exit(body() & 0xff);
    int status = 0;
    // A status of 255, a signal or a failed wait all give -1, so bodies should return 0 to 254.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

int runAsUnprivileged(const std::function<int()> &body)
{
    return runInChildProcess([&body] {
        constexpr uid_t kNobody = 65534;
        // Only a root process drops its privileges. The supplementary groups and gid go first,
        // since after setuid they could no longer be changed. A failure exits with 255, which the
        // caller sees as -1.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            return 255;
        return body();
    });
}

} // namespace quorvex::test
