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

// The address of the help manual: the installed copy, else the one in the source
// tree; "" when neither is there.
std::string helpManualAddress();

} // namespace quorvex
