#include "cli/messagesources.h"

#include "sourcelist/walkerror.h"

namespace quorvex::cli {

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
