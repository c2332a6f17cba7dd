#include "sourcelist/emlfilter.h"

#include "sourcelist/folderlisting.h"
#include "convert/pathhelpers.h"
#include "sourcelist/pathlogger.h"

#include <algorithm>
#include <unordered_set>

namespace quorvex {

namespace {

char asciiLower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

struct FolderIdHash {
    std::size_t operator()(const FolderListing::FolderId &id) const noexcept
    {
        return std::hash<std::uint64_t>()(id.inode * 1000003u ^ id.device);
    }
};

} // namespace

bool IsEmlPath(std::string_view path)
{
    const std::size_t first = path.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    path = path.substr(first, path.find_last_not_of(' ') - first + 1);

    constexpr std::string_view kExtension = ".eml";
    if (path.size() < kExtension.size())
        return false;
    const std::string_view tail = path.substr(path.size() - kExtension.size());
    return std::equal(tail.begin(), tail.end(), kExtension.begin(),
                      [](char a, char b) { return asciiLower(a) == b; });
}

std::vector<std::string> FindEmlFiles(const std::string &folder)
{
    pathLogger logger;
    logger.PathLogInit();
    logger.setFullFileNamesOnly(true);
    logger.LogPath(folder);
    std::vector<std::string> found;
    for (const std::string &path : *logger.fullFileNames()) {
        if (IsEmlPath(path))
            found.push_back(path);
    }
    logger.Terminate();
    return found;
}

// The walker's order (see pathLogger): breadth first, a folder's files as it is
// listed, each folder queued once however many links lead to it.
std::vector<std::string> FindEmlFiles(const std::string &folder, std::vector<WalkError> &failures)
{
    const std::unique_ptr<FolderListing> listing = makeFileSystemListing();
    std::vector<std::string> found;
    std::optional<FolderListing::FolderId> rootId;
    try {
        rootId = listing->folderIdentity(folder);
    } catch (const WalkError &error) {
        failures.push_back(error);
        return found;
    }
    if (!rootId)
        return found;
    std::unordered_set<FolderListing::FolderId, FolderIdHash> queued{*rootId};
    std::vector<std::string> folders{folder.empty() ? std::string(1, separatorOf(kNativePathStyle))
                                                    : EnsureTrailingSeparator(folder)};
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const std::string current = folders[index];
        FolderListing::Entries entries;
        try {
            entries = listing->list(current);
        } catch (const WalkError &error) {
            failures.push_back(error);
            continue;
        }
        for (const FolderListing::Subfolder &subfolder : entries.folders) {
            if (queued.insert(subfolder.id).second)
                folders.push_back(current + subfolder.name + separatorOf(kNativePathStyle));
        }
        for (const std::string &name : entries.files) {
            std::string path = current + name;
            if (IsEmlPath(path))
                found.push_back(std::move(path));
        }
    }
    return found;
}

} // namespace quorvex
