#pragma once

#include "convert/mboxwriter.h"

#include <string>
#include <string_view>

namespace quorvex {

struct MessageConversion {
    std::string outputFolder;
    std::string mboxPath;
    AppendOutcome outcome = AppendOutcome::Appended;
    std::string notice; // what was mended in the mbox file first (a torn record cut off), or empty
};

// Converts listed messages one after another, the same way for every front end:
// mirror each source's folder under the destination (which ends with a separator),
// make that folder, and append the message to the folder's mbox. One converter
// serves one run: it keeps the mbox of the last message open for the next (see
// MboxWriter) and does not make the same folder twice in a row.
class Converter final {
public:
    Converter() = default;
    explicit Converter(bool sync) noexcept : m_sync(sync) {}

    // A folder that cannot be made shows up as the failure to open the mbox file,
    // with the system's reason why the folder could not be made. Throws PathError for
    // an empty source path and FileError for a file that cannot be read or written
    // (naming the message, see MboxWriter::Append).
    MessageConversion Convert(std::string_view sourcePath, std::string_view destination, const YieldHook &yield = {});

    // Closes the last mbox, removing its journal; throws FileError when that fails.
    void Finish();

private:
    MboxWriter m_writer;
    std::string m_folderMade; // the output folder last made, while it is the current one
    bool m_sync = false;
};

// One message with a converter of its own.
MessageConversion ConvertMessage(std::string_view sourcePath, std::string_view destination,
                                 const YieldHook &yield = {});

} // namespace quorvex
