#include "convert/conversion.h"

#include "convert/fileerror.h"
#include "convert/pathhelpers.h"
#include "platform/filesystem.h"

#include <new>
#include <optional>

namespace quorvex {

namespace {

// Whether opening the mbox failed because its folder is not there.
bool folderMissing(const FileError &error, const std::string &mboxPath)
{
    return error.action() == FileError::Action::Open && error.path() == mboxPath && error.cause()
        && error.cause()->kind() == platform::SystemError::Kind::NotFound;
}

} // namespace

std::optional<platform::SystemError> Converter::makeFolder(const std::string &folder)
{
    m_folderMade.clear();
    std::optional<platform::SystemError> error = platform::MakeFolderPath(folder);
    if (!error)
        m_folderMade = folder;
    return error;
}

MessageConversion Converter::Convert(std::string_view sourcePath, std::string_view destination, const YieldHook &yield)
{
    const auto stopAsked = [&yield] { return yield && !yield(); };
    MessageConversion result;
    result.outputFolder = OutputFolderFor(sourcePath, destination);
    // EnsureFolderExists, with the reason kept for when the mbox cannot be opened.
    // A run's messages come folder by folder: the folder of the one before is there,
    // unless something removed it since (see below).
    std::optional<platform::SystemError> folderError;
    const bool folderTakenAsThere = result.outputFolder == m_folderMade;
    if (!folderTakenAsThere)
        folderError = makeFolder(result.outputFolder);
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
        try {
            result.outcome = m_writer.Append(result.mboxPath, source, options);
        } catch (const FileError &error) {
            // The folder made for an earlier message was removed during the run (the
            // writer opens the mbox path again when its file is gone): made again at
            // once, the message goes in as if nothing had happened.
            if (!folderTakenAsThere || !folderMissing(error, result.mboxPath))
                throw;
            folderError = makeFolder(result.outputFolder);
            if (folderError)
                throw;
            result.outcome = m_writer.Append(result.mboxPath, source, options);
        }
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
