#include "sourcelist/folderlisting.h"

#include "platform/filesystem.h"
#include "sourcelist/walkerror.h"

#include <algorithm>

namespace quorvex {

namespace {

// The platform layer lists and identifies; the same byte-wise order on every
// platform comes from sorting here (Windows gives names in case-insensitive order).
class FileSystemListing final : public FolderListing {
public:
    std::optional<FolderId> folderIdentity(const std::string &path) override
    {
        try {
            const platform::PathLook look = platform::LookAtPath(path);
            if (look.kind == platform::PathLook::Kind::Folder)
                return look.id;
            return std::nullopt;
        } catch (const platform::SystemError &error) {
            throw WalkError(path, error.what());
        }
    }

    Entries list(const std::string &folder) override
    {
        Entries entries;
        try {
            entries = platform::ListFolder(folder);
        } catch (const platform::SystemError &error) {
            throw WalkError(folder, error.what());
        }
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
