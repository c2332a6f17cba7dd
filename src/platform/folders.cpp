/*
 * Turns LookAtPath's answer into a folder identity, or nothing for a missing path, a non-folder,
 * or a path that cannot be examined.
 */
#include "platform/folders.h"

#include "platform/filesystem.h"

namespace quorvex::platform {

std::optional<FolderId> IdentifyFolder(const std::string &path)
{
    // Catching SystemError here means callers cannot tell an unreadable path from a missing one.
    try {
        const PathLook look = LookAtPath(path);
        if (look.kind == PathLook::Kind::Folder)
            return look.id;
    } catch (const SystemError &) {
    }
    return std::nullopt;
}

} // namespace quorvex::platform
