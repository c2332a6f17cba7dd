#pragma once

#include "commands/commandstate.h"

#include <string>

namespace quorvex {

// The commands that fill and empty the source list, and the two list operations
// they share. They reach the window only through the CommandState's port.
class ListCommands final {
public:
    static constexpr const char *kOpenFileFilter = "Outlook Express Email Messages (*.eml)|*.eml";
    static constexpr std::uint32_t kOpenFileFlags = 0x80000 | 0x200; // explorer style, multiple selection
    static constexpr std::size_t kResultSizeLimit = 1000;
    static constexpr const char *kClearQuestion = "Do you want to clear all the files in the list\r\n Proceed?";
    static constexpr const char *kSourceFolderTitle = "Choose Source Folder...";

    explicit ListCommands(CommandState &state) noexcept
        : m_state(state)
    {
    }

    // Writes the path into the list (row 0 of the empty list, else a new last row)
    // and shows the count, "<rows> files".
    void AddFileToList(std::string path);

    // Empties the list to one empty row and shows "0 files".
    void ClearFileList();

    // "Clear File(s)...": asks first, unless the list is already empty.
    void cmdClear1_Click();

    // "Add EML File(s)...": replaces the list with the files chosen in the open-file
    // dialog. The list is emptied before the dialog opens, so a cancel leaves it
    // empty.
    void cmdAdd_Click();

    // "Add Folder having EML File(s)...": appends every file below a chosen folder
    // whose name ends in ".eml" (any case) and reports how many were added.
    void CmdAddFolder_Click();

private:
    CommandState &m_state;
};

} // namespace quorvex
