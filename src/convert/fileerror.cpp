/*
 * Builds the message text of FileError from its action, path, reason and message path, and makes
 * FileErrors from errno values. With a message path, Open and Write get a sentence that names both
 * the mbox and the message. Otherwise, and always for Read, a verb for the action goes in front of
 * the quoted path and the reason.
 */
#include "convert/fileerror.h"

#include <system_error>

namespace quorvex {

namespace {

std::string describe(FileError::Action action, const std::string &path, const std::string &reason,
                     const std::string &messagePath)
{
    // For example, Open of "a.mbox" for "m.eml" reads "Cannot open 'a.mbox' to add 'm.eml': " and
    // then the reason.
    if (!messagePath.empty() && action == FileError::Action::Open)
        return "Cannot open '" + path + "' to add '" + messagePath + "': " + reason;
    if (!messagePath.empty() && action == FileError::Action::Write)
        return "Cannot add '" + messagePath + "' to '" + path + "': " + reason;
    const char *verb = "";
    switch (action) {
    case FileError::Action::Read: verb = "Cannot read"; break;
    case FileError::Action::Open: verb = "Cannot open"; break;
    case FileError::Action::Write: verb = "Cannot write"; break;
    }
    return std::string(verb) + " '" + path + "': " + reason;
}

} // namespace

FileError::FileError(Action action, std::string path, std::string reason, std::string messagePath,
                     std::optional<platform::SystemError> cause)
    : std::runtime_error(describe(action, path, reason, messagePath))
    , m_action(action)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
    , m_messagePath(std::move(messagePath))
    , m_cause(std::move(cause))
{
}

// The reason is the generic category's text for the number; no message path or cause is attached,
// so cause() is empty.
FileError FileError::fromErrno(Action action, std::string path, int errorNumber)
{
    return FileError(action, std::move(path), std::generic_category().message(errorNumber));
}

} // namespace quorvex
