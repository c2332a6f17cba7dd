/*
 * Reads message files through the platform layer and turns platform::SystemError into FileError
 * naming the path; ReadSourceFile fills a fresh SourceFile through ReadSourceFileInto.
 */
#include "convert/sourcefile.h"

#include "convert/fileerror.h"

namespace quorvex {

SourceFile ReadSourceFile(const std::string &path, std::size_t limit)
{
    SourceFile file;
    ReadSourceFileInto(path, file, limit);
    return file;
}

void ReadSourceFileInto(const std::string &path, SourceFile &file, std::size_t limit)
{
    try {
        platform::ReadFileContentsInto(path, limit, file);
    } catch (const platform::SystemError &error) {
        throw FileError(FileError::Action::Read, path, error.what(), {}, error);
    }
}

} // namespace quorvex
