#include "sourcelist/folderwalk.h"

#include "convert/pathhelpers.h"
#include "sourcelist/walkerror.h"

#include <utility>

namespace quorvex {

FolderWalk::FolderWalk(std::string root, FolderListing &listing, OnFailure onFailure)
    : m_root(std::move(root))
    , m_listing(listing)
    , m_onFailure(onFailure)
{
}

bool FolderWalk::start()
{
    if (std::exchange(m_started, true))
        return !m_seen.empty();
    // The root as given: "" is no folder, where "/" would be one.
    const std::optional<FolderListing::FolderId> rootId = m_listing.folderIdentity(m_root);
    if (!rootId)
        return false;
    m_seen.insert(*rootId);
    m_root = EnsureTrailingSeparator(m_root);
    m_queue.push_back({m_root, {}});
    return true;
}

std::optional<FolderWalk::Folder> FolderWalk::next(const std::function<bool()> &goOn)
{
    m_stopped = false;
    if (!start() || m_queue.empty())
        return std::nullopt;
    if (goOn && !goOn()) {
        m_stopped = true;
        return std::nullopt;
    }
    Found found = std::move(m_queue.front());
    m_queue.pop_front();
    Folder folder{std::move(found.path), ++m_listed, {}, {}};
    FolderListing::Entries entries;
    try {
        if (!found.failure.empty())
            throw WalkError(folder.path, found.failure);
        entries = m_listing.list(folder.path);
    } catch (const WalkError &) {
        if (m_onFailure == OnFailure::Stop)
            m_queue.clear();
        throw;
    }
    for (FolderListing::Subfolder &subfolder : entries.folders) {
        // One that could not be examined has no identity to be seen by: it is queued
        // (and reported when its turn comes), and has nothing below it to loop.
        if (!subfolder.failure.empty() || m_seen.insert(subfolder.id).second)
            m_queue.push_back({folder.found.emplace_back(folder.path + subfolder.name + separatorOf(kNativePathStyle)),
                               std::move(subfolder.failure)});
    }
    folder.files = std::move(entries.files);
    return folder;
}

} // namespace quorvex
