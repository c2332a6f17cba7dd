#pragma once

#include <functional>
#include <string>

namespace quorvex::win32 {

// Opens a document path or web address with the program the shell associates with
// it (ShellExecuteW "open", shown normally). A failure stays silent; an empty target
// makes no shell call at all.
void ShellOpen(const std::string &target);

// Stands in for ShellExecuteW in tests: (operation, file, show command). An empty
// function restores the shell.
using ShellExecutor = std::function<void(const std::wstring &, const std::wstring &, int)>;
void setShellExecutor(ShellExecutor executor);

// The folder of the running program, without a final backslash.
std::string programFolder();

// The help manual beside the program (<program folder>\help\index.html); "" when it
// is not there.
std::string helpManualPath();

} // namespace quorvex::win32
