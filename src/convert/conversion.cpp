#include "convert/conversion.h"

#include "convert/fileerror.h"
#include "convert/pathhelpers.h"
#include "platform/filesystem.h"

#include <new>
#include <optional>

namespace quorvex {

MessageConversion Converter::Convert(std::string_view sourcePath, std::string_view destination, const YieldHook &yield)
{
    const auto stopAsked = [&yield] { return yield && !yield(); };
    MessageConversion result;
    result.outputFolder = OutputFolderFor(sourcePath, destination);
    // EnsureFolderExists, with the reason kept for when the mbox cannot be opened.
    // A run's messages come folder by folder: the folder of the one before is there.
    std::optional<platform::SystemError> folderError;
    if (result.outputFolder != m_folderMade) {
        m_folderMade.clear();
        folderError = platform::MakeFolderPath(result.outputFolder);
        if (!folderError)
            m_folderMade = result.outputFolder;
    }
    if (stopAsked()) {
        result.outcome = AppendOutcome::Stopped;
        return result;
    }
    result.mboxPath = MboxPathFor(result.outputFolder);
    AppendOptions options;
    options.yield = yield;
    options.notice = &result.notice;
    options.sync = m_options.sync;
    options.lineBreaks = m_options.lineBreaks;
    options.skipExisting = m_options.skipExisting;
    options.keepLock = m_options.keepLock;
    options.warning = &result.warning;
    const std::string source(sourcePath);
    try {
        result.outcome = m_writer.Append(result.mboxPath, source, options);
    } catch (const FileError &error) {
        // Whatever went wrong, the folder is looked at again for the next message.
        m_folderMade.clear();
        if (folderError && error.action() == FileError::Action::Open && error.path() == result.mboxPath)
            throw FileError(FileError::Action::Open, error.path(),
                            "The folder '" + result.outputFolder + "' cannot be made: " + folderError->what(), source,
                            folderError);
        throw;
    } catch (const std::bad_alloc &) {
        throw FileError(FileError::Action::Read, source, "Not enough memory to convert it");
    }
    return result;
}

void Converter::Finish()
{
    m_folderMade.clear();
    m_writer.Close();
}

MessageConversion ConvertMessage(std::string_view sourcePath, std::string_view destination, const YieldHook &yield)
{
    Converter converter;
    MessageConversion result = converter.Convert(sourcePath, destination, yield);
    try {
        converter.Finish();
    } catch (const FileError &) {
        // The record is in; a journal left behind says so, and the next writer removes it.
    }
    return result;
}

} // namespace quorvex
