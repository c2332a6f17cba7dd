#include "conversion.h"

#include "pathhelpers.h"

namespace quorvex {

MessageConversion ConvertMessage(std::string_view sourcePath, std::string_view destination, const YieldHook &yield)
{
    const auto stopAsked = [&yield] { return yield && !yield(); };
    MessageConversion result;
    result.outputFolder = OutputFolderFor(sourcePath, destination);
    EnsureFolderExists(result.outputFolder);
    if (stopAsked()) {
        result.outcome = AppendOutcome::Stopped;
        return result;
    }
    result.mboxPath = MboxPathFor(result.outputFolder);
    result.outcome = stopAsked() ? AppendOutcome::Stopped
                                 : AppendMessageToMbox(result.mboxPath, std::string(sourcePath), yield);
    return result;
}

} // namespace quorvex
