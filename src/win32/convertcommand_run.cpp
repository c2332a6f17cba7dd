/*
 * Runs the conversion by handing the command state to a ConversionRun.
 */
#include "win32/convertcommand.h"

#include "commands/conversionrun.h"

namespace quorvex::win32 {

void RunConversion(CommandState &state)
{
    ConversionRun(state).CmdConvert2PDF_Click();
}

} // namespace quorvex::win32
