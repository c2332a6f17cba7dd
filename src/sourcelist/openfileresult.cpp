/*
 * Converts between chosen paths and one open-file result string: either a single full path, or a
 * folder followed by names, each after kResultSeparator. ParseOpenFileResult splits such a string
 * and prefixes each name with the folder and the native separator. BuildOpenFileResult makes the
 * string from the longest folder shared by all paths, and reports overflow with the count of files
 * that fit when the text is too long for maxFileSize.
 */
#include "openfileresult.h"

#include "pathhelpers.h"

namespace quorvex {

std::vector<std::string> ParseOpenFileResult(std::string_view result)
{
    std::vector<std::string> paths;
    if (result.empty())
        return paths;
    std::string text(result);
    // The closing separator lets every piece end at a separator found by find, so "a" gives the
    // single piece "a".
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
        // Dropping the final separator makes GetFolderPart give the parent; an empty result means
        // no shared folder, and each path is then kept whole.
        folder.pop_back();
        folder = folder.empty() ? std::string() : GetFolderPart(folder);
    }
    return folder;
}

} // namespace

OpenFileResult BuildOpenFileResult(const std::vector<std::string> &chosenPaths, std::size_t maxFileSize)
{
    OpenFileResult result;
    if (chosenPaths.empty())
        return result;

    std::string text;
    int fitting = 0;
    // One place is kept beyond the text: with maxFileSize 10, up to 9 characters fit.
    auto fits = [&](std::size_t length) { return length + 1 <= maxFileSize; };

    if (chosenPaths.size() == 1) {
        text = chosenPaths.front();
        fitting = fits(text.size()) ? 1 : 0;
    } else {
        const std::string folder = commonFolder(chosenPaths);
        // The folder piece goes without its final separator, except for the root.
        text = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
        for (const std::string &path : chosenPaths) {
            text += kResultSeparator;
            text += path.substr(folder.size());
            // The text only grows, so fitting counts the files, from the first, whose names still
            // fit.
            if (fits(text.size()))
                ++fitting;
        }
    }
    // On overflow fileName is left empty.
    if (!fits(text.size())) {
        result.overflow = true;
        result.fittingFiles = fitting;
        return result;
    }
    result.fileName = std::move(text);
    return result;
}

} // namespace quorvex
