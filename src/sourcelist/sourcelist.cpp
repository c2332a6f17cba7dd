/*
 * Keeps the rows in a vector whose placeholder empty row 0 is overwritten by the first add; later
 * adds append. The observer hears only of that overwrite and of clear.
 */
#include "sourcelist/sourcelist.h"

#include <limits>
#include <stdexcept>

namespace quorvex {

SourceList::SourceList()
    : m_rows(1)
{
}

void SourceList::add(std::string path)
{
    if (isEmpty()) {
        m_rows.front() = std::move(path);
        m_currentRow = 0;
        if (m_observer)
            m_observer->rowChanged(0);
        return;
    }
    if (m_rows.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("The list cannot hold more files");
    m_rows.push_back(std::move(path));
    m_currentRow = rowCount() - 1;
}

void SourceList::clear()
{
    m_rows.assign(1, std::string());
    m_currentRow = 0;
    if (m_observer)
        m_observer->listReset();
}

} // namespace quorvex
