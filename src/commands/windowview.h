#pragma once

#include "commands/windowcontrols.h"

#include <string>

namespace quorvex {

// What the window controller asks of a skin's window: too simple to break, so that
// everything that can break is the controller's and is tested once, without a
// display. Every call is made on the user-interface thread.
class WindowView {
public:
    virtual ~WindowView() = default;

    // A label's text (UTF-8).
    virtual void showText(ControlId control, const std::string &text) = 0;

    // The progress bar's range and value.
    virtual void showProgress(int minimum, int maximum, int value) = 0;

    // A button's enabled state.
    virtual void enable(ControlId control, bool enabled) = 0;

    // The list's rows and its current row as the source list now holds them.
    virtual void showList() = 0;

    // The keyboard focus.
    virtual void focusControl(ControlId control) = 0;

    // The busy (hourglass) mouse pointer over the window, or the normal one.
    virtual void showBusyPointer(bool busy) = 0;

    // Whether the window takes files dropped on it now (it does at start): a drag
    // over it shows the no-drop pointer while it does not.
    virtual void acceptDrops(bool accept) = 0;

    // Lets pending window events run: other commands, and the user leaving, may run
    // inside it.
    virtual void processEvents() = 0;

    // Takes the window off the screen at once; it is closed later.
    virtual void hideWindow() = 0;

    // Closes the window for good, as its close box does; the program ends once it is
    // gone. Called once, when no command is under way any more.
    virtual void closeWindow() = 0;
};

} // namespace quorvex
