#include "convert/conversion.h"

#include "convert/fileerror.h"
#include "convert/pathhelpers.h"
#include "platform/filesystem.h"

#include <new>
#include <optional>

namespace quorvex {

MessageConversion ConvertMessage(std::string_view sourcePath, std::string_view destination, const YieldHook &yield)
{
    const auto stopAsked = [&yield] { return yield && !yield(); };
    MessageConversion result;
    result.outputFolder = OutputFolderFor(sourcePath, destination);
    // EnsureFolderExists, with the reason kept for when the mbox cannot be opened.
    const std::optional<platform::SystemError> folderError = platform::MakeFolderPath(result.outputFolder);
    if (stopAsked()) {
        result.outcome = AppendOutcome::Stopped;
        return result;
    }
    result.mboxPath = MboxPathFor(result.outputFolder);
    AppendOptions options;
    options.yield = yield;
    options.notice = &result.notice;
    const std::string source(sourcePath);
    try {
        result.outcome = AppendMessageToMbox(result.mboxPath, source, options);
    } catch (const FileError &error) {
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

} // namespace quorvex
