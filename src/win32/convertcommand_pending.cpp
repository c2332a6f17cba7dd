#include "convertcommand.h"

namespace quorvex::win32 {

// TODO(merge): the conversion run builds for Windows once the header reader and the
// mbox writer on the platform layer are in; until then the button says so.
void RunConversion(CommandState &state)
{
    state.port().showMessage("Converting is not part of this build yet.", MessageStyle::kExclamation,
                             kApplicationTitle);
}

} // namespace quorvex::win32
