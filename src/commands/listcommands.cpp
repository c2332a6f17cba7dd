#include "commands/listcommands.h"

#include "sourcelist/emlfilter.h"
#include "commands/openfileresult.h"
#include "convert/pathhelpers.h"
#include "sourcelist/pathlogger.h"

#include <exception>
#include <memory>

namespace quorvex {

void ListCommands::AddFileToList(std::string path)
{
    SourceList &list = m_state.list();
    list.add(std::move(path));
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

void ListCommands::CmdAddFolder_Click()
{
    if (m_state.busy())
        return;
    WindowPort &port = m_state.port();
    const std::string chosen = port.BrowseForFolder(kSourceFolderTitle);
    if (chosen.empty())
        return;
    const std::string folder = EnsureTrailingSeparator(chosen);

    int added = 0;
    std::string walkError;
    {
        CommandState::BusyScope busy(m_state);
        port.setBusyPointer(true);
        std::shared_ptr<Collection<std::string>> found;
        try {
            pathLogger logger;
            logger.PathLogInit();
            logger.setFullFileNamesOnly(true);
            logger.LogPath(folder);
            found = logger.fullFileNames();
            logger.Terminate();
        } catch (const std::exception &error) {
            // No row is added from a walk that failed part-way.
            walkError = error.what();
            found = std::make_shared<Collection<std::string>>();
        }
        for (const std::string &path : *found) {
            if (!m_state.yield())
                return;
            if (!IsEmlPath(path))
                continue;
            if (!m_state.yield())
                return;
            AddFileToList(path);
            ++added;
        }
        port.setBusyPointer(false);
    }
    if (!walkError.empty()) {
        port.showMessage(walkError, MessageStyle::kExclamation, kApplicationTitle);
        return;
    }
    port.showMessage(std::to_string(added) + " Files Added to List.", MessageStyle::kOkOnly, kApplicationTitle);
}

} // namespace quorvex
