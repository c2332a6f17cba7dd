#pragma once

#include <string>
#include <string_view>
#include <vector>

// The entry point of a command-line program and its console, the part of the
// platform layer with a POSIX side (commandline_posix.cpp: main, isatty, write) and a
// Win32 side (commandline_win32.cpp: wmain, GetConsoleMode, WriteConsoleW).
// Linked into a program as the object library quorvex_commandline, which holds its
// main (wmain on Windows); the program defines ProgramMain.

namespace quorvex::platform {

// Defined by the program: its body. arguments are the command line without the
// program's name, as UTF-8 (on POSIX the bytes as given; on Windows the UTF-16
// command line converted without loss). The result is the exit status.
int ProgramMain(std::vector<std::string> arguments);

enum class StandardStream { Output, Error };

// True when the stream goes to a terminal or console window (not a file or a pipe):
// only then is a progress line that rewrites itself worth showing.
bool IsTerminal(StandardStream stream) noexcept;

// Writes UTF-8 text to the stream. A Windows console is given the text as UTF-16
// (WriteConsoleW), so that every character of a path shows whatever the console's
// code page; a file or pipe gets the UTF-8 bytes, with CR LF line ends on Windows.
// On POSIX the bytes go out as they are. Errors are ignored, as printf's are.
void WriteText(StandardStream stream, std::string_view text) noexcept;

} // namespace quorvex::platform
