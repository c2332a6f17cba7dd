/*
 * Builds a listing service through the stored factory, walks a folder tree with FolderWalk and
 * appends each folder and file it finds to shared keyed collections. PathLogInit builds the
 * listing service and drops the lists, LogPath fills them, and Terminate releases everything. The
 * getters create an empty collection on first use, so LogPath writes into the same objects a
 * caller may already hold. Folders and files are numbered by separate counters that refuse to pass
 * the int32 range.
 */
#include "sourcelist/pathlogger.h"

#include "sourcelist/folderwalk.h"

#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quorvex {

namespace {

// Builds "K" followed by the decimal number, so 12 gives "K12". The 16-byte buffer fits "K" plus
// any int32 of up to 11 characters with its sign.
std::string keyFor(std::int32_t number)
{
    char key[16] = {'K'};
    const std::to_chars_result end = std::to_chars(key + 1, key + sizeof key, number);
    return std::string(key, end.ptr);
}

// Throws rather than stepping past the int32 maximum, so a counter cannot wrap into a negative
// key.
std::int32_t incremented(std::int32_t counter)
{
    if (counter == std::numeric_limits<std::int32_t>::max())
        throw std::overflow_error("The folder walk found more than 2147483647 items");
    return counter + 1;
}

// Returns the member itself, so every later call and caller shares that one object until
// PathLogInit or Terminate resets it.
template <typename T>
std::shared_ptr<Collection<T>> &ensureList(std::shared_ptr<Collection<T>> &list)
{
    if (!list)
        list = std::make_shared<Collection<T>>();
    return list;
}

} // namespace

pathLogger::pathLogger()
    : pathLogger(makeFileSystemListing)
{
}

pathLogger::pathLogger(ListingFactory makeListing)
    : m_makeListing(std::move(makeListing))
{
}

void pathLogger::PathLogInit()
{
    m_listing = m_makeListing();
    m_fullFileNamesOnly = true;
    m_fileNames.reset();
    m_pathPointers.reset();
    m_pathNames.reset();
    m_fullFileNames.reset();
}

void pathLogger::Terminate()
{
    m_listing.reset();
    m_fileNames.reset();
    m_pathPointers.reset();
    m_pathNames.reset();
    m_fullFileNames.reset();
}

std::shared_ptr<Collection<std::string>> pathLogger::fileNames()
{
    return ensureList(m_fileNames);
}

std::shared_ptr<Collection<std::string>> pathLogger::pathNames()
{
    return ensureList(m_pathNames);
}

std::shared_ptr<Collection<std::int32_t>> pathLogger::pathPointers()
{
    return ensureList(m_pathPointers);
}

std::shared_ptr<Collection<std::string>> pathLogger::fullFileNames()
{
    return ensureList(m_fullFileNames);
}

void pathLogger::LogPath(const std::string &path)
{
    if (!m_listing)
        throw std::logic_error("pathLogger::LogPath needs PathLogInit first");
    // Stops at the first folder that cannot be listed; its WalkError leaves LogPath.
    FolderWalk walk(path, *m_listing, FolderWalk::OnFailure::Stop);
    if (!walk.start())
        return;

    Collection<std::string> &folders = *pathNames();
    Collection<std::string> &fullNames = *fullFileNames();
    // The root is stored under K0 but counts as folder 1, so the first subfolder found is logged
    // as K2.
    std::int32_t folderCounter = 1;
    m_fileCounter = 1;
    folders.Add(walk.root(), "K0");
    while (std::optional<FolderWalk::Folder> folder = walk.next()) {
        // Each folder is logged as it is found, so its position in pathNames is the
        // one the walk gives it.
        for (std::string &subfolder : folder->found) {
            folderCounter = incremented(folderCounter);
            folders.Add(std::move(subfolder), keyFor(folderCounter));
        }

        for (std::string &name : folder->files) {
            std::string key = keyFor(m_fileCounter);
            if (m_fullFileNamesOnly) {
                fullNames.Add(folder->path + name, std::move(key));
            } else {
                std::string fullName = folder->path + name;
                fileNames()->Add(std::move(name), key);
                fullNames.Add(std::move(fullName), key);
                pathPointers()->Add(static_cast<std::int32_t>(folder->position), std::move(key));
            }
            // Incremented only after the file is logged, so Count() is 4 after three files, and it
            // names the next file if a WalkError escapes mid-walk.
            m_fileCounter = incremented(m_fileCounter);
        }
    }
}

} // namespace quorvex
