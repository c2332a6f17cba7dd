#pragma once

#include "commands/commandstate.h"

namespace quorvex::win32 {

// "Convert Messages to Mac Mail": the conversion run over the window's list.
void RunConversion(CommandState &state);

} // namespace quorvex::win32
