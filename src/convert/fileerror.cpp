#include "fileerror.h"

#include <system_error>

namespace quorvex {

namespace {

std::string describe(FileError::Action action, const std::string &path, const std::string &reason)
{
    const char *verb = "";
    switch (action) {
    case FileError::Action::Read: verb = "Cannot read"; break;
    case FileError::Action::Open: verb = "Cannot open"; break;
    case FileError::Action::Write: verb = "Cannot write"; break;
    }
    return std::string(verb) + " '" + path + "': " + reason;
}

} // namespace

FileError::FileError(Action action, std::string path, std::string reason)
    : std::runtime_error(describe(action, path, reason))
    , m_action(action)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{
}

FileError FileError::fromErrno(Action action, std::string path, int errorNumber)
{
    return FileError(action, std::move(path), std::generic_category().message(errorNumber));
}

} // namespace quorvex
