#include "app/dialogprovider.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>

namespace quorvex {

namespace {

// Qt's file dialog writes its history (last folder, sidebar, view state) to the
// user's settings when it closes. Pointing the user-scope settings at a folder that
// cannot exist makes those writes fail quietly, so no settings file is ever made;
// the program itself uses no settings.
void keepDialogsFromSavingSettings()
{
    static const bool done = [] {
        const QString nowhere = QStringLiteral("/dev/null/quorvex-keeps-no-settings");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
        return true;
    }();
    (void)done;
}

constexpr QFileDialog::Options kFileDialogOptions = QFileDialog::DontUseNativeDialog;

// Message text arrives with CR LF line breaks.
void prepareBox(QMessageBox &box, const QString &text, const QString &title)
{
    box.setWindowTitle(title);
    box.setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

// Shows the box once it has its icon and buttons (setting those lays the box out
// again). A message box sizes itself to its text; a spacer across its grid keeps it
// wide enough for its title and the window manager's buttons.
void execWide(QMessageBox &box)
{
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        grid->addItem(new QSpacerItem(QtDialogProvider::kMessageBoxMinimumWidth, 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

} // namespace

QtDialogProvider::QtDialogProvider()
{
    keepDialogsFromSavingSettings();
}

QStringList QtDialogProvider::chooseOpenFiles(QWidget *parent, const QString &filter)
{
    QFileDialog dialog(parent);
    dialog.setOptions(kFileDialogOptions);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtDialogProvider::chooseFolder(QWidget *parent, const QString &title)
{
    // Only folders of the file system can be chosen; a cancel gives "".
    QFileDialog dialog(parent, title);
    dialog.setOptions(kFileDialogOptions | QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

MessageAnswer QtDialogProvider::message(QWidget *parent, const QString &text, int style, const QString &title)
{
    QMessageBox box(parent);
    prepareBox(box, text, title);
    switch (MessageStyle::iconOf(style)) {
    case MessageStyle::kQuestion: box.setIcon(QMessageBox::Question); break;
    case MessageStyle::kExclamation: box.setIcon(QMessageBox::Warning); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if (MessageStyle::buttonsOf(style) == MessageStyle::kYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        execWide(box);
        return box.clickedButton() == box.button(QMessageBox::Yes) ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    execWide(box);
    return MessageAnswer::Ok;
}

SkipAnswer QtDialogProvider::askToSkip(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(parent);
    prepareBox(box, text, title);
    box.setIcon(QMessageBox::Warning);
    QPushButton *skip = box.addButton(QStringLiteral("&Skip"), QMessageBox::AcceptRole);
    QPushButton *skipAll = box.addButton(QStringLiteral("Skip &All"), QMessageBox::AcceptRole);
    QPushButton *stop = box.addButton(QStringLiteral("S&top"), QMessageBox::RejectRole);
    box.setDefaultButton(skip);
    box.setEscapeButton(stop);
    execWide(box);
    if (box.clickedButton() == skip)
        return SkipAnswer::Skip;
    if (box.clickedButton() == skipAll)
        return SkipAnswer::SkipAll;
    return SkipAnswer::Stop;
}

} // namespace quorvex
