#pragma once

#include "commands/commandstate.h"
#include "sourcelist/collection.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    // Files and folders dropped on the window, in the order given: appends each
    // dropped file whose name ends in ".eml" (any case) and every such file below each
    // dropped folder (searched as the folder command searches its folder), and
    // reports how many were added, as the folder command does. Anything else (other
    // files, paths that are gone) is left out. A path that cannot be looked at, or a
    // folder that cannot be listed, is reported with its reason and nothing of the
    // drop is added. Refused while a command is under way.
    void FilesDropped(const std::vector<std::string> &paths);

private:
    // The files found, one list per source, in order; not yet filtered by name.
    using FoundFiles = std::vector<std::shared_ptr<Collection<std::string>>>;

    // The one body of the folder command and of a drop: runs find (which may throw
    // for a folder that cannot be listed), then appends the message files it found
    // with the busy pointer shown and the other commands held, and ends with the
    // count box, or with the failure and no row added.
    void addFound(const std::function<FoundFiles()> &find);

    CommandState &m_state;
};

} // namespace quorvex
