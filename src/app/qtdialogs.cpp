#include "app/qtdialogs.h"

#include "app/shellopen.h"
#include "commands/openfileresult.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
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

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Paths are bytes: decoded and encoded as the file system's names are.
QString fromPathBytes(const std::string &text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

std::string pathBytes(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// "Outlook Express Email Messages (*.eml)|*.eml" as Qt writes a filter:
// "Outlook Express Email Messages (*.eml)".
QString qtFilter(const std::string &filter)
{
    const auto bar = filter.find('|');
    if (bar == std::string::npos)
        return fromUtf8(filter);
    const QString description = fromUtf8(filter.substr(0, bar));
    const QString pattern = fromUtf8(filter.substr(bar + 1));
    return description.contains(QLatin1Char('(')) ? description
                                                  : description + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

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
        grid->addItem(new QSpacerItem(QtDialogs::kMessageBoxMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

} // namespace

QtDialogs::QtDialogs()
{
    keepDialogsFromSavingSettings();
}

OpenFileResult QtDialogs::chooseOpenFiles(const OpenFileRequest &request)
{
    QFileDialog dialog(m_owner);
    dialog.setOptions(kFileDialogOptions);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(qtFilter(request.filter));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    std::vector<std::string> chosen;
    for (const QString &file : dialog.selectedFiles())
        chosen.push_back(pathBytes(file));
    return BuildOpenFileResult(chosen, request.maxFileSize);
}

std::string QtDialogs::chooseFolder(const std::string &title)
{
    // Only folders of the file system can be chosen; a cancel gives "".
    QFileDialog dialog(m_owner, fromUtf8(title));
    dialog.setOptions(kFileDialogOptions | QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return pathBytes(dialog.selectedFiles().constFirst());
}

MessageAnswer QtDialogs::message(const std::string &text, int style, const std::string &title)
{
    QMessageBox box(m_owner);
    prepareBox(box, fromPathBytes(text), fromUtf8(title));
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

SkipAnswer QtDialogs::askToSkip(const SkipQuestion &question)
{
    QMessageBox box(m_owner);
    prepareBox(box, fromPathBytes(question.text), fromUtf8(question.title));
    box.setIcon(QMessageBox::Warning);
    QPushButton *skip = box.addButton(QString::fromUtf8(SkipQuestion::kSkipCaption), QMessageBox::AcceptRole);
    QPushButton *skipAll = box.addButton(QString::fromUtf8(SkipQuestion::kSkipAllCaption), QMessageBox::AcceptRole);
    QPushButton *stop = box.addButton(QString::fromUtf8(SkipQuestion::kStopCaption), QMessageBox::RejectRole);
    const QPushButton *buttons[] = {skip, skipAll, stop};
    box.setDefaultButton(const_cast<QPushButton *>(buttons[static_cast<int>(SkipQuestion::kDefaultAnswer)]));
    box.setEscapeButton(stop);
    execWide(box);
    if (box.clickedButton() == skip)
        return SkipAnswer::Skip;
    if (box.clickedButton() == skipAll)
        return SkipAnswer::SkipAll;
    return SkipAnswer::Stop;
}

void QtDialogs::openHelpManual()
{
    ShellOpen(helpManualAddress());
}

void QtDialogs::dismissOpenDialogs()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && !dialog->close())
            dialog->reject();
    }
}

} // namespace quorvex
