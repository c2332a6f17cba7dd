#include "sourcelist/emlwalk.h"

#include "convert/pathhelpers.h"
#include "sourcelist/emlfilter.h"

namespace quorvex {

EmlWalk::EmlWalk(std::string root, std::unique_ptr<FolderListing> listing)
    : m_root(std::move(root))
    , m_listing(std::move(listing))
{
}

EmlWalk::~EmlWalk() = default;

std::optional<std::string> EmlWalk::next(const std::function<bool()> &goOn)
{
    m_stopped = false;
    if (!m_started) {
        m_started = true;
        const std::optional<FolderListing::FolderId> rootId = m_listing->folderIdentity(m_root);
        if (!rootId)
            return std::nullopt;
        m_queued.insert(*rootId);
        m_folders.push_back(m_root.empty() ? std::string(1, separatorOf(kNativePathStyle))
                                           : EnsureTrailingSeparator(m_root));
    }
    while (m_files.empty()) {
        if (m_folders.empty())
            return std::nullopt;
        if (goOn && !goOn()) {
            m_stopped = true;
            return std::nullopt;
        }
        m_current = std::move(m_folders.front());
        m_folders.pop_front();
        // Listed, or left out with its WalkError: the next call goes on with the rest.
        FolderListing::Entries entries = m_listing->list(m_current);
        for (FolderListing::Subfolder &subfolder : entries.folders) {
            if (m_queued.insert(subfolder.id).second)
                m_folders.push_back(m_current + subfolder.name + separatorOf(kNativePathStyle));
        }
        // The name passes IsEmlPath exactly when the path does: the test looks only
        // at the end, and the separator before the name is no part of ".eml".
        for (std::string &name : entries.files) {
            if (IsEmlPath(name))
                m_files.push_back(std::move(name));
        }
    }
    std::string path = m_current + m_files.front();
    m_files.pop_front();
    ++m_returned;
    return path;
}

} // namespace quorvex
