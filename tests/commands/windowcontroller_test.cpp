// The window's behaviour, once for both skins: the held labels and the throttled
// yield, the flush before every dialog, the command edge, Exit, Help, the Enter rule,
// the focus, closing and the session's end.

#include "testsupport/tempdir.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvex {
namespace {

using enum ControlId;
using namespace std::chrono_literals;

class WindowControllerTest : public test::WindowTest {
protected:
    test::TempDir dir;

    // A folder of n messages, chosen by the next folder picker.
    std::string folderOf(int n)
    {
        for (int i = 0; i < n; ++i)
            test::writeFile(dir / ("Mail/" + std::to_string(i) + ".eml"), "From: a@b\r\n\r\nx\r\n");
        dialogs.folderAnswers.push_back(dir / "Mail");
        return dir / "Mail";
    }
};

TEST_F(WindowControllerTest, labelsAreHeld_untilEventsRunOrADialogOpens)
{
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    window.setClock([&] { return now; });
    window.setYieldInterval(WindowController::kYieldInterval);
    folderOf(5);
    std::string labelAtBox;
    dialogs.onMessage = [&](const test::ScriptedDialogs::Shown &) { labelAtBox = view.text(lblCount1); };
    window.press(CmdAddFolder);
    // The clock stood still: only the first of the ten yields let events run, and the
    // count was shown before the box that tells it.
    EXPECT_EQ(view.processed, 1);
    EXPECT_EQ(labelAtBox, "5 files");

    // Events run again once the interval has passed since they last did.
    window.listCommands().ClearFileList();
    folderOf(5);
    window.setClock([&] { return now += WindowController::kYieldInterval; });
    const int before = view.processed;
    window.press(CmdAddFolder);
    EXPECT_EQ(view.processed - before, 10) << "a yield before each listed file and each added one";
}

TEST_F(WindowControllerTest, everyYieldShowsTheHeldChanges_whenItLetsEventsRun)
{
    folderOf(3);
    std::vector<std::string> labels;
    view.onProcessEvents = [&](int) { labels.push_back(view.text(lblCount1)); };
    window.press(CmdAddFolder);
    // Two yields a file (one before the test of its name, one before it is added):
    // each shows the count of the rows added before it.
    EXPECT_EQ(labels, (std::vector<std::string>{"0 files", "0 files", "1 files", "1 files", "2 files", "2 files"}));
    EXPECT_EQ(view.text(lblCount1), "3 files");
    EXPECT_GE(view.listShown, 6);
}

TEST_F(WindowControllerTest, anErrorACommandDidNotHandle_isShown_andTheWindowGoesOn)
{
    int boxes = 0;
    dialogs.onMessage = [&](const test::ScriptedDialogs::Shown &) {
        if (++boxes == 1)
            throw std::runtime_error("Cannot show the box: no display");
    };
    window.press(cmdEnd);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].text, "Cannot show the box: no display");
    EXPECT_EQ(dialogs.shown[1].style, MessageStyle::kExclamation);
    EXPECT_FALSE(view.hidden);
    EXPECT_EQ(view.focused.back(), cmdEnd);
}

TEST_F(WindowControllerTest, exit_noKeepsEverything_yesClosesWithoutAskingAgain)
{
    add("/Mail/a.eml");
    dialogs.messageAnswers = {MessageAnswer::No};
    window.press(cmdEnd);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Are you sure you want to exit now?");
    EXPECT_EQ(dialogs.shown[0].style, 36);
    EXPECT_EQ(dialogs.shown[0].title, "Quorvex");
    EXPECT_FALSE(view.hidden);
    EXPECT_EQ(view.closed, 0);
    EXPECT_EQ(rows(), std::vector<std::string>{"/Mail/a.eml"});
    EXPECT_EQ(view.text(lblCount1), "1 files");
    EXPECT_FALSE(window.state().stopRequested());

    dialogs.messageAnswers = {MessageAnswer::Yes};
    window.press(cmdEnd);
    EXPECT_TRUE(view.hidden);
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(window.state().stopRequested());
    EXPECT_EQ(dialogs.shown.size(), 2u);

    // Closed: nothing runs any more.
    window.press(cmdEnd);
    window.Form_Unload();
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(view.closed, 1);
}

