#pragma once

#include "commands/windowport.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace quorvex {

// The modal dialogs the window shows. The real one uses Qt's dialogs; tests script one.
class DialogProvider {
public:
    virtual ~DialogProvider() = default;

    // The files chosen in a multiple-selection open-file dialog with one filter
    // ("Description (*.ext)"); empty for cancel.
    virtual QStringList chooseOpenFiles(QWidget *parent, const QString &filter) = 0;

    // A file-system folder chosen in a folder picker titled title; "" for cancel.
    virtual QString chooseFolder(QWidget *parent, const QString &title) = 0;

    // A modal message box; style as MessageStyle combines it.
    virtual MessageAnswer message(QWidget *parent, const QString &text, int style, const QString &title) = 0;

    // The report of a message that could not be converted, answered with Skip,
    // Skip All or Stop.
    virtual SkipAnswer askToSkip(QWidget *parent, const QString &text, const QString &title) = 0;
};

// Qt's own dialogs. The file dialogs are Qt's widget dialogs, kept from saving their
// history: the program saves nothing between runs.
class QtDialogProvider final : public DialogProvider {
public:
    // Narrower message boxes cut their title short under a window manager.
    static constexpr int kMessageBoxMinimumWidth = 320;

    QtDialogProvider();

    QStringList chooseOpenFiles(QWidget *parent, const QString &filter) override;
    QString chooseFolder(QWidget *parent, const QString &title) override;
    MessageAnswer message(QWidget *parent, const QString &text, int style, const QString &title) override;
    SkipAnswer askToSkip(QWidget *parent, const QString &text, const QString &title) override;
};

} // namespace quorvex
