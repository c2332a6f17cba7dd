#pragma once

// A listing of folders in memory for the walk's tests (emlwalk_test.cpp,
// folderwalk_test.cpp), and the scripted tree they share.

#include "convert/pathhelpers.h"
#include "sourcelist/folderlisting.h"
#include "sourcelist/walkerror.h"
#include "testsupport/tempdir.h"

#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A named namespace: the two test files share it.
namespace quorvex::walktest {

// A listing of folders in memory, failing where a test wants it to.
class ScriptedListing final : public FolderListing {
public:
    struct Folder {
        std::vector<std::string> folders;
        std::vector<std::string> files;
        bool fails = false;
        // Cannot even be examined (as a folder the user may not open, on Windows): its
        // parent lists it with the reason, and it is never listed itself.
        bool unexamined = false;
    };

    explicit ScriptedListing(std::map<std::string, Folder> folders)
        : m_folders(std::move(folders))
    {
    }

    std::optional<FolderId> folderIdentity(const std::string &path) override
    {
        const auto found = m_folders.find(EnsureTrailingSeparator(path));
        if (found == m_folders.end())
            return std::nullopt;
        return FolderId{1, static_cast<std::uint64_t>(std::distance(m_folders.begin(), found))};
    }

    Entries list(const std::string &folder) override
    {
        ++listed;
        const Folder &content = m_folders.at(folder);
        if (content.fails || content.unexamined)
            throw WalkError(folder, "Input/output error");
        Entries entries;
        // A folder named "loop" is a link back to the root.
        for (const std::string &name : content.folders) {
            const std::string path = name == "loop" ? m_folders.begin()->first : folder + name + kSeparator;
            if (m_folders.at(path).unexamined)
                entries.folders.push_back({name, {}, "Permission denied"});
            else
                entries.folders.push_back({name, *folderIdentity(path), {}});
        }
        entries.files = content.files;
        return entries;
    }

    int listed = 0;

private:
    static constexpr char kSeparator = separatorOf(kNativePathStyle);

    std::map<std::string, Folder> m_folders;
};

inline std::string native(const std::string &path)
{
    return test::nativePath(path);
}

inline std::unique_ptr<ScriptedListing> scripted()
{
    return std::make_unique<ScriptedListing>(std::map<std::string, ScriptedListing::Folder>{
        {native("/R/"), {{"A", "B", "C"}, {"r.eml"}}},
        {native("/R/A/"), {{"loop"}, {"a1.eml", "a2.eml", "skip.txt"}}},
        {native("/R/A/loop/"), {{}, {"never.eml"}}},
        {native("/R/B/"), {{"Deep"}, {"b.eml"}, true}},
        {native("/R/B/Deep/"), {{}, {"lost.eml"}}},
        {native("/R/C/"), {{}, {"c.eml"}}},
    });
}

} // namespace quorvex::walktest
