#pragma once

#include "cli/options.h"

#include <optional>
#include <string>

namespace quorvex::cli {

inline constexpr int kExitFailure = 1;

// The exit status of a run a stop request ended: 128 plus the signal's number, as
// shells report a command a signal ended (SIGINT's 2 on Windows, for every stop).
int StoppedStatus();

// The destination folder as the file system resolves it, with its final separator;
// nothing when it cannot be resolved, which is then said on the standard error.
std::optional<std::string> DestinationFolder(const std::string &given);

// Converts the SOURCEs as options say, reporting on the standard streams; returns the
// exit status (0, 1, or 128 plus the number of the signal that stopped the run).
int Run(const Options &options);

} // namespace quorvex::cli
