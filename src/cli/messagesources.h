#pragma once

#include "sourcelist/emlwalk.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::cli {

// A SOURCE of the command line, looked at before the run starts.
struct Source {
    std::string given; // as the user wrote it
    std::string path;  // as the file system resolves it
    bool folder = false;
};

// An absolute path as the file system resolves it, so that "a/link/../b.eml" names
// the file the system opens and mirrored folders come out the same however the user
// spelled the path (a relative one is taken from the current folder). The last level
// is kept as given: a message file that is a link stays in its own folder's mbox, as
// it does when its folder is walked. Throws platform::SystemError.
std::string ResolvedPath(const std::string &path);

// Looks at every SOURCE before anything is converted (or checked), so that a
// mistyped one is reported first. failures gets one line for each SOURCE that does
// not exist or cannot be looked at, naming it as resolved (as the given one when even
// that failed), as every other failure names its file.
std::vector<Source> LookAtSources(const std::vector<std::string> &given, std::vector<std::string> &failures);

// The messages of a run, in order, found as they are asked for: a file SOURCE is one
// message; a folder SOURCE is walked (EmlWalk) only when its turn comes, so that
// nothing holds the list of every message. Knows how many messages it has found so
// far, and when that is all of them.
class MessageSources final {
public:
    // noMessages is told of a folder SOURCE whose walk found no message and met no
    // folder it could not list.
    MessageSources(std::vector<Source> sources, std::function<void(const Source &)> noMessages);

    // The next message file, or nothing once there is none left, or when goOn said
    // no before a folder was listed (stopped()). Throws WalkError for a folder that
    // cannot be listed; the next call goes on past it.
    std::optional<std::string> next(const std::function<bool()> &goOn);

    bool stopped() const noexcept { return m_stopped; }

    // The messages returned so far and those known to follow; all there are once
    // totalKnown().
    std::size_t found() const noexcept;
    bool totalKnown() const noexcept;

    // While stopped: the folder SOURCE that was being walked, and how many SOURCEs
    // follow it.
    const Source *walking() const noexcept { return m_walk ? m_walking : nullptr; }
    std::size_t sourcesAfter() const noexcept { return m_sources.size() - m_next; }

private:
    std::vector<Source> m_sources;
    std::function<void(const Source &)> m_noMessages;
    std::size_t m_next = 0;         // the next SOURCE to start
    std::size_t m_filesAhead = 0;   // file SOURCEs from m_next on
    std::size_t m_foldersAhead = 0; // folder SOURCEs from m_next on
    std::size_t m_returned = 0;
    std::unique_ptr<EmlWalk> m_walk;
    const Source *m_walking = nullptr;
    bool m_walkFailed = false;
    bool m_stopped = false;
};

} // namespace quorvex::cli
