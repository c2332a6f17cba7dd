#include "conversion.h"

#include "pathhelpers.h"

namespace quorvex {

MessageConversion ConvertMessage(std::string_view sourcePath, std::string_view destination, const YieldHook &yield)
{
    MessageConversion result;
    result.outputFolder = OutputFolderFor(sourcePath, destination);
    EnsureFolderExists(result.outputFolder);
    if (yield && !yield()) {
        result.outcome = AppendOutcome::Stopped;
        return result;
    }
    result.mboxPath = MboxPathFor(result.outputFolder);
    if (yield && !yield()) {
        result.outcome = AppendOutcome::Stopped;
        return result;
    }
    result.outcome = AppendMessageToMbox(result.mboxPath, std::string(sourcePath), yield);
    return result;
}

} // namespace quorvex
