#include "sourcelist/pathlogger.h"

#include "convert/pathhelpers.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace quorvex {

namespace {

std::string keyFor(std::int32_t number)
{
    char key[16] = {'K'};
    const std::to_chars_result end = std::to_chars(key + 1, key + sizeof key, number);
    return std::string(key, end.ptr);
}

std::int32_t incremented(std::int32_t counter)
{
    if (counter == std::numeric_limits<std::int32_t>::max())
        throw std::overflow_error("The folder walk found more than 2147483647 items");
    return counter + 1;
}

template <typename T>
std::shared_ptr<Collection<T>> &ensureList(std::shared_ptr<Collection<T>> &list)
{
    if (!list)
        list = std::make_shared<Collection<T>>();
    return list;
}

} // namespace

pathLogger::pathLogger()
    : pathLogger(makeFileSystemListing)
{
}

pathLogger::pathLogger(ListingFactory makeListing)
    : m_makeListing(std::move(makeListing))
{
}

void pathLogger::PathLogInit()
{
    m_listing = m_makeListing();
    m_fullFileNamesOnly = true;
    m_fileNames.reset();
    m_pathPointers.reset();
    m_pathNames.reset();
    m_fullFileNames.reset();
}

void pathLogger::Terminate()
{
    m_listing.reset();
    m_fileNames.reset();
    m_pathPointers.reset();
    m_pathNames.reset();
    m_fullFileNames.reset();
}

std::shared_ptr<Collection<std::string>> pathLogger::fileNames()
{
    return ensureList(m_fileNames);
}

std::shared_ptr<Collection<std::string>> pathLogger::pathNames()
{
    return ensureList(m_pathNames);
}

std::shared_ptr<Collection<std::int32_t>> pathLogger::pathPointers()
{
    return ensureList(m_pathPointers);
}

std::shared_ptr<Collection<std::string>> pathLogger::fullFileNames()
{
    return ensureList(m_fullFileNames);
}

std::string pathLogger::EnsureBackslash(const std::string &path)
{
    return EnsureTrailingSeparator(path);
}

// pathNames is the walk's queue: a folder is appended when found and listed when the
// folder index reaches it, which makes the walk breadth first without recursion.
//
// A link to a folder is followed, but every folder (identified by device and inode,
// links followed) is queued once only; a subfolder already queued along another path
// is left out. That is what ends a walk through a link loop such as R/S1/back -> R.
void pathLogger::LogPath(const std::string &path)
{
    if (!m_listing)
        throw std::logic_error("pathLogger::LogPath needs PathLogInit first");
    const std::optional<FolderListing::FolderId> rootId = m_listing->folderIdentity(path);
    if (!rootId)
        return;

    Collection<std::string> &folders = *pathNames();
    Collection<std::string> &fullNames = *fullFileNames();
    std::unordered_set<FolderListing::FolderId, platform::FolderIdHash> queued{*rootId};

    std::int32_t folderCounter = 1;
    m_fileCounter = 1;
    folders.Add(EnsureBackslash(path), "K0");
    for (std::int32_t folderIndex = 1;; ++folderIndex) {
        // A copy: the appends below may move the list's items.
        const std::string folder = folders.Item(folderIndex);
        FolderListing::Entries entries = m_listing->list(folder);

        for (FolderListing::Subfolder &subfolder : entries.folders) {
            if (!queued.insert(subfolder.id).second)
                continue;
            folderCounter = incremented(folderCounter);
            folders.Add(folder + subfolder.name + separatorOf(kNativePathStyle), keyFor(folderCounter));
        }

        for (std::string &name : entries.files) {
            std::string key = keyFor(m_fileCounter);
            if (m_fullFileNamesOnly) {
                fullNames.Add(folder + name, std::move(key));
            } else {
                std::string fullName = folder + name;
                fileNames()->Add(std::move(name), key);
                fullNames.Add(std::move(fullName), key);
                pathPointers()->Add(folderIndex, std::move(key));
            }
            m_fileCounter = incremented(m_fileCounter);
        }

        if (folderIndex == folderCounter)
            break;
    }
}

} // namespace quorvex
