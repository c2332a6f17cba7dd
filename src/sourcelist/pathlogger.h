#pragma once

#include "sourcelist/collection.h"
#include "sourcelist/folderlisting.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvex {

// Walks a folder tree (FolderWalk: breadth first, each folder once however many links
// lead to it) and logs what it finds into four keyed lists:
//   pathNames      the folders visited, each ending with '/'; the root under "K0",
//                  the others under "K2", "K3", ... in the order they were found
//   fullFileNames  folder + name of every file, under "K1", "K2", ...
//   fileNames      the bare names, under the same keys (only when fullFileNamesOnly
//                  is false)
//   pathPointers   for each file the 1-based position of its folder in pathNames,
//                  under the same keys (only when fullFileNamesOnly is false)
// Within a folder, subfolders and files come in byte-wise name order. All files of
// one level come before those of the next level.
//
// Use: PathLogInit(), optionally setFullFileNamesOnly(false), LogPath(root), read the
// lists, Terminate().
class pathLogger final {
public:
    using ListingFactory = std::function<std::unique_ptr<FolderListing>()>;

    // A logger with no listing service, no lists, Count() 0 and fullFileNamesOnly
    // false. PathLogInit() makes its listing service with makeListing, by default
    // the real file system's.
    pathLogger();
    explicit pathLogger(ListingFactory makeListing);

    // Makes the listing service, sets fullFileNamesOnly and lets go of the lists,
    // so that each starts empty when next used. Count() is left as it is.
    void PathLogInit();

    // Walks path (see the class comment). Does nothing when path is not an existing
    // folder. Throws WalkError when a folder cannot be listed: what was logged
    // before stays, and Count() is the number the next file would have had.
    // Throws DuplicateKeyError when the lists still hold an earlier walk (LogPath
    // twice without PathLogInit), std::overflow_error when a counter would pass the
    // int32 range and std::logic_error when there is no listing service (no
    // PathLogInit, or Terminate since).
    void LogPath(const std::string &path);

    // One more than the number of files the last walk logged; 0 before any walk.
    std::int32_t Count() const noexcept { return m_fileCounter; }

    // Lets go of the listing service and of the lists. Lists a caller holds stay
    // valid with their items; the getters hand out new empty lists.
    void Terminate();

    bool fullFileNamesOnly() const noexcept { return m_fullFileNamesOnly; }
    void setFullFileNamesOnly(bool value) noexcept { m_fullFileNamesOnly = value; }

    // The logger's lists, shared with the caller; made empty first when the logger
    // holds none. Never null.
    std::shared_ptr<Collection<std::string>> fileNames();
    std::shared_ptr<Collection<std::string>> pathNames();
    std::shared_ptr<Collection<std::int32_t>> pathPointers();
    std::shared_ptr<Collection<std::string>> fullFileNames();

private:
    ListingFactory m_makeListing;
    std::unique_ptr<FolderListing> m_listing;
    std::int32_t m_fileCounter = 0;
    std::shared_ptr<Collection<std::string>> m_fileNames;
    std::shared_ptr<Collection<std::int32_t>> m_pathPointers;
    std::shared_ptr<Collection<std::string>> m_pathNames;
    std::shared_ptr<Collection<std::string>> m_fullFileNames;
    bool m_fullFileNamesOnly = false;
};

} // namespace quorvex
