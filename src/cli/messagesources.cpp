#include "cli/messagesources.h"

#include "convert/pathhelpers.h"
#include "platform/filesystem.h"
#include "platform/folders.h"
#include "sourcelist/walkerror.h"

namespace quorvex::cli {

namespace {

// Where the last level of path starts: after the last separator, and on Windows
// after a '/' too (the system takes it for one) or after a drive letter ("C:a.eml" is
// a.eml in the current folder of drive C). npos when path is a bare name.
std::size_t lastLevelStart(const std::string &path)
{
    if constexpr (kNativePathStyle == PathStyle::Windows) {
        const std::size_t last = path.find_last_of("\\/");
        if (last != std::string::npos)
            return last + 1;
        return path.size() >= 2 && path[1] == ':' ? 2 : std::string::npos;
    }
    const std::size_t last = path.rfind('/');
    return last == std::string::npos ? last : last + 1;
}

} // namespace

std::string ResolvedPath(const std::string &path)
{
    const std::size_t start = lastLevelStart(path);
    const std::string name = start == std::string::npos ? path : path.substr(start);
    // A name inside the root (\\server\share names no file in a folder) is resolved whole.
    if (name.empty() || name == "." || name == ".." || (start != std::string::npos && start < RootLength(path)))
        return platform::ResolvePath(path);
    // The folder with its final separator, so that a root stays a root (/ or C:\).
    const std::string folder = start == std::string::npos ? "." : path.substr(0, start);
    return EnsureTrailingSeparator(platform::ResolvePath(folder)) + name;
}

std::vector<Source> LookAtSources(const std::vector<std::string> &given, std::vector<std::string> &failures)
{
    std::vector<Source> sources;
    for (const std::string &source : given) {
        std::string path;
        platform::PathLook look;
        try {
            path = ResolvedPath(source);
        } catch (const platform::SystemError &error) {
            failures.push_back("Cannot find '" + source + "': " + error.what());
            continue;
        }
        try {
            look = platform::LookAtPath(path);
        } catch (const platform::SystemError &error) {
            failures.push_back("Cannot look at '" + path + "': " + error.what());
            continue;
        }
        if (look.kind == platform::PathLook::Kind::Missing) {
            failures.push_back("Cannot find '" + path + "': No such file or directory");
            continue;
        }
        sources.push_back({source, std::move(path), look.kind == platform::PathLook::Kind::Folder});
    }
    return sources;
}


MessageSources::MessageSources(std::vector<Source> sources, std::function<void(const Source &)> noMessages)
    : m_sources(std::move(sources))
    , m_noMessages(std::move(noMessages))
{
    for (const Source &source : m_sources)
        ++(source.folder ? m_foldersAhead : m_filesAhead);
}

std::optional<std::string> MessageSources::next(const std::function<bool()> &goOn)
{
    m_stopped = false;
    for (;;) {
        if (m_walk) {
            std::optional<std::string> path;
            try {
                path = m_walk->next(goOn);
            } catch (const WalkError &) {
                m_walkFailed = true;
                throw;
            }
            if (path) {
                ++m_returned;
                return path;
            }
            if (m_walk->stopped()) {
                m_stopped = true;
                return std::nullopt;
            }
            if (m_walk->returned() == 0 && !m_walkFailed && m_noMessages)
                m_noMessages(*m_walking);
            m_walk.reset();
            m_walking = nullptr;
        }
        if (m_next == m_sources.size())
            return std::nullopt;
        const Source &source = m_sources[m_next++];
        if (!source.folder) {
            --m_filesAhead;
            ++m_returned;
            return source.path;
        }
        --m_foldersAhead;
        m_walk = std::make_unique<EmlWalk>(source.path);
        m_walking = &source;
        m_walkFailed = false;
    }
}

std::size_t MessageSources::found() const noexcept
{
    const std::size_t inWalk = m_walk ? m_walk->known() - m_walk->returned() : 0;
    return m_returned + inWalk + m_filesAhead;
}

bool MessageSources::totalKnown() const noexcept
{
    return m_foldersAhead == 0 && (!m_walk || m_walk->allFound());
}

} // namespace quorvex::cli
