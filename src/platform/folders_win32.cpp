// The Win32 side of folder listing and identity.
#include "platform/folders.h"

#include "platform/filesystem.h"
#include "platform/win32support.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include <windows.h>

namespace quorvex::platform {

using win32::Handle;
using win32::LastError;
using win32::WidePath;

namespace {

std::atomic<bool (*)(const std::string &)> g_folderRefusal{nullptr};

// Whether the test hook refuses the folder at path, or at path's subfolder name when
// one is given (see faults::SetFolderRefusal); the system's "access denied" is then
// the last error. Without a hook, nothing is built or asked.
bool refusedByTest(std::string_view path, std::string_view name = {})
{
    const auto refuses = g_folderRefusal.load(std::memory_order_acquire);
    if (!refuses)
        return false;
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.remove_suffix(1);
    std::string folder(path);
    if (!name.empty())
        folder += '\\' + std::string(name);
    if (!refuses(folder))
        return false;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

// Opens a folder for its identity only. FILE_FLAG_BACKUP_SEMANTICS is what lets
// CreateFileW open a folder; without FILE_FLAG_OPEN_REPARSE_POINT a junction or a
// symbolic link leads to its target, whose identity is the one that ends loops.
HANDLE openFolder(const std::wstring &widePath)
{
    return ::CreateFileW(widePath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The identity of an open handle, when it is a folder.
std::optional<FolderId> identityOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return FolderId{info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

struct FindCloser {
    void operator()(HANDLE find) const noexcept { ::FindClose(find); }
};

bool isDotOrDotDot(const wchar_t *name) noexcept
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Adds an entry that the listing marks as a folder (attributes), at entryPath in the
// system's form, to entries: opened for its identity. A real folder that cannot be
// opened (one the user may not open) is listed with the system's reason, so that the
// walk reports that folder, not the one being listed, and can go past it. A link or
// junction whose target is gone or is no folder counts as a file; whoever reads the
// files refuses what cannot be read.
void addFolderEntry(FolderEntries &entries, std::string name, const std::wstring &entryPath, const std::string &folder,
                    DWORD attributes)
{
    const Handle subfolder(refusedByTest(folder, name) ? INVALID_HANDLE_VALUE : openFolder(entryPath));
    if (!subfolder.valid()) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            entries.files.push_back(std::move(name));
        else
            entries.folders.push_back({std::move(name), {}, LastError().what()});
        return;
    }
    if (const std::optional<FolderId> id = identityOf(subfolder.get()))
        entries.folders.push_back({std::move(name), *id, {}});
    else
        entries.files.push_back(std::move(name));
}

} // namespace

PathLook LookAtPath(const std::string &path)
{
    if (path.empty())
        return {};
    const Handle opened(refusedByTest(path) ? INVALID_HANDLE_VALUE : openFolder(WidePath(path)));
    if (!opened.valid()) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME
            || code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME || code == ERROR_INVALID_DRIVE)
            return {};
        throw win32::ErrorFromCode(code);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(opened.get(), &info))
        throw LastError();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {PathLook::Kind::NotFolder, {}};
    return {PathLook::Kind::Folder,
            FolderId{info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow}};
}


// FindExInfoBasic leaves out the 8.3 names, which nobody here needs, and
// FIND_FIRST_EX_LARGE_FETCH asks for the entries in larger batches. The entry's
// attributes come with the listing, so plain files cost no further call; folders
// and links to folders are opened once each, for their identity.
FolderEntries ListFolder(const std::string &folder)
{
    std::wstring folderPath = WidePath(folder);
    if (folderPath.back() != L'\\')
        folderPath += L'\\';
    const std::wstring pattern = folderPath + L'*';

    WIN32_FIND_DATAW data{};
    HANDLE first = refusedByTest(folder)
        ? INVALID_HANDLE_VALUE
        : ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                             FIND_FIRST_EX_LARGE_FETCH);
    FolderEntries entries;
    if (first == INVALID_HANDLE_VALUE) {
        // A drive's root holds no "." and "..": an empty one has nothing to find.
        // (The same code for a folder that is not there, on some file systems.)
        const DWORD code = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(folderPath.c_str());
        if (code == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return entries;
        throw win32::ErrorFromCode(code);
    }
    const std::unique_ptr<void, FindCloser> find(first);

    std::wstring entryPath = folderPath;
    for (;;) {
        if (!isDotOrDotDot(data.cFileName)) {
            std::string name = win32::Utf8Of(data.cFileName);
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                entries.files.push_back(std::move(name));
            } else {
                entryPath.resize(folderPath.size());
                entryPath += data.cFileName;
                addFolderEntry(entries, std::move(name), entryPath, folder, data.dwFileAttributes);
            }
        }
        if (!::FindNextFileW(first, &data)) {
            if (::GetLastError() == ERROR_NO_MORE_FILES)
                break;
            throw LastError();
        }
    }
    return entries;
}

namespace faults {

void SetFolderRefusal(bool (*refuses)(const std::string &folder)) noexcept
{
    g_folderRefusal.store(refuses, std::memory_order_release);
}

} // namespace faults

} // namespace quorvex::platform
