#pragma once

#include "convert/recordtext.h"

#include <string>
#include <vector>

// quorvex-cli's command line, read the way Unix tools read theirs (getopt_long's
// rules): short options combine ("-ko DEST", "-oDEST"), a long option takes its value
// after '=' or as the next argument, "--" ends the options, and anything else is a
// SOURCE, wherever it stands. On Windows "/?" asks for the help too.

namespace quorvex::cli {

struct Options {
    std::string destination;
    std::vector<std::string> sources;
    bool keepGoing = false;
    bool sync = false;
    bool skipExisting = false;
    bool verify = false; // check that every message is in its mbox; write nothing
    bool dryRun = false; // say what a conversion would add; write nothing
    LineBreaks lineBreaks = LineBreaks::CrLf;
};

struct ParsedCommandLine {
    enum class Action {
        Run,
        ShowHelp,
        ShowVersion,
        UsageError, // error names the mistake, in one line
    };
    Action action = Action::Run;
    Options options;
    std::string error;
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string> &arguments);

// The help: a manual page's worth of it.
extern const char kHelpText[];

} // namespace quorvex::cli
