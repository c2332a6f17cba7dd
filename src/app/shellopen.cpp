/*
 * Opens targets with the desktop's default program through a replaceable opener held in one
 * function-local static, and finds the help manual's address by checking two folder layouts in
 * order, the installed layout first.
 */
#include "app/shellopen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace quorvex {

namespace {

// An empty opener here means ShellOpen falls back to QDesktopServices.
UrlOpener &opener()
{
    static UrlOpener current;
    return current;
}

} // namespace

void setUrlOpener(UrlOpener replacement)
{
    opener() = std::move(replacement);
}

void ShellOpen(const std::string &target)
{
    if (target.empty())
        return;
    // A relative path is taken from the current folder, and AssumeLocalFile makes ambiguous input
    // such as a bare name a file URL rather than a web host.
    const QUrl url = QUrl::fromUserInput(QString::fromStdString(target), QDir::currentPath(), QUrl::AssumeLocalFile);
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}

std::string helpManualAddress(const QString &programFolder)
{
    const QString installed = programFolder + QStringLiteral("/../share/quorvex/help/index.html");
    const QString beside = programFolder + QStringLiteral("/help/index.html");
    for (const QString &candidate : {installed, beside}) {
        const QFileInfo file(candidate);
        // The canonical path drops the '..' of the installed candidate, so the address has no
        // '/../' in it.
        if (file.isFile())
            return QUrl::fromLocalFile(file.canonicalFilePath()).toString().toStdString();
    }
    return {};
}

std::string helpManualAddress()
{
    return helpManualAddress(QCoreApplication::applicationDirPath());
}

} // namespace quorvex
