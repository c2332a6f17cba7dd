#pragma once

#include "commands/windowport.h"

#include <chrono>
#include <optional>
#include <string>

namespace quorvex::win32 {

class Win32Dialogs;
class frmStep1;

// The window's side of the commands' port, over the controls of frmStep1.
//
// Label, progress and list changes are kept and shown at flush(), which runs
// whenever the window's messages are handled. The yield handles the pending messages
// only when some tens of milliseconds have passed since it last did: handling them
// after every row is what makes a long run crawl, while this keeps the window
// repainting and Exit and Help answering.
class Win32WindowPort final : public WindowPort {
public:
    static constexpr std::chrono::milliseconds kYieldInterval{50};

    Win32WindowPort(frmStep1 &window, Win32Dialogs &dialogs);

    void setCountLabel(const std::string &text) override;
    OpenFileResult showOpenFileDialog(const OpenFileRequest &request) override;
    std::string BrowseForFolder(const std::string &title) override;
    MessageAnswer showMessage(const std::string &text, int style, const std::string &title) override;
    SkipAnswer askToSkip(const std::string &text, const std::string &title) override;
    void setBusyPointer(bool busy) override;
    void setConvertEnabled(bool enabled) override;
    void setListCommandsEnabled(bool enabled) override;
    void setProgressRange(float minimum, float maximum) override;
    void setProgressValue(float value) override;
    void setProgressCaption(const std::string &text) override;
    void yield() override;

    // Shows every change kept since the last flush.
    void flush();

    bool busyPointer() const noexcept { return m_busyPointer; }

private:
    frmStep1 &m_window;
    Win32Dialogs &m_dialogs;
    std::optional<std::string> m_countLabel;
    std::optional<float> m_progressValue;
    std::optional<std::string> m_progressCaption;
    bool m_busyPointer = false;
    void *m_focusWhileDisabled = nullptr;
    std::chrono::steady_clock::time_point m_lastEvents{};
};

} // namespace quorvex::win32
