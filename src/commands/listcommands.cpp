/*
 * Fills and empties the source list for the window's add, add-folder, clear and drop commands,
 * each of which is refused while another command is busy. Every row goes in through AddFileToList,
 * which also refreshes the count label and the convert button. The folder command and a drop share
 * addFound: a search callback gathers the candidate paths, then each path ending in .eml is
 * appended, with a yield before and after the name test, so a stop ends the loop without adding
 * more.
 */
#include "commands/listcommands.h"

#include "sourcelist/emlfilter.h"
#include "commands/openfileresult.h"
#include "convert/pathhelpers.h"
#include "platform/filesystem.h"
#include "platform/folders.h"
#include "sourcelist/pathlogger.h"

#include <exception>
#include <memory>
#include <stdexcept>

namespace quorvex {

void ListCommands::AddFileToList(std::string path)
{
    SourceList &list = m_state.list();
    list.add(std::move(path));
    // The label reads the list's own row count rather than a tally kept here, so it is right
    // whatever the list held before.
    m_state.port().setCountLabel(std::to_string(list.rowCount()) + " files");
    m_state.listChanged();
}

void ListCommands::ClearFileList()
{
    m_state.list().clear();
    m_state.port().setCountLabel("0 files");
    m_state.listChanged();
}

void ListCommands::cmdClear1_Click()
{
    if (m_state.busy())
        return;
    SourceList &list = m_state.list();
    // A cleared list keeps one empty row, so an empty text in row 0 means there is nothing to
    // clear and no question is asked.
    list.setCurrentRow(0);
    if (list.text(0).empty())
        return;
    const MessageAnswer answer = m_state.port().showMessage(
        kClearQuestion, MessageStyle::kYesNo | MessageStyle::kQuestion, kApplicationTitle);
    if (answer == MessageAnswer::Yes)
        ClearFileList();
}

void ListCommands::cmdAdd_Click()
{
    if (m_state.busy())
        return;
    WindowPort &port = m_state.port();
    try {
        ClearFileList();
        OpenFileRequest request;
        request.fileName = "";
        request.filter = kOpenFileFilter;
        request.flags = kOpenFileFlags;
        request.maxFileSize = kResultSizeLimit;
        const OpenFileResult result = port.showOpenFileDialog(request);
        // Too many names for the result text: nothing is added, and the list stays empty from the
        // clear above.
        if (result.overflow) {
            port.showMessage("Please select only " + std::to_string(result.fittingFiles) + " files at a time",
                             MessageStyle::kExclamation, kApplicationTitle);
            return;
        }
        if (result.fileName.empty())
            return;
        for (std::string &path : ParseOpenFileResult(result.fileName))
            AddFileToList(std::move(path));
    } catch (const std::exception &error) {
        port.showMessage(error.what(), MessageStyle::kExclamation, kApplicationTitle);
    }
}

namespace {

// Every file below folder, as the folder command's walk lists them: the folder's own
// files first, then breadth first, each level in byte order. Throws WalkError.
std::shared_ptr<Collection<std::string>> filesBelow(const std::string &folder)
{
    pathLogger logger;
    logger.PathLogInit();
    logger.setFullFileNamesOnly(true);
    logger.LogPath(EnsureTrailingSeparator(folder));
    std::shared_ptr<Collection<std::string>> found = logger.fullFileNames();
    logger.Terminate();
    return found;
}

} // namespace

void ListCommands::CmdAddFolder_Click()
{
    if (m_state.busy())
        return;
    const std::string chosen = m_state.port().BrowseForFolder(kSourceFolderTitle);
    if (chosen.empty())
        return;
    addFound([&] { return FoundFiles{filesBelow(chosen)}; });
}

void ListCommands::FilesDropped(const std::vector<std::string> &paths)
{
    if (m_state.busy())
        return;
    addFound([&] {
        FoundFiles found;
        for (const std::string &path : paths) {
            platform::PathLook look;
            try {
                look = platform::LookAtPath(path);
            } catch (const platform::SystemError &error) {
                // Rethrown with the path so addFound shows which entry failed; the whole drop then
                // adds nothing.
                throw std::runtime_error("Cannot look at '" + path + "': " + error.what());
            }
            // Any other kind of path is left out.
            if (look.kind == platform::PathLook::Kind::Folder) {
                found.push_back(filesBelow(path));
            } else if (look.kind == platform::PathLook::Kind::NotFolder) {
                auto file = std::make_shared<Collection<std::string>>();
                file->Add(path, "K1");
                found.push_back(std::move(file));
            }
        }
        return found;
    });
}

void ListCommands::addFound(const std::function<FoundFiles()> &find)
{
    WindowPort &port = m_state.port();
    int added = 0;
    std::string failure;
    {
        CommandState::BusyScope busy(m_state);
        port.setBusyPointer(true);
        FoundFiles found;
        try {
            found = find();
        } catch (const std::exception &error) {
            // No row is added from a search that failed part-way.
            failure = error.what();
            // Clearing found makes a partial search add no row; the failure is shown after the
            // busy scope ends.
            found.clear();
        }
        for (const std::shared_ptr<Collection<std::string>> &files : found) {
            for (const std::string &path : *files) {
                // A stop returns at once, leaving the busy pointer as it is and showing no count,
                // since the window is being left.
                if (!m_state.yield())
                    return;
                if (!IsEmlPath(path))
                    continue;
                if (!m_state.yield())
                    return;
                AddFileToList(path);
                ++added;
            }
        }
        // The pointer is reset while the scope still holds the other commands, before the closing
        // message box.
        port.setBusyPointer(false);
    }
    if (!failure.empty()) {
        port.showMessage(failure, MessageStyle::kExclamation, kApplicationTitle);
        return;
    }
    // For example, dropping a.eml and a folder holding b.EML and c.txt adds two rows and shows "2
    // Files Added to List."
    port.showMessage(std::to_string(added) + " Files Added to List.", MessageStyle::kOkOnly, kApplicationTitle);
}

} // namespace quorvex
