#pragma once

#include "sourcelist/folderlisting.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quorvex {

// The walk under pathLogger and EmlWalk: breadth first from a root, one folder listed
// at each call, subfolders and files in the listing's (byte-wise) order. A link to a
// folder is followed, but each folder (by identity, links followed) is walked once
// however many paths lead to it, so a link loop ends. It holds only the folders
// found and not yet listed and the identities of those seen.
class FolderWalk final {
public:
    // A folder that cannot be listed, or could not be examined when its parent was
    // listed: next() throws its WalkError when it comes to it and leaves it out, with
    // what lies below it; then the walk is over (Stop), or the next call goes on with
    // the rest (GoPast).
    enum class OnFailure { Stop, GoPast };

    struct Folder {
        std::string path;               // ends with a separator
        std::size_t position = 0;       // in the order found; the root is 1
        std::vector<std::string> found; // subfolders first met here, as paths; they
                                        // take the positions after those found before
        std::vector<std::string> files; // names
    };

    // listing must outlive the walk.
    FolderWalk(std::string root, FolderListing &listing, OnFailure onFailure);

    // Whether the root is an existing folder, looked at on the first call (root() is
    // then its path with a final separator). Throws WalkError when it cannot be
    // looked at, which ends the walk. next() calls it.
    bool start();
    const std::string &root() const noexcept { return m_root; }

    // Lists the next folder, or returns nothing once none is left. goOn, when given,
    // is asked first; when it says no, nothing is returned and stopped() is true
    // until the next call, which can go on.
    std::optional<Folder> next(const std::function<bool()> &goOn = {});
    bool stopped() const noexcept { return m_stopped; }

    // Whether every folder found has been listed (or left out).
    bool allListed() const noexcept { return m_started && m_queue.empty(); }

private:
    std::string m_root;
    FolderListing &m_listing;
    OnFailure m_onFailure;
    bool m_started = false;
    bool m_stopped = false;
    // The folders found: empty when the root is no folder.
    std::unordered_set<FolderListing::FolderId, platform::FolderIdHash> m_seen;
    struct Found {
        std::string path;
        std::string failure; // why it could not be examined when found; empty when it was
    };
    std::deque<Found> m_queue; // found, not yet listed
    std::size_t m_listed = 0;  // taken from the queue, failed ones too
};

} // namespace quorvex