TEST_F(WindowControllerTest, closeBox_closesAtOnceWithoutAsking)
{
    window.Form_Unload();
    EXPECT_TRUE(view.hidden);
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

struct DuringScanCase {
    const char *name;
    MessageAnswer answer;
};

class ExitDuringTheScan : public WindowControllerTest, public testing::WithParamInterface<DuringScanCase> {};

// Exit pressed while the folder scan yields: No lets the scan go on, with the list
// commands disabled meanwhile; Yes hides the window at once, stops the scan, and
// closes the window once the scan has unwound.
TEST_P(ExitDuringTheScan, noGoesOn_yesStopsAndClosesOnceUnwound)
{
    folderOf(3);
    dialogs.messageAnswers = {GetParam().answer};
    struct Seen {
        bool addFolderEnabled, hidden;
        int closed;
        bool busyPointer;
    };
    std::vector<Seen> seen;
    view.onProcessEvents = [&](int round) {
        if (round == 1)
            window.press(cmdEnd);
    };
    dialogs.onMessage = [&](const test::ScriptedDialogs::Shown &) {
        seen.push_back({view.enabled(CmdAddFolder), view.hidden, view.closed, view.busyPointer.back()});
    };
    window.press(CmdAddFolder);
    if (GetParam().answer == MessageAnswer::No) {
        EXPECT_EQ(dialogs.texts(),
                  (std::vector<std::string>{"Are you sure you want to exit now?", "3 Files Added to List."}));
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_FALSE(seen[0].addFolderEnabled) << "the list commands wait while the scan yields";
        EXPECT_TRUE(seen[0].busyPointer);
        EXPECT_TRUE(seen[1].addFolderEnabled);
        EXPECT_FALSE(seen[1].busyPointer);
        EXPECT_EQ(list.rowCount(), 3);
        EXPECT_EQ(view.focused.back(), CmdAddFolder) << "the focus comes back to the pressed button";
        EXPECT_FALSE(view.hidden);
    } else {
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Are you sure you want to exit now?"})
            << "nothing is shown after the user has left";
        EXPECT_TRUE(view.hidden);
        EXPECT_EQ(view.closed, 1);
        EXPECT_TRUE(list.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ExitDuringTheScan,
                         testing::Values(DuringScanCase{"no", MessageAnswer::No},
                                         DuringScanCase{"yes", MessageAnswer::Yes}),
                         [](const testing::TestParamInfo<DuringScanCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(WindowControllerTest, closingInsideACommand_hidesAtOnce_andClosesWhenItHasUnwound)
{
    folderOf(3);
    bool hiddenAtClose = false;
    int closedAtClose = -1;
    view.onProcessEvents = [&](int round) {
        if (round != 2)
            return;
        window.Form_Unload();
        hiddenAtClose = view.hidden;
        closedAtClose = view.closed;
    };
    window.press(CmdAddFolder);
    EXPECT_TRUE(hiddenAtClose);
    EXPECT_EQ(closedAtClose, 0) << "not while the command is under way";
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WindowControllerTest, sessionEnd_dismissesTheOpenBox_andClosesOnceTheCommandEnds)
{
    dialogs.onMessage = [&](const test::ScriptedDialogs::Shown &) { window.endSession(); };
    window.press(cmdEnd); // "Are you sure you want to exit now?", open when the session ends
    EXPECT_EQ(dialogs.dismissals, 1);
    EXPECT_TRUE(view.hidden);
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(window.state().stopRequested());
    EXPECT_EQ(dialogs.shown.size(), 1u);

    // Idle, it closes at once.
    test::WindowUnderTest idle;
    idle.window.endSession();
    EXPECT_EQ(idle.dialogs.dismissals, 1);
    EXPECT_EQ(idle.view.closed, 1);
}

TEST_F(WindowControllerTest, help_opensTheManual_andShowsNothing)
{
    window.press(CmdHelp);
    EXPECT_EQ(dialogs.helpOpened, 1);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(view.hidden);
}

// Enter presses the focused button, as Space does; a held key presses it once; with
// the focus elsewhere Enter does nothing, and Escape is no command's key.
TEST_F(WindowControllerTest, enter_pressesTheFocusedButtonOnly)
{
    struct Case {
        const char *name;
        std::optional<ControlId> focused;
        bool autoRepeat;
        bool buttonsKey;
        std::size_t fileDialogs;
    } cases[] = {
        {"focused button", cmdAdd, false, true, 1},          {"held key", cmdAdd, true, true, 0},
        {"disabled button", CmdConvert2PDF, false, true, 0}, {"grid", grdFiles1, false, false, 0},
        {"no control", std::nullopt, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.openFileRequests.clear();
        EXPECT_EQ(window.enterPressed(c.focused, c.autoRepeat), c.buttonsKey);
        EXPECT_EQ(dialogs.openFileRequests.size(), c.fileDialogs);
    }
    EXPECT_TRUE(dialogs.folderTitles.empty()) << "the disabled convert button ran";
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WindowControllerTest, aPickedRow_isTheListsCurrentRow)
{
    for (const char *path : {"/a.eml", "/b.eml", "/c.eml"})
        add(path);
    window.rowPicked(1);
    EXPECT_EQ(list.currentRow(), 1);
    window.rowPicked(7);
    EXPECT_EQ(list.currentRow(), 1) << "no such row";
}

TEST(WindowControls, pixelsFollowTheTwipsRule)
{
    struct Case {
        int twips, pixels;
    } cases[] = {{0, 0}, {7, 0}, {8, 1}, {15, 1}, {240, 16}, {255, 17}, {-120, -8}, {-7, 0}, {-8, -1}, {10000, 667}};
    for (const Case &c : cases)
        EXPECT_EQ(TwipsToPixels(c.twips), c.pixels) << c.twips;
    EXPECT_EQ(ToPixels(kClientArea), (PixelRect{0, 0, 543, 401}));
}

// The window's controls at 96 dots per inch, as both skins draw them.
TEST(WindowControls, tableGivesTheDesignsPixels)
{
    struct Row {
        ControlId id;
        PixelRect pixels;
    } expected[] = {
        {lblTitle, {16, 8, 513, 25}},       {lblCopyright, {16, 32, 409, 17}},
        {cmdAdd, {16, 64, 121, 25}},        {CmdAddFolder, {160, 64, 185, 25}},
        {cmdClear1, {416, 64, 113, 25}},    {lblCount1, {18, 104, 513, 17}},
        {grdFiles1, {16, 120, 513, 105}},   {Label4, {16, 232, 169, 17}},
        {Image1, {16, 253, 22, 22}},        {LblProgessCurrent, {48, 256, 417, 17}},
        {ProgressBar1, {16, 280, 513, 17}}, {CmdConvert2PDF, {184, 312, 177, 29}},
        {Picture3, {16, 368, 513, 33}},     {CmdHelp, {0, 0, 113, 25}},
        {cmdEnd, {424, 0, 89, 25}},         {Shape1, {0, 360, 561, 57}},
        {Shape2, {-8, 0, 561, 57}},
    };
    ASSERT_EQ(std::size(expected), WindowControls().size());
    for (const Row &row : expected) {
        SCOPED_TRACE(Control(row.id).name);
        EXPECT_EQ(Control(row.id).id, row.id);
        EXPECT_EQ(ToPixels(Control(row.id).rect), row.pixels);
    }
}

TEST(WindowControls, focusOrderIsNotTheScreenOrder)
{
    EXPECT_EQ(FocusCycle(),
              (std::vector<ControlId>{cmdAdd, cmdClear1, CmdAddFolder, grdFiles1, CmdConvert2PDF, cmdEnd, CmdHelp}));
    std::vector<std::string> all;
    for (const ControlSpec *control : ControlsInTabOrder())
        all.push_back(control->name);
    EXPECT_EQ(all,
              (std::vector<std::string>{"cmdAdd", "cmdClear1", "CmdAddFolder", "grdFiles1", "lblCount1",
                                        "CmdConvert2PDF", "Picture3", "cmdEnd", "lblTitle", "lblCopyright",
                                        "ProgressBar1", "Label4", "LblProgessCurrent", "CmdHelp"}));
}

} // namespace
} // namespace quorvex
