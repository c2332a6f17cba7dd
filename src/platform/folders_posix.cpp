#include "platform/folders.h"

#include "platform/filesystem.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

namespace quorvex::platform {

namespace {

[[noreturn]] void throwErrno(int errorNumber)
{
    SystemError::Kind kind = SystemError::Kind::Other;
    if (errorNumber == ENOENT)
        kind = SystemError::Kind::NotFound;
    else if (errorNumber == EACCES || errorNumber == EPERM)
        kind = SystemError::Kind::AccessDenied;
    throw SystemError(kind, std::generic_category().message(errorNumber));
}

FolderId idOf(const struct stat &info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

struct DirCloser {
    void operator()(DIR *dir) const noexcept { ::closedir(dir); }
};

} // namespace

PathLook LookAtPath(const std::string &path)
{
    struct stat info {};
    if (path.empty())
        return {};
    if (::stat(path.c_str(), &info) != 0) {
        // ENOTDIR: a level on the way is a file, so nothing is at the path.
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throwErrno(errno);
    }
    if (!S_ISDIR(info.st_mode))
        return {PathLook::Kind::NotFolder, {}};
    return {PathLook::Kind::Folder, idOf(info)};
}


// Lists with opendir()/readdir() rather than std::filesystem::directory_iterator:
// the iterator builds a path object for every entry, which made listing a tree of
// 100,000 files take about 1.6 times as long as reading the directories themselves.
// The entry type comes from readdir() where the file system reports it, so plain
// files cost no system call; folders and links get one stat(), which also gives the
// folder's identity.
FolderEntries ListFolder(const std::string &folder)
{
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        throwErrno(errno);

    FolderEntries entries;
    std::string entryPath = folder;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                throwErrno(errno);
            break;
        }
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;

        unsigned char type = entry->d_type;
        if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) {
            entries.files.emplace_back(name);
            continue;
        }
        entryPath.resize(folder.size());
        entryPath += name;
        struct stat info {};
        if (type == DT_UNKNOWN) {
            if (::lstat(entryPath.c_str(), &info) != 0)
                throwErrno(errno);
            if (!S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode)) {
                entries.files.emplace_back(name);
                continue;
            }
            type = S_ISLNK(info.st_mode) ? DT_LNK : DT_DIR;
        }
        if (type == DT_DIR) {
            // Fails when the folder lacks search permission; then none of its
            // subfolders can be examined, nor walked.
            if (::stat(entryPath.c_str(), &info) != 0)
                throwErrno(errno);
        } else if (type == DT_LNK) {
            // A link to anything but a folder, broken ones included, counts as a
            // file; whoever reads the files refuses what cannot be read.
            if (::stat(entryPath.c_str(), &info) != 0)
                info.st_mode = 0;
        }
        if (S_ISDIR(info.st_mode))
            entries.folders.push_back({std::string(name), idOf(info), {}});
        else
            entries.files.emplace_back(name);
    }
    return entries;
}

} // namespace quorvex::platform
