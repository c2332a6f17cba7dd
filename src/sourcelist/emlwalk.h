#pragma once

#include "sourcelist/folderwalk.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvex {

// The message files below a folder (names passing IsEmlPath) in FolderWalk's order,
// found one folder at a time as they are asked for. A walk holds what FolderWalk
// holds and the current folder's message names, never the list of every message;
// so a tree of a million messages costs what its folders cost.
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
    bool stopped() const noexcept { return m_walk.stopped(); }

    // Whether no message is left: next() would return nothing without listing
    // another folder.
    bool finished() const noexcept { return allFound() && filesLeft() == 0; }

    // Whether every message is known: no folder is left to list, so known() is the
    // walk's total.
    bool allFound() const noexcept { return m_walk.allListed(); }

    // The messages returned so far, and those already known to follow (the rest of
    // the current folder's).
    std::size_t returned() const noexcept { return m_returned; }
    std::size_t known() const noexcept { return m_returned + filesLeft(); }

private:
    std::size_t filesLeft() const noexcept { return m_folder.files.size() - m_nextFile; }

    std::unique_ptr<FolderListing> m_listing;
    FolderWalk m_walk;
    FolderWalk::Folder m_folder; // the current folder, with only its message names
    std::size_t m_nextFile = 0;  // in m_folder.files
    std::size_t m_returned = 0;
};

} // namespace quorvex
