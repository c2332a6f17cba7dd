#pragma once

#include "commands/windowcontroller.h"
#include "testsupport/scripteddialogs.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace quorvex::test {

// A window without a display: records what the controller shows.
class RecordingView final : public WindowView {
public:
    RecordingView()
    {
        for (const ControlSpec &control : WindowControls()) {
            texts[index(control.id)] = control.caption;
            enabledStates[index(control.id)] = control.enabledAtStart;
        }
    }

    std::array<std::string, kControlCount> texts;
    std::array<bool, kControlCount> enabledStates{};
    std::vector<std::string> shownTexts;       // every label text shown, in order
    std::vector<std::string> progressCaptions; // every caption shown, in order
    std::vector<int> progressValues;           // every value shown, in order
    int progressMinimum = 0, progressMaximum = 100;
    std::vector<ControlId> focused;
    std::vector<bool> busyPointer;
    std::vector<bool> dropsAccepted; // every change of whether drops are taken, in order
    int listShown = 0;
    int processed = 0; // event rounds
    bool hidden = false;
    int closed = 0;
    // Runs inside every event round, with its 1-based number.
    std::function<void(int)> onProcessEvents;

    const std::string &text(ControlId control) const { return texts[index(control)]; }
    bool enabled(ControlId control) const { return enabledStates[index(control)]; }

    void showText(ControlId control, const std::string &text) override
    {
        texts[index(control)] = text;
        shownTexts.push_back(text);
        if (control == ControlId::LblProgessCurrent)
            progressCaptions.push_back(text);
    }
    void showProgress(int minimum, int maximum, int value) override
    {
        progressMinimum = minimum;
        progressMaximum = maximum;
        progressValues.push_back(value);
    }
    void enable(ControlId control, bool enabled) override { enabledStates[index(control)] = enabled; }
    void showList() override { ++listShown; }
    void focusControl(ControlId control) override { focused.push_back(control); }
    void showBusyPointer(bool busy) override { busyPointer.push_back(busy); }
    void acceptDrops(bool accept) override { dropsAccepted.push_back(accept); }
    void processEvents() override
    {
        ++processed;
        if (onProcessEvents)
            onProcessEvents(processed);
    }
    void hideWindow() override { hidden = true; }
    void closeWindow() override { ++closed; }

private:
    static std::size_t index(ControlId control) { return static_cast<std::size_t>(control); }
};

// The controller over a recording view and scripted dialogs; every yield processes
// events.
struct WindowUnderTest {
    ScriptedDialogs dialogs;
    RecordingView view;
    WindowController window{view, dialogs};
    SourceList &list = window.list();

    WindowUnderTest() { window.setYieldInterval(std::chrono::milliseconds(0)); }

    void add(const std::string &path) { window.listCommands().AddFileToList(path); }

    // A label as the window shows it once the held changes are shown.
    std::string shown(ControlId control)
    {
        window.flush();
        return view.text(control);
    }

    std::vector<std::string> rows() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < list.rowCount(); ++i)
            texts.push_back(list.text(i));
        return texts;
    }
};

class WindowTest : public testing::Test, public WindowUnderTest {};

} // namespace quorvex::test
