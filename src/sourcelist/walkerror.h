#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace quorvex {

// A folder met during a walk could not be listed (no permission, gone, I/O error).
// what() is a complete sentence for the user, naming the folder and the operating
// system's reason.
class WalkError final : public std::runtime_error {
public:
    WalkError(std::string folder, std::string reason)
        : std::runtime_error("Cannot list the folder '" + folder + "': " + reason)
        , m_folder(std::move(folder))
        , m_reason(std::move(reason))
    {
    }

    const std::string &folder() const noexcept { return m_folder; }
    const std::string &reason() const noexcept { return m_reason; }

private:
    std::string m_folder;
    std::string m_reason;
};

} // namespace quorvex
