#pragma once

#include <string>
#include <vector>

namespace quorvex {

// Told of every change to a SourceList, so that a view can follow it.
class SourceListObserver {
public:
    virtual ~SourceListObserver() = default;
    // New rows are not announced one by one: a view compares rowCount() with what it
    // has shown.
    virtual void rowChanged(int row) = 0; // a row's text changed
    virtual void listReset() = 0;         // back to the one empty row
};

// The list of source files that the next conversion reads: one full path a row, in
// the order added, as a one-column grid has them. The empty list is one row with
// empty text, so rowCount() is never below 1. Appending is amortised constant time.
class SourceList final {
public:
    SourceList();

    int rowCount() const noexcept { return static_cast<int>(m_rows.size()); }
    // Text of row i, 0 <= i < rowCount().
    const std::string &text(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    bool isEmpty() const noexcept { return m_rows.size() == 1 && m_rows.front().empty(); }

    // The grid's current cell (column 0 is the only column).
    int currentRow() const noexcept { return m_currentRow; }
    void setCurrentRow(int row) noexcept { m_currentRow = row; }

    // Writes the path into row 0 of the empty list, or into a new last row otherwise,
    // and makes that row current. The path is kept exactly as given.
    void add(std::string path);

    // Back to the empty list: one row, empty text, row 0 current.
    void clear();

    void setObserver(SourceListObserver *observer) noexcept { m_observer = observer; }

private:
    std::vector<std::string> m_rows;
    int m_currentRow = 0;
    SourceListObserver *m_observer = nullptr;
};

} // namespace quorvex
