#pragma once

#include "commands/windowport.h"

#include <chrono>
#include <optional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QWidget;

namespace quorvex {

class DialogProvider;
class SourceList;
class SourceListModel;

// What the port drives: the window that owns its dialogs, and the controls that
// show the count, the progress and the list, and that the commands enable.
struct QtPortControls {
    QWidget *window = nullptr;
    QLabel *lblCount1 = nullptr;
    QLabel *LblProgessCurrent = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QTableView *grdFiles1 = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdClear1 = nullptr;
    QPushButton *CmdAddFolder = nullptr;
    QPushButton *CmdConvert2PDF = nullptr;
};

// The window's side of the commands' port, over the controls of frmStep1.
//
// Label, progress and list changes are kept and shown at flush(), which runs
// whenever window events are processed. The yield processes them only when some
// tens of milliseconds have passed since it last did: processing events after every
// row is what makes a long run crawl, while this keeps the window smooth and Exit
// and Help answering.
class QtWindowPort final : public WindowPort {
public:
    static constexpr std::chrono::milliseconds kYieldInterval{50};

    QtWindowPort(const QtPortControls &controls, SourceList &list, DialogProvider &dialogs, SourceListModel &model);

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

    // Shows every change kept since the last flush, the list's current row included.
    void flush();

    // How long a yield waits before it processes events again (kYieldInterval); tests
    // set 0 to have every yield process them.
    void setYieldInterval(std::chrono::milliseconds interval) noexcept { m_yieldInterval = interval; }

private:
    void showCurrentRow();

    QtPortControls m_controls;
    SourceList &m_list;
    DialogProvider &m_dialogs;
    SourceListModel &m_model;
    std::optional<std::string> m_countLabel;
    std::optional<float> m_progressValue;
    std::optional<std::string> m_progressCaption;
    bool m_busyPointer = false;
    std::chrono::milliseconds m_yieldInterval = kYieldInterval;
    std::chrono::steady_clock::time_point m_lastEvents{};
};

} // namespace quorvex
