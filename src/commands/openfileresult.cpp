#include "commands/openfileresult.h"

#include "convert/pathhelpers.h"

#include <algorithm>

namespace quorvex {

std::vector<std::string> ParseOpenFileResult(std::string_view result)
{
    std::vector<std::string> paths;
    if (result.empty())
        return paths;
    std::string text(result);
    if (text.back() != kResultSeparator)
        text += kResultSeparator;

    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find(kResultSeparator, start);
        pieces.push_back(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() == 1) {
        paths.emplace_back(pieces.front());
        return paths;
    }
    const std::string prefix = std::string(pieces.front()) + separatorOf(kNativePathStyle);
    for (std::size_t i = 1; i < pieces.size(); ++i)
        paths.push_back(prefix + std::string(pieces[i]));
    return paths;
}

namespace {

// The longest folder, with its final separator, that holds every path.
std::string commonFolder(const std::vector<std::string> &paths)
{
    auto holdsAll = [&paths](const std::string &folder) {
        for (const std::string &path : paths) {
            if (path.compare(0, folder.size(), folder) != 0)
                return false;
        }
        return true;
    };
    std::string folder = GetFolderPart(paths.front());
    while (!folder.empty() && !holdsAll(folder)) {
        folder.pop_back();
        folder = folder.empty() ? std::string() : GetFolderPart(folder);
    }
    return folder;
}

// The length of text in characters, as the dialog counts its limit: every UTF-8
// sequence is one character, and so is every byte that starts none.
std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

} // namespace

OpenFileResult BuildOpenFileResult(const std::vector<std::string> &chosenPaths, std::size_t maxFileSize)
{
    OpenFileResult result;
    if (chosenPaths.empty())
        return result;
    // A single file is always taken, however long its path: only a selection of
    // several files can be told to shrink.
    if (chosenPaths.size() == 1) {
        result.fileName = chosenPaths.front();
        return result;
    }

    auto fits = [&](std::size_t characters) { return characters + 1 <= maxFileSize; };
    const std::string folder = commonFolder(chosenPaths);
    // The folder piece goes without its final separator, except for the POSIX root
    // (see the header: a drive root loses its separator, as any other folder).
    std::string text = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    std::size_t characters = characterCount(text);
    int fitting = 0;
    for (const std::string &path : chosenPaths) {
        const std::string_view name = std::string_view(path).substr(folder.size());
        text += kResultSeparator;
        text += name;
        characters += 1 + characterCount(name);
        if (fits(characters))
            ++fitting;
    }
    if (!fits(characters)) {
        result.overflow = true;
        // One file at a time always goes, so the count asked for is never 0.
        result.fittingFiles = std::max(fitting, 1);
        return result;
    }
    result.fileName = std::move(text);
    return result;
}

} // namespace quorvex
