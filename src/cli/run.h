#pragma once

#include "cli/options.h"

namespace quorvex::cli {

// Converts the SOURCEs as options say, reporting on the standard streams; returns the
// exit status (0, 1, or 128 plus the number of the signal that stopped the run).
int Run(const Options &options);

} // namespace quorvex::cli
