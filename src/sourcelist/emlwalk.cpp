#include "sourcelist/emlwalk.h"

#include "sourcelist/emlfilter.h"

#include <utility>

namespace quorvex {

EmlWalk::EmlWalk(std::string root, std::unique_ptr<FolderListing> listing)
    : m_listing(std::move(listing))
    , m_walk(std::move(root), *m_listing, FolderWalk::OnFailure::GoPast)
{
}

EmlWalk::~EmlWalk() = default;

std::optional<std::string> EmlWalk::next(const std::function<bool()> &goOn)
{
    while (filesLeft() == 0) {
        // A folder that cannot be listed throws here and is left out; the next call
        // goes on with the rest.
        std::optional<FolderWalk::Folder> folder = m_walk.next(goOn);
        if (!folder)
            return std::nullopt;
        // The name passes IsEmlPath exactly when the path does: the test looks only
        // at the end, and the separator before the name is no part of ".eml".
        std::erase_if(folder->files, [](const std::string &name) { return !IsEmlPath(name); });
        m_folder = std::move(*folder);
        m_nextFile = 0;
    }
    ++m_returned;
    return m_folder.path + m_folder.files[m_nextFile++];
}

} // namespace quorvex
