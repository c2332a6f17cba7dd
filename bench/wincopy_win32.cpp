// quorvex-wincopy: the floor of the Windows benchmark (bench/run-windows). A plain
// Win32 program that moves the same bytes through the same kind of calls as a
// conversion needs at the least, and nothing more: it walks the source tree breadth
// first, mirrors every folder holding .eml files under DEST the way quorvex-cli does
// (the path without its drive or share, one mbox per folder, named after it), opens
// each mbox once (CreateFileW with FILE_APPEND_DATA), and per message opens the .eml
// file, reads it whole and writes it into its folder's mbox in one WriteFile.
//
// Each message goes in as a "record": kSeparator, the file's bytes unchanged, CR LF.
// Nothing is parsed, quoted or converted, so that the bench can check the output
// exactly (the folder's files in name order) while the cost stays that of the copy.
//
//   quorvex-wincopy.exe DEST SOURCE_FOLDER
//
// Exit status 0, or 1 naming the path and the Win32 error code of the first failure.
// Wide calls throughout; paths are never converted to an 8-bit code page.

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace {

// Starts every copied message. The bench's check (bench/check_output.py) knows it.
constexpr std::string_view kSeparator = "From quorvex-wincopy Thu Jan 01 00:00:00 1970\r\n";
constexpr std::string_view kRecordEnd = "\r\n";
constexpr LONGLONG kLargestMessage = 1 << 30; // one ReadFile's worth, far above any message of the corpus

std::string utf8Of(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                          nullptr);
    return result;
}

