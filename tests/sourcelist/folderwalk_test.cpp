#include "scriptedlisting.h"
#include "sourcelist/folderwalk.h"
#include "sourcelist/walkerror.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvex {
namespace {

using namespace walktest;

// A line for each call of next() until it returns nothing: the folder listed, its
// position, the subfolders found there and its files; or the folder it failed on.
std::vector<std::string> trace(FolderWalk &walk)
{
    std::vector<std::string> lines;
    // Bounded: a walk that does not end shows as lines beyond those expected.
    for (int call = 0; call < 10; ++call) {
        try {
            const std::optional<FolderWalk::Folder> folder = walk.next();
            if (!folder)
                break;
            std::string line = folder->path + " " + std::to_string(folder->position) + " found:";
            for (const std::string &path : folder->found)
                line += " " + path;
            line += " files:";
            for (const std::string &name : folder->files)
                line += " " + name;
            lines.push_back(line);
        } catch (const WalkError &error) {
            lines.push_back("failed " + error.folder());
        }
    }
    return lines;
}

// The same tree under both policies: /R/B/ cannot be listed, /R/A/loop leads back to
// /R/. Stopping keeps what came before and ends there; going past leaves out /R/B/
// with what lies below it, and the folders after it keep the positions they were
// found at.
TEST(FolderWalk, folderThatCannotBeListed_stopsOrIsPassedAsTheWalkWasTold)
{
    struct Case {
        const char *name;
        FolderWalk::OnFailure onFailure;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> beforeTheFailure{
        "/R/ 1 found: /R/A/ /R/B/ /R/C/ files: r.eml",
        "/R/A/ 2 found: files: a1.eml a2.eml skip.txt",
        "failed /R/B/",
    };
    const auto then = [&](std::vector<std::string> rest) {
        std::vector<std::string> lines = beforeTheFailure;
        lines.insert(lines.end(), rest.begin(), rest.end());
        return lines;
    };
    const Case cases[] = {
        {"stop", FolderWalk::OnFailure::Stop, then({})},
        {"go past", FolderWalk::OnFailure::GoPast, then({"/R/C/ 4 found: files: c.eml"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto listing = scripted();
        FolderWalk walk(native("/R"), *listing, c.onFailure);
        std::vector<std::string> expected;
        for (const std::string &line : c.expected)
            expected.push_back(native(line));

        EXPECT_EQ(trace(walk), expected);
        EXPECT_TRUE(walk.allListed());
        EXPECT_FALSE(walk.next().has_value());
    }
}

// A subfolder that could not be examined when its parent was listed (on Windows, one
// the user may not open) is found there like any other, and reported, with its own
// path and the system's reason, when its turn comes; never listed, and never the
// failure of its parent.
TEST(FolderWalk, subfolderThatCouldNotBeExamined_isReportedWhenItsTurnComes)
{
    for (const FolderWalk::OnFailure onFailure : {FolderWalk::OnFailure::Stop, FolderWalk::OnFailure::GoPast}) {
        const bool goPast = onFailure == FolderWalk::OnFailure::GoPast;
        SCOPED_TRACE(goPast ? "go past" : "stop");
        ScriptedListing listing({
            {native("/R/"), {{"A", "B"}, {"r.eml"}}},
            {native("/R/A/"), {{"Deep"}, {"a.eml"}, false, true}},
            {native("/R/A/Deep/"), {{}, {"lost.eml"}}},
            {native("/R/B/"), {{}, {"b.eml"}}},
        });
        FolderWalk walk(native("/R"), listing, onFailure);
        const std::optional<FolderWalk::Folder> root = walk.next();
        ASSERT_TRUE(root.has_value());
        EXPECT_EQ(root->found, (std::vector<std::string>{native("/R/A/"), native("/R/B/")}));
        try {
            walk.next();
            ADD_FAILURE() << "no failure for /R/A/";
        } catch (const WalkError &error) {
            EXPECT_EQ(error.folder(), native("/R/A/"));
            EXPECT_EQ(error.reason(), "Permission denied");
        }
        std::vector<std::string> expectedRest;
        if (goPast)
            expectedRest.push_back(native("/R/B/ 3 found: files: b.eml"));
        EXPECT_EQ(trace(walk), expectedRest);
        EXPECT_EQ(listing.listed, goPast ? 2 : 1);
        EXPECT_TRUE(walk.allListed());
    }
}

} // namespace
} // namespace quorvex
