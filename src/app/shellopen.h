#pragma once

#include <QUrl>

#include <functional>
#include <string>

namespace quorvex {

// Opens a document path or web address with the desktop's default program. A failure
// stays silent; an empty target does nothing at all.
void ShellOpen(const std::string &target);

// Replaces the desktop call, for tests; an empty function restores it.
using UrlOpener = std::function<bool(const QUrl &)>;
void setUrlOpener(UrlOpener opener);

// The address of the help manual, found from the program's own folder: the installed
// layout's <folder>/../share/quorvex/help/index.html, else <folder>/help/index.html
// (where the build puts it beside the program); "" when neither is there.
std::string helpManualAddress(const QString &programFolder);
// The same for the running program.
std::string helpManualAddress();

} // namespace quorvex
