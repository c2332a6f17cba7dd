// The Win32 side of folder listing and identity.
#include "platform/folders.h"

#include "platform/filesystem.h"
#include "platform/utf16.h"
#include "platform/win32support.h"

#include <windows.h>

namespace quorvex::platform {

using win32::Handle;
using win32::LastError;
using win32::WidePath;

namespace {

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

// The \\?\ form of a full path when it has grown too long for the plain one.
std::wstring longForm(const std::wstring &fullPath)
{
    if (fullPath.size() < kLongPathThreshold)
        return fullPath;
    return win32::WideOf(LongPathForm(win32::Utf16Of(fullPath)));
}

} // namespace

PathLook LookAtPath(const std::string &path)
{
    if (path.empty())
        return {};
    const Handle opened(openFolder(WidePath(path)));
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
    if (folderPath.empty() || folderPath.back() != L'\\')
        folderPath += L'\\';
    const std::wstring pattern = folderPath + L'*';

    WIN32_FIND_DATAW data{};
    HANDLE first = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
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
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                entries.files.push_back(win32::Utf8Of(data.cFileName));
            } else {
                entryPath.resize(folderPath.size());
                entryPath += data.cFileName;
                const Handle subfolder(openFolder(longForm(entryPath)));
                std::optional<FolderId> id;
                if (subfolder.valid())
                    id = identityOf(subfolder.get());
                else if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    throw LastError(); // a real folder that cannot be examined
                // A link or junction whose target is gone or is no folder counts as
                // a file; whoever reads the files refuses what cannot be read.
                if (id)
                    entries.folders.push_back({win32::Utf8Of(data.cFileName), *id});
                else
                    entries.files.push_back(win32::Utf8Of(data.cFileName));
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

} // namespace quorvex::platform
