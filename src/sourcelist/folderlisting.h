#pragma once

#include "platform/folders.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvex {

// What the folder walker needs from the file system, behind an interface so that
// tests can stand in a listing that fails where they want it to.
class FolderListing {
public:
    // Identifies a folder after links are followed (device and inode on POSIX,
    // volume serial number and file index on Windows), so that a folder reached
    // along several paths is recognised.
    using FolderId = platform::FolderId;
    using Subfolder = platform::Subfolder;

    // The direct content of one folder, each part sorted by name (byte-wise), so
    // that a walk gives the same order on every file system and every run.
    // Everything that is not a folder once links are followed counts as a file:
    // regular files, links to files, broken links, fifos, sockets, devices.
    using Entries = platform::FolderEntries;

    virtual ~FolderListing() = default;

    // The identity of the folder at path (links followed), or nothing when path is
    // empty, does not exist or is not a folder. Throws WalkError when it cannot be
    // examined, so that a walk that cannot start is reported, never taken for an
    // empty folder.
    virtual std::optional<FolderId> folderIdentity(const std::string &path) = 0;

    // Lists folder, whose path ends with a separator. Throws WalkError when the
    // folder cannot be listed, its listing breaks off, or an entry cannot be told to
    // be a folder or not. A subfolder that cannot be examined is listed with its
    // failure (Subfolder::failure), for the walk to report when it comes to it.
    virtual Entries list(const std::string &folder) = 0;
};

// The listing of the real file system, through the platform layer. Paths are UTF-8
// byte strings.
std::unique_ptr<FolderListing> makeFileSystemListing();

} // namespace quorvex