void writeOut(HANDLE stream, const std::string &text)
{
    DWORD written = 0;
    ::WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The failure that ends the run: what was being done, the path, the Win32 error.
struct Failure {
    const char *action;
    std::wstring path;
    DWORD code;
};

[[noreturn]] void fail(const char *action, const std::wstring &path, DWORD code = ::GetLastError())
{
    throw Failure{action, path, code};
}

// Closes the handle, then fails with the error that came before.
[[noreturn]] void closeAndFail(HANDLE handle, const char *action, const std::wstring &path)
{
    const DWORD code = ::GetLastError();
    ::CloseHandle(handle);
    fail(action, path, code);
}

// The walker's rule (IsEmlPath): ".eml" in any ASCII case at the end, spaces at
// both ends dropped.
bool isEmlName(std::wstring_view name)
{
    const std::size_t first = name.find_first_not_of(L' ');
    if (first == std::wstring_view::npos)
        return false;
    name = name.substr(first, name.find_last_not_of(L' ') - first + 1);
    if (name.size() < 4)
        return false;
    const std::wstring_view tail = name.substr(name.size() - 4);
    return tail[0] == L'.' && (tail[1] | 0x20) == L'e' && (tail[2] | 0x20) == L'm' && (tail[3] | 0x20) == L'l';
}

std::wstring fullPath(const wchar_t *path)
{
    const DWORD size = ::GetFullPathNameW(path, 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path, size, full.data(), nullptr);
    if (size == 0 || length == 0 || length >= size)
        fail("Cannot make a full path of", path);
    full.resize(length);
    return full;
}

// "C:\" or "\\server\share\": what the mirror leaves out.
std::size_t rootLength(const std::wstring &path)
{
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        return 3;
    if (path.rfind(L"\\\\", 0) == 0) {
        const std::size_t afterServer = path.find(L'\\', 2);
        const std::size_t afterShare = afterServer == std::wstring::npos ? afterServer
                                                                         : path.find(L'\\', afterServer + 1);
        return afterShare == std::wstring::npos ? path.size() : afterShare + 1;
    }
    return 0;
}

// Every level of the folder, from the root down, once per mirrored folder.
void makeFolders(const std::wstring &folder)
{
    for (std::size_t end = rootLength(folder); end < folder.size();) {
        end = folder.find(L'\\', end + 1);
        if (end == std::wstring::npos)
            end = folder.size();
        const std::wstring level = folder.substr(0, end);
        if (!::CreateDirectoryW(level.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            fail("Cannot make the folder", level);
    }
}

class Copier final {
public:
    explicit Copier(std::wstring destination)
        : m_destination(std::move(destination))
    {
        if (m_destination.back() != L'\\')
            m_destination += L'\\';
        m_buffer.assign(kSeparator.begin(), kSeparator.end());
    }

    // folder ends with a separator; names are its .eml files in name order.
    void copyFolder(const std::wstring &folder, const std::vector<std::wstring> &names)
    {
        const std::wstring outFolder = m_destination + folder.substr(rootLength(folder));
        makeFolders(outFolder.substr(0, outFolder.size() - 1));
        const std::wstring withoutFinal = folder.substr(0, folder.size() - 1);
        const std::wstring mboxPath = outFolder + withoutFinal.substr(withoutFinal.rfind(L'\\') + 1) + L".mbox";
        const HANDLE mbox = ::CreateFileW(mboxPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (mbox == INVALID_HANDLE_VALUE)
            fail("Cannot open", mboxPath);
        try {
            for (const std::wstring &name : names)
                copyMessage(folder + name, mbox, mboxPath);
        } catch (...) {
            ::CloseHandle(mbox);
            throw;
        }
        ::CloseHandle(mbox);
        ++m_mboxes;
    }

    std::size_t messages() const { return m_messages; }
    std::size_t mboxes() const { return m_mboxes; }
    unsigned long long bytes() const { return m_bytes; }

private:
    void copyMessage(const std::wstring &path, HANDLE mbox, const std::wstring &mboxPath)
    {
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            fail("Cannot open", path);
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(file, &size))
            closeAndFail(file, "Cannot read the size of", path);
        if (size.QuadPart > kLargestMessage) {
            ::SetLastError(ERROR_FILE_TOO_LARGE);
            closeAndFail(file, "Cannot read", path);
        }
        const std::size_t expected = static_cast<std::size_t>(size.QuadPart);
        m_buffer.resize(kSeparator.size() + expected + kRecordEnd.size());
        std::size_t filled = 0;
        while (filled < expected) {
            DWORD got = 0;
            if (!::ReadFile(file, m_buffer.data() + kSeparator.size() + filled, static_cast<DWORD>(expected - filled),
                            &got, nullptr))
                closeAndFail(file, "Cannot read", path);
            if (got == 0)
                break;
            filled += got;
        }
        ::CloseHandle(file);
        std::copy(kRecordEnd.begin(), kRecordEnd.end(),
                  m_buffer.begin() + static_cast<std::ptrdiff_t>(kSeparator.size() + filled));
        const DWORD recordSize = static_cast<DWORD>(kSeparator.size() + filled + kRecordEnd.size());
        DWORD written = 0;
        if (!::WriteFile(mbox, m_buffer.data(), recordSize, &written, nullptr) || written != recordSize)
            fail("Cannot write", mboxPath);
        ++m_messages;
        m_bytes += filled;
    }

    std::wstring m_destination;
    std::vector<char> m_buffer; // kSeparator, then the message, then kRecordEnd
    std::size_t m_messages = 0;
    std::size_t m_mboxes = 0;
    unsigned long long m_bytes = 0;
};

// Breadth first, as quorvex-cli walks: each folder's files (in name order) are
// copied when the folder is listed, its subfolders queued.
void walk(const std::wstring &top, Copier &copier)
{
    std::deque<std::wstring> folders{top.back() == L'\\' ? top : top + L'\\'};
    while (!folders.empty()) {
        const std::wstring folder = std::move(folders.front());
        folders.pop_front();
        const std::wstring pattern = folder + L'*';
        WIN32_FIND_DATAW data{};
        const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                               FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE)
            fail("Cannot list", folder);
        std::vector<std::wstring> names;
        std::vector<std::wstring> subfolders;
        do {
            const std::wstring_view name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                subfolders.emplace_back(folder + data.cFileName + L'\\');
            else if (isEmlName(name))
                names.emplace_back(name);
        } while (::FindNextFileW(find, &data));
        const DWORD code = ::GetLastError();
        ::FindClose(find);
        if (code != ERROR_NO_MORE_FILES)
            fail("Cannot list", folder, code);
        // Name order, as quorvex-cli lists a folder (Wine's own order ignores case).
        std::sort(names.begin(), names.end());
        std::sort(subfolders.begin(), subfolders.end());
        if (!names.empty())
            copier.copyFolder(folder, names);
        for (std::wstring &subfolder : subfolders)
            folders.push_back(std::move(subfolder));
    }
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
    if (argc != 3) {
        writeOut(errors, "usage: quorvex-wincopy.exe DEST SOURCE_FOLDER\n");
        return 2;
    }
    try {
        const std::wstring destination = fullPath(argv[1]);
        const std::wstring source = fullPath(argv[2]);
        Copier copier(destination);
        makeFolders(destination);
        walk(source, copier);
        char summary[160];
        std::snprintf(summary, sizeof summary, "Copied %zu messages (%llu bytes) into %zu mbox files\n",
                      copier.messages(), copier.bytes(), copier.mboxes());
        writeOut(output, summary);
        return 0;
    } catch (const Failure &failure) {
        char code[32];
        std::snprintf(code, sizeof code, "%lu", static_cast<unsigned long>(failure.code));
        writeOut(errors,
                 std::string("quorvex-wincopy: ") + failure.action + " '" + utf8Of(failure.path) + "': Win32 error "
                     + code + "\n");
        return 1;
    }
}
