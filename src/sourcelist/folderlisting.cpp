#include "folderlisting.h"

#include "walkerror.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace quorvex {

namespace {

namespace fs = std::filesystem;

// stat() of path, links followed. Returns 0 or the errno value.
int statFollowingLinks(const std::string &path, struct stat &info)
{
    return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
}

FolderListing::FolderId idOf(const struct stat &info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

class FileSystemListing final : public FolderListing {
public:
    std::optional<FolderId> folderIdentity(const std::string &path) override
    {
        struct stat info {};
        if (path.empty() || statFollowingLinks(path, info) != 0 || !S_ISDIR(info.st_mode))
            return std::nullopt;
        return idOf(info);
    }

    Entries list(const std::string &folder) override
    {
        Entries entries;
        std::error_code error;
        fs::directory_iterator it(fs::path(folder), error);
        for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
            // The entry's path is folder + name; cutting at the last separator is
            // cheaper than path::filename() and keeps the name's bytes as they are.
            const std::string &entryPath = it->path().native();
            std::string name = entryPath.substr(entryPath.rfind('/') + 1);

            // The type comes from the directory read itself where the file system
            // reports it, so plain files cost no system call. Only folders and links
            // are examined, with stat(), which also gives the folder's identity.
            std::error_code typeError;
            const bool isLink = it->is_symlink(typeError);
            struct stat info {};
            if (!typeError && isLink) {
                if (statFollowingLinks(entryPath, info) == 0 && S_ISDIR(info.st_mode)) {
                    entries.folders.push_back({std::move(name), idOf(info)});
                    continue;
                }
                // A link to anything else, or a broken one, is left to the reader of
                // the file to refuse.
            } else if (!typeError && it->is_directory(typeError)) {
                // Without search permission on the folder its subfolders cannot be
                // examined, nor walked.
                if (const int statError = statFollowingLinks(entryPath, info); statError != 0)
                    throw WalkError(folder, std::generic_category().message(statError));
                if (S_ISDIR(info.st_mode)) {
                    entries.folders.push_back({std::move(name), idOf(info)});
                    continue;
                }
            }
            entries.files.push_back(std::move(name));
        }
        if (error)
            throw WalkError(folder, error.message());

        std::sort(entries.folders.begin(), entries.folders.end(),
                  [](const Subfolder &a, const Subfolder &b) { return a.name < b.name; });
        std::sort(entries.files.begin(), entries.files.end());
        return entries;
    }
};

} // namespace

std::unique_ptr<FolderListing> makeFileSystemListing()
{
    return std::make_unique<FileSystemListing>();
}

} // namespace quorvex
