// Files and folders dropped on the window, once for both skins: what is added and in
// which order, the box that ends a drop, and drops refused (never kept for later)
// while a command is under way or the window is closing.

#include "testsupport/tempdir.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

using enum ControlId;

constexpr const char *kMessage = "From: a@b\r\n\r\nx\r\n";

// A tree of sources to drop: loose files of several kinds, a folder of messages at
// several depths among other files, and a folder whose own name ends in ".eml".
class DropTest : public test::WindowTest {
protected:
    test::TempDir dir;

    void SetUp() override
    {
        for (const char *name :
             {"loose/a.eml", "loose/B.EML", "loose/notes.txt", "loose/x.emlx", "Mail/m.eml", "Mail/readme.txt",
              "Mail/Sub/n.Eml", "Mail/Sub/deeper/o.eml", "Mail/Other/p.eml", "box.eml/in.eml", "box.eml/in.txt"})
            test::writeFile(dir / name, kMessage);
    }

    std::vector<std::string> paths(const std::vector<std::string> &relative) const
    {
        std::vector<std::string> full;
        for (const std::string &path : relative)
            full.push_back(dir / path);
        return full;
    }

    // The rows the folder command lists for folder, in its order.
    std::vector<std::string> folderCommandRows(const std::string &relative) const
    {
        test::WindowUnderTest other;
        other.dialogs.folderAnswers = {dir / relative};
        other.window.press(CmdAddFolder);
        return other.rows();
    }
};

struct DropCase {
    const char *name;
    std::vector<std::string> dropped;
    // The rows added, in order: a relative path, or "<folder>/" for every row the
    // folder command lists for that folder, in its order.
    std::vector<std::string> added;
    friend void PrintTo(const DropCase &c, std::ostream *out) { *out << c.name; }
};

class DroppedSources : public DropTest, public testing::WithParamInterface<DropCase> {};

// The messages are added after the rows the list holds, in the order dropped, and
// the drop ends with the folder command's box, whatever was dropped.
TEST_P(DroppedSources, addTheirMessagesAfterTheList_inTheOrderDropped)
{
    add("/already/listed.eml");
    std::vector<std::string> expected{"/already/listed.eml"};
    for (const std::string &row : GetParam().added) {
        if (row.back() == '/') {
            const std::vector<std::string> folder = folderCommandRows(row.substr(0, row.size() - 1));
            ASSERT_FALSE(folder.empty()) << row;
            expected.insert(expected.end(), folder.begin(), folder.end());
        } else {
            expected.push_back(dir / row);
        }
    }

    EXPECT_TRUE(window.filesDropped(paths(GetParam().dropped)));

    EXPECT_EQ(rows(), expected);
    const std::size_t added = expected.size() - 1;
    EXPECT_EQ(view.text(lblCount1), std::to_string(expected.size()) + " files");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, std::to_string(added) + " Files Added to List.");
    EXPECT_EQ(dialogs.shown[0].style, MessageStyle::kOkOnly);
    EXPECT_EQ(dialogs.shown[0].title, "Quorvex");
    EXPECT_EQ(view.busyPointer, (std::vector<bool>{true, false}));
    EXPECT_TRUE(dialogs.folderTitles.empty()) << "a drop asks for no folder";
    EXPECT_TRUE(view.enabled(cmdAdd));
    EXPECT_TRUE(view.enabled(CmdConvert2PDF));
    EXPECT_EQ(list.currentRow(), list.rowCount() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, DroppedSources,
    testing::Values(DropCase{"emlFilesKept_otherFilesLeftOut",
                             {"loose/a.eml", "loose/notes.txt", "loose/B.EML", "loose/x.emlx"},
                             {"loose/a.eml", "loose/B.EML"}},
                    DropCase{"folderSearchedAsTheFolderCommandSearchesIt", {"Mail"}, {"Mail/"}},
                    DropCase{"filesAndFoldersMixed_inTheOrderDropped",
                             {"loose/B.EML", "Mail/Sub", "loose/notes.txt", "loose/a.eml", "Mail/Other"},
                             {"loose/B.EML", "Mail/Sub/", "loose/a.eml", "Mail/Other/"}},
                    DropCase{"aFolderNamedLikeAMessage_isSearched", {"box.eml"}, {"box.eml/in.eml"}},
                    DropCase{"goneAndOtherFilesOnly_addNothing", {"loose/gone.eml", "loose/notes.txt", "gone"}, {}},
                    DropCase{"nothingDropped", {}, {}}),
    [](const testing::TestParamInfo<DropCase> &info) { return std::string(info.param.name); });

// While a command is under way (its yields, a box it shows) a drop is refused: the
// skins show the no-drop pointer, and a drop that arrives anyway is forgotten, so
// nothing is added when the command ends either.
TEST_F(DropTest, refusedWhileACommandRuns_andNothingIsKeptForLater)
{
    dialogs.folderAnswers = {dir / "Mail"};
    std::vector<bool> acceptedInYields, takenInYields;
    view.onProcessEvents = [&](int) {
        acceptedInYields.push_back(window.canAcceptDrop());
        takenInYields.push_back(window.filesDropped(paths({"loose/a.eml"})));
    };
    bool acceptedAtBox = true, takenAtBox = true;
    dialogs.onMessage = [&](const test::ScriptedDialogs::Shown &) {
        acceptedAtBox = window.canAcceptDrop();
        takenAtBox = window.filesDropped(paths({"loose/B.EML"}));
    };
    EXPECT_TRUE(window.canAcceptDrop());
    window.press(CmdAddFolder);

    ASSERT_FALSE(acceptedInYields.empty());
    EXPECT_EQ(acceptedInYields, std::vector<bool>(acceptedInYields.size(), false));
    EXPECT_EQ(takenInYields, std::vector<bool>(takenInYields.size(), false));
    EXPECT_FALSE(acceptedAtBox) << "the count box is the folder command's";
    EXPECT_FALSE(takenAtBox);
    EXPECT_EQ(rows(), folderCommandRows("Mail")) << "a refused drop added rows";
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"4 Files Added to List."});
    EXPECT_EQ(view.dropsAccepted, (std::vector<bool>{false, true})) << "the window told when drops stop and resume";
    EXPECT_TRUE(window.canAcceptDrop());

    // A drop is a command too: another drop inside its yields is refused.
    dialogs.onMessage = nullptr;
    view.onProcessEvents = [&](int) { EXPECT_FALSE(window.filesDropped(paths({"loose/B.EML"}))); };
    EXPECT_TRUE(window.filesDropped(paths({"loose/a.eml"})));
    EXPECT_EQ(list.rowCount(), 5);
    EXPECT_EQ(list.text(4), dir / "loose/a.eml");
}

TEST_F(DropTest, refusedOnceTheWindowIsClosing)
{
    window.Form_Unload();
    EXPECT_FALSE(window.canAcceptDrop());
    EXPECT_FALSE(window.filesDropped(paths({"loose/a.eml"})));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(view.dropsAccepted, std::vector<bool>{false});
}

TEST_F(DropTest, userLeavingDuringADrop_stopsIt_andClosesOnceUnwound)
{
    view.onProcessEvents = [&](int round) {
        if (round == 3)
            window.Form_Unload();
    };
    EXPECT_TRUE(window.filesDropped(paths({"Mail"})));
    EXPECT_EQ(rows(), std::vector<std::string>{dir / "Mail/m.eml"}) << "stopped at the yield after the first row";
    EXPECT_TRUE(dialogs.shown.empty()) << "nothing is shown after the user has left";
    EXPECT_EQ(view.closed, 1);
}

} // namespace
} // namespace quorvex
