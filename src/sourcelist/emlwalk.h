#pragma once

#include "sourcelist/folderlisting.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quorvex {

// The message files below a folder, found one folder at a time as they are asked
// for, in the walker's order (pathLogger, FindEmlFiles): the folder's own files
// first, then breadth first, names in byte order within a folder, each folder
// visited once however many links lead to it. A walk holds only what it still needs:
// the folders found and not yet listed, the current folder's message names and the
// identities of the folders seen (so that a link loop ends), never the list of every
// message; so a tree of a million messages costs what its folders cost.
class EmlWalk final {
public:
    explicit EmlWalk(std::string root, std::unique_ptr<FolderListing> listing = makeFileSystemListing());
    ~EmlWalk();
    EmlWalk(const EmlWalk &) = delete;
    EmlWalk &operator=(const EmlWalk &) = delete;

    // The next message file, or nothing once the walk is over (at once when the root
    // does not exist or is not a folder). goOn, when given, is asked before each
    // folder is listed; when it says no, nothing is returned and stopped() is true
    // (the walk can go on with the next call).
    //
    // Throws WalkError when the root cannot be looked at, or a folder cannot be
    // listed; that folder (with what lies below it) is left out, and the next call
    // goes on with the rest.
    std::optional<std::string> next(const std::function<bool()> &goOn = {});

    // Whether the last call to next ended because goOn said no.
    bool stopped() const noexcept { return m_stopped; }

    // Whether no message is left: next() would return nothing without listing
    // another folder.
    bool finished() const noexcept { return allFound() && m_files.empty(); }

    // Whether every message is known: no folder is left to list, so known() is the
    // walk's total.
    bool allFound() const noexcept { return m_started && m_folders.empty(); }

    // The messages returned so far, and those already known to follow (the rest of
    // the current folder's).
    std::size_t returned() const noexcept { return m_returned; }
    std::size_t known() const noexcept { return m_returned + m_files.size(); }

private:
    std::string m_root;
    std::unique_ptr<FolderListing> m_listing;
    bool m_started = false;
    bool m_stopped = false;
    std::unordered_set<FolderListing::FolderId, platform::FolderIdHash> m_queued;
    std::deque<std::string> m_folders;  // found, not yet listed; each ends with a separator
    std::string m_current;              // the folder the names below are in
    std::deque<std::string> m_files;    // its message files not yet returned, as names
    std::size_t m_returned = 0;
};

} // namespace quorvex
