// The Windows side of the test support: the same helpers, with UTF-8 paths converted
// to UTF-16 for every call (std::filesystem would read a narrow path in the ANSI code
// page). runAsUnprivileged and runInChildProcess have no Windows form.
#include "testsupport/tempdir.h"

#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <windows.h>

namespace quorvex::test {

namespace {

// The UTF-16 path for the system's calls, in the \\?\ form where the path is a full
// drive path (as every path below a TempDir is), so that names the system's path
// parsing would change ("x.eml ", "Mail.", "con.eml") are made and read as they are.
std::filesystem::path widePath(std::string_view utf8)
{
    std::string native = nativePath(utf8);
    if (native.size() >= 3 && native[1] == ':' && native[2] == '\\')
        native = "\\\\?\\" + native;
    const std::u16string utf16 = platform::Utf8ToUtf16(native);
    return std::filesystem::path(std::wstring(utf16.begin(), utf16.end()));
}

// Removes the file or the folder with everything in it at wide (in the \\?\ form,
// which std::filesystem::remove_all does not take), read-only ones too.
void removeAll(const std::wstring &wide)
{
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (!::DeleteFileW(wide.c_str()))
            ::RemoveDirectoryW(wide.c_str());
        return;
    }
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileW((wide + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..")
                removeAll(wide + L"\\" + name);
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(wide.c_str());
}

std::string utf8Of(const std::filesystem::path &path)
{
    const std::wstring &wide = path.native();
    return platform::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

} // namespace

TempDir::TempDir()
{
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("quorvex-test-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            m_path = utf8Of(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir()
{
    removeAll(widePath(m_path).native());
}

std::string TempDir::operator/(std::string_view relative) const
{
    return m_path + "\\" + nativePath(relative);
}

std::string nativePath(std::string_view path)
{
    std::string native(path);
    for (char &c : native) {
        if (c == '/')
            c = '\\';
    }
    return native;
}

void writeFile(const std::string &path, std::string_view bytes)
{
    const std::filesystem::path wide = widePath(path);
    std::error_code error;
    std::filesystem::create_directories(wide.parent_path(), error);
    std::ofstream out(wide, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << "cannot create " << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out) << "cannot write " << path;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(widePath(path), std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void setModificationTime(const std::string &path, std::int64_t unixSeconds)
{
    const std::filesystem::path wide = widePath(path);
    const HANDLE file = ::CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    const std::uint64_t ticks = static_cast<std::uint64_t>(unixSeconds * 10000000 + 116444736000000000LL);
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const BOOL set = ::SetFileTime(file, nullptr, nullptr, &time);
    ::CloseHandle(file);
    ASSERT_TRUE(set) << path;
}

bool fileExists(const std::string &path)
{
    std::error_code error;
    return std::filesystem::exists(widePath(path), error);
}

} // namespace quorvex::test
