#include "convert/sourcefile.h"

#include "convert/fileerror.h"
#include "platform/filesystem.h"

namespace quorvex {

SourceFile ReadSourceFile(const std::string &path, std::size_t limit)
{
    try {
        platform::FileContents contents = platform::ReadFileContents(path, limit);
        SourceFile file;
        file.buffer = std::move(contents.buffer);
        file.size = contents.size;
        file.modificationTime = contents.modificationTime;
        return file;
    } catch (const platform::SystemError &error) {
        throw FileError(FileError::Action::Read, path, error.what(), {}, error);
    }
}

} // namespace quorvex
