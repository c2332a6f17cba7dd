#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Folder listing and folder identity for the folder walker: the part of the
// platform layer with a POSIX side (folders_posix.cpp: readdir and stat) and a Win32
// side (folders_win32.cpp: FindFirstFileExW and GetFileInformationByHandle).
// Paths and names are UTF-8 byte strings. Failures throw SystemError (filesystem.h).

namespace quorvex::platform {

// Identifies a folder after links are followed, so that a folder reached along
// several paths (symbolic links, junctions, bind mounts) is recognised: device and
// inode on POSIX; volume serial number and file index on Windows.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderId &) const = default;
};

// For sets of the folders a walk has seen.
struct FolderIdHash {
    std::size_t operator()(const FolderId &id) const noexcept
    {
        return static_cast<std::size_t>(id.inode ^ (id.device * 0x9e3779b97f4a7c15ULL));
    }
};

struct Subfolder {
    std::string name;
    FolderId id;
    // Empty when the folder was examined. Otherwise the system's reason why it could
    // not be (Windows opens each subfolder for its identity, which fails for one the
    // user may not open), and id is unknown: the walk reports the folder with this
    // reason when it comes to it, as it reports a folder it cannot list.
    std::string failure;
};

// The direct content of one folder, in the order the system gives it (callers sort).
// Everything that is not a folder once links are followed counts as a file: regular
// files, links to files, broken links, fifos, sockets, devices.
struct FolderEntries {
    std::vector<Subfolder> folders;
    std::vector<std::string> files;
};

// What is at a path, links followed.
struct PathLook {
    enum class Kind {
        Missing,   // nothing: the path, or a level of it, does not exist
        Folder,    // a folder, with its identity
        NotFolder, // a file, a device, a pipe...
    };
    Kind kind = Kind::Missing;
    FolderId id; // for Folder
};

// Looks at path. Throws SystemError when it cannot be looked at for another reason
// than its absence (an I/O error, no permission to pass through a level on the way),
// so that a source that cannot be examined is reported, never taken for a file or
// for an empty folder.
PathLook LookAtPath(const std::string &path);


// Lists folder, whose path ends with a separator. Throws SystemError when the folder
// cannot be listed, its listing breaks off, or an entry cannot be told to be a folder
// or not. A subfolder that cannot be examined is listed with its failure.
FolderEntries ListFolder(const std::string &folder);

#ifdef _WIN32
namespace faults {

// For tests only; the programs never set it. Windows only: there, a folder the user
// may not open cannot be made while the tests run with every right (as root under
// Wine, where permissions do not apply); on POSIX the tests take the permissions
// away instead. While set, every time the Win32 side opens a folder (for its
// identity, or to list it), refuses(folder) is asked first, with the folder's path as
// the caller gave it (a subfolder's: its parent's, then its name) and without a final
// separator; when it says yes, the system's answer is "access denied", as for a
// folder whose permissions keep the user out. nullptr takes it away.
void SetFolderRefusal(bool (*refuses)(const std::string &folder)) noexcept;

} // namespace faults
#endif

} // namespace quorvex::platform
