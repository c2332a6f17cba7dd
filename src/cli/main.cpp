// quorvex-cli: converts .eml files and folders of them into mbox files, with the
// same per-message steps as the window.

#include "cli/console.h"
#include "cli/dryrun.h"
#include "cli/options.h"
#include "cli/run.h"
#include "cli/verify.h"
#include "platform/commandline.h"
#include "platform/filesystem.h"

// Parses the arguments once and answers help, version and usage errors before any handler is
// installed; a usage error returns 2.
int quorvex::platform::ProgramMain(std::vector<std::string> arguments)
{
    using namespace quorvex::cli;
    constexpr int kExitUsage = 2;
    const ParsedCommandLine commandLine = ParseCommandLine(arguments);
    switch (commandLine.action) {
    case ParsedCommandLine::Action::ShowHelp: WriteText(StandardStream::Output, kHelpText); return 0;
    case ParsedCommandLine::Action::ShowVersion:
        Print(StandardStream::Output, "quorvex-cli %s\n", QUORVEX_VERSION_TEXT);
        return 0;
    case ParsedCommandLine::Action::UsageError:
        Print(StandardStream::Error, "quorvex-cli: %s\nTry 'quorvex-cli --help' for more information.\n",
              commandLine.error.c_str());
        return kExitUsage;
    case ParsedCommandLine::Action::Run: break;
    }
    // Stop-request handlers are installed only once work is certain. --verify is checked first, so
    // it takes precedence over --dry-run when both are given.
    InstallStopRequestHandlers();
    if (commandLine.options.verify)
        return Verify(commandLine.options);
    if (commandLine.options.dryRun)
        return DryRun(commandLine.options);
    return Run(commandLine.options);
}
