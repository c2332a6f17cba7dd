#pragma once

#include "commands/windowdialogs.h"

#include <QPointer>
#include <QWidget>

namespace quorvex {

// Qt's own dialogs, owned by the main window. The file dialogs are Qt's widget
// dialogs, kept from saving their history: the program saves nothing between runs.
class QtDialogs final : public WindowDialogs {
public:
    // Narrower message boxes cut their title short under a window manager.
    static constexpr int kMessageBoxMinimumWidth = 320;

    QtDialogs();

    // The window the dialogs are shown over; none: no owner.
    void setOwner(QWidget *owner) { m_owner = owner; }

    OpenFileResult chooseOpenFiles(const OpenFileRequest &request) override;
    std::string chooseFolder(const std::string &title) override;
    MessageAnswer message(const std::string &text, int style, const std::string &title) override;
    SkipAnswer askToSkip(const SkipQuestion &question) override;
    void openHelpManual() override;
    void dismissOpenDialogs() override;

private:
    QPointer<QWidget> m_owner;
};

} // namespace quorvex
