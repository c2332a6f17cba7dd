// The POSIX side of the command-line entry point and console.
#include "platform/commandline.h"

#include <cerrno>
#include <unistd.h>

namespace quorvex::platform {

namespace {

int descriptorOf(StandardStream stream) noexcept
{
    return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

bool IsTerminal(StandardStream stream) noexcept
{
    // isatty returns 1 only for a terminal, so an error also counts as not a terminal.
    return ::isatty(descriptorOf(stream)) == 1;
}

void WriteText(StandardStream stream, std::string_view text) noexcept
{
    while (!text.empty()) {
        // write may take fewer bytes than asked; the loop goes on with the rest.
        const ssize_t written = ::write(descriptorOf(stream), text.data(), text.size());
        // A signal interrupted the call before anything was written, so the write is tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // Any other error or a zero-byte write ends silently, as the function is noexcept.
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace quorvex::platform

int main(int argc, char **argv)
{
    std::vector<std::string> arguments;
    // Starting at 1 skips argv[0], the program's name.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return quorvex::platform::ProgramMain(std::move(arguments));
}
