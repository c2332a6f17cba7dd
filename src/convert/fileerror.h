#pragma once

#include "platform/filesystem.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace quorvex {

// A failure the user can cause and act on: a file or folder that cannot be
// read, created or written. what() is a complete sentence for a message box,
// naming the path and the operating system's reason.
class FileError final : public std::runtime_error {
public:
    enum class Action { Read, Open, Write };

    // messagePath, when given, names the message that was being converted when an
    // mbox file could not be opened or written; what() then names both. cause, when
    // given, is the system's error behind the failure.
    FileError(Action action, std::string path, std::string reason, std::string messagePath = {},
              std::optional<platform::SystemError> cause = {});

    // Builds the error from an errno value.
    static FileError fromErrno(Action action, std::string path, int errorNumber);

    Action action() const noexcept { return m_action; }
    const std::string &path() const noexcept { return m_path; }
    const std::string &reason() const noexcept { return m_reason; }
    const std::string &messagePath() const noexcept { return m_messagePath; }
    // The system's error behind the failure (its kind, and its own words, which name
    // no path); none when the failure is the program's own finding.
    const std::optional<platform::SystemError> &cause() const noexcept { return m_cause; }

private:
    Action m_action;
    std::string m_path;
    std::string m_reason;
    std::string m_messagePath;
    std::optional<platform::SystemError> m_cause;
};

// A path text that the path helpers cannot work with (an empty source path).
class PathError final : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace quorvex
