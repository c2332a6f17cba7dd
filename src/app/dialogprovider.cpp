#include "dialogprovider.h"

#include <QFileDialog>
#include <QMessageBox>

namespace quorvex {

QStringList QtDialogProvider::chooseOpenFiles(QWidget *parent, const QString &filter)
{
    QFileDialog dialog(parent);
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
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

MessageAnswer QtDialogProvider::message(QWidget *parent, const QString &text, int style, const QString &title)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    // Message text arrives with CR LF line breaks.
    box.setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    switch (style & 0x70) {
    case MessageStyle::kQuestion: box.setIcon(QMessageBox::Question); break;
    case MessageStyle::kExclamation: box.setIcon(QMessageBox::Warning); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if ((style & 7) == MessageStyle::kYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

} // namespace quorvex
