#pragma once

#include "convert/mboxwriter.h"
#include "platform/filesystem.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

struct MessageConversion {
    std::string outputFolder;
    std::string mboxPath;
    AppendOutcome outcome = AppendOutcome::Appended;
    std::string notice;  // what was mended in the mbox file first (a torn record cut off), or empty
    std::string warning; // with skipExisting: the mbox holds records not ours, so none was looked for
};

// How a run writes; the defaults are what the window does.
struct ConverterOptions {
    bool sync = false;                        // see AppendOptions::sync
    LineBreaks lineBreaks = LineBreaks::CrLf; // see AppendOptions::lineBreaks
    bool skipExisting = false;                // see AppendOptions::skipExisting
    std::chrono::milliseconds keepLock{0};    // see AppendOptions::keepLock
};

// Converts listed messages one after another, the same way for every front end:
// mirror each source's folder under the destination (which ends with a separator),
// make that folder, and append the message to the folder's mbox. One converter
// serves one run: it keeps the mbox of the last message open for the next (see
// MboxWriter) and does not make the same folder twice in a row, unless it was
// removed in between (the mbox cannot be opened for want of it).
class Converter final {
public:
    Converter() = default;
    explicit Converter(bool sync) noexcept { m_options.sync = sync; }
    explicit Converter(const ConverterOptions &options) noexcept
        : m_options(options)
    {
    }

    // A folder that cannot be made shows up as the failure to open the mbox file,
    // with the system's reason why the folder could not be made. Throws PathError for
    // an empty source path and FileError for a file that cannot be read or written
    // (naming the message, see MboxWriter::Append). The outcome is AlreadyThere only
    // with skipExisting.
    MessageConversion Convert(std::string_view sourcePath, std::string_view destination, const YieldHook &yield = {});

    // Closes the last mbox, removing its journal; throws FileError when that fails.
    void Finish();

    // Lets go of the mbox lock kept after the last message (ConverterOptions::keepLock).
    void ReleaseLock() noexcept { m_writer.ReleaseLock(); }

private:
    // Makes the folder and every missing level above it; remembers it as made.
    std::optional<platform::SystemError> makeFolder(const std::string &folder);

    MboxWriter m_writer;
    std::string m_folderMade; // the output folder last made, while it is the current one
    ConverterOptions m_options;
};

// One message with a converter of its own.
MessageConversion ConvertMessage(std::string_view sourcePath, std::string_view destination,
                                 const YieldHook &yield = {});

} // namespace quorvex
