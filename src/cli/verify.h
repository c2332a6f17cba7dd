#pragma once

#include "cli/options.h"

namespace quorvex::cli {

// --verify: walks the SOURCEs as a conversion would and looks for each message's
// record in the mbox file a conversion would have put it in, writing nothing. Lists
// every message that is not there (and every mbox end torn by an interrupted run);
// returns the exit status: 0 when every message is in its mbox, 1 when one is not or
// a SOURCE, a folder or a file failed, 128 plus the number of the signal that
// stopped it.
int Verify(const Options &options);

} // namespace quorvex::cli
