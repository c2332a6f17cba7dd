#pragma once

#include "cli/options.h"

namespace quorvex::cli {

// --dry-run: walks the SOURCEs as a conversion would and says, one line per mbox
// file, how many messages it would add there (with --skip-existing, also how many are
// there already, found as the conversion would find them, reading only), then a
// summary line; writes nothing. Returns the exit status as Run does.
int DryRun(const Options &options);

} // namespace quorvex::cli
