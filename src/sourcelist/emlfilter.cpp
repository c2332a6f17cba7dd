/*
 * Decides whether a path names a message file, and collects every such file below a folder by
 * draining an EmlWalk until it returns nothing. The one-argument FindEmlFiles lets the first
 * WalkError end the search. The other records each WalkError and calls next again, which goes on
 * with the remaining folders.
 */
#include "sourcelist/emlfilter.h"

#include "sourcelist/emlwalk.h"

#include <algorithm>
#include <optional>

namespace quorvex {

namespace {

char asciiLower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool IsEmlPath(std::string_view path)
{
    const std::size_t first = path.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    // first found a non-space, so find_last_not_of finds one too; "  a.eml  " becomes "a.eml".
    path = path.substr(first, path.find_last_not_of(' ') - first + 1);

    constexpr std::string_view kExtension = ".eml";
    if (path.size() < kExtension.size())
        return false;
    const std::string_view tail = path.substr(path.size() - kExtension.size());
    // Only the path's side is lowered, since kExtension is already lower case.
    return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) { return asciiLower(a) == b; });
}

std::vector<std::string> FindEmlFiles(const std::string &folder)
{
    EmlWalk walk(folder);
    std::vector<std::string> found;
    while (std::optional<std::string> path = walk.next())
        found.push_back(std::move(*path));
    return found;
}

std::vector<std::string> FindEmlFiles(const std::string &folder, std::vector<WalkError> &failures)
{
    EmlWalk walk(folder);
    std::vector<std::string> found;
    // The loop ends only when the walk returns nothing; a WalkError never ends it.
    for (;;) {
        try {
            std::optional<std::string> path = walk.next();
            if (!path)
                return found;
            found.push_back(std::move(*path));
        } catch (const WalkError &error) {
            failures.push_back(error);
        }
    }
}

} // namespace quorvex
