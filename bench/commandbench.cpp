// Measures what the window's commands add to the work they drive, with a window port
// that does nothing (so only the commands' own overhead is timed):
//   quorvex-commandbench walk ROOT [RUNS]        the walk alone vs the add-folder command
//   quorvex-commandbench convert ROOT OUT [RUNS] the engine alone vs the conversion run
// Prints the best of RUNS (default 5) for each and the ratio.

#include "benchutil.h"
#include "convert/conversion.h"
#include "commands/conversionrun.h"
#include "sourcelist/emlfilter.h"
#include "commands/listcommands.h"
#include "convert/pathhelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace quorvex;
using bench::best;
using bench::report;
using bench::timeOnce;

// A window port whose every call returns at once; folder is what BrowseForFolder hands back, the
// tree to list in benchWalk and the output folder in benchConvert.
class NullPort final : public WindowPort {
public:
    std::string folder;
    void setCountLabel(const std::string &) override {}
    OpenFileResult showOpenFileDialog(const OpenFileRequest &) override { return {}; }
    std::string BrowseForFolder(const std::string &) override { return folder; }
    // Only reports other than the "Files Added" one reach stderr, so an unexpected message shows
    // up in the output; every question is answered No.
    MessageAnswer showMessage(const std::string &text, int, const std::string &) override
    {
        if (text.find("Files Added") == std::string::npos)
            std::fprintf(stderr, "message: %s\n", text.c_str());
        return MessageAnswer::No;
    }
    // Any skip question is printed and answered Stop, so a message that fails ends the run instead
    // of being passed over unseen.
    SkipAnswer askToSkip(const std::string &text, const std::string &) override
    {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return SkipAnswer::Stop;
    }
    void setBusyPointer(bool) override {}
    void setConvertEnabled(bool) override {}
    void setListCommandsEnabled(bool) override {}
    void setProgressRange(float, float) override {}
    void setProgressValue(float) override {}
    void setProgressCaption(const std::string &) override {}
    void yield() override {}
};

// Each run times the bare walk, then the add-folder command with its port, list and state built
// inside the timed lambda, so their construction counts toward the command's time.
int benchWalk(const std::string &root, int runs)
{
    std::vector<double> walk, command;
    for (int i = 0; i < runs; ++i) {
        walk.push_back(timeOnce([&] { FindEmlFiles(root); }));
        command.push_back(timeOnce([&] {
            NullPort port;
            port.folder = root;
            SourceList list;
            CommandState state(port, list);
            ListCommands(state).CmdAddFolder_Click();
            // An empty list means the command listed nothing; aborting keeps a meaningless fast
            // time out of the report.
            if (list.rowCount() < 1)
                std::abort();
        }));
    }
    report("walk alone", best(walk), "add-folder command", best(command));
    return 0;
}

int benchConvert(const std::string &root, const std::string &out, int runs)
{
    // The walk runs once and outside any timing, so both sides convert the same messages and
    // neither pays for finding them.
    const std::vector<std::string> messages = FindEmlFiles(root);
    std::vector<double> engine, run;
    // The two alternate, each into a fresh output folder, and take turns to go first.
    const auto runEngine = [&] {
        std::filesystem::remove_all(out);
        bench::settle();
        const std::string destination = EnsureTrailingSeparator(out);
        engine.push_back(timeOnce([&] {
            for (const std::string &message : messages)
                ConvertMessage(message, destination);
        }));
    };
    const auto runCommand = [&] {
        std::filesystem::remove_all(out);
        NullPort port;
        port.folder = out;
        SourceList list;
        CommandState state(port, list);
        ListCommands commands(state);
        // Filling the list happens before settle() and the timer, so only CmdConvert2PDF_Click is
        // measured.
        for (const std::string &message : messages)
            commands.AddFileToList(message);
        bench::settle();
        run.push_back(timeOnce([&] { ConversionRun(state).CmdConvert2PDF_Click(); }));
    };
    for (int i = 0; i < runs; ++i) {
        // Even runs put the engine first and odd runs the command: with RUNS 5, the engine leads
        // in runs 0, 2 and 4 and the command in runs 1 and 3.
        if (i % 2 == 0) {
            runEngine();
            runCommand();
        } else {
            runCommand();
            runEngine();
        }
    }
    std::filesystem::remove_all(out);
    std::printf("%zu messages\n", messages.size());
    report("engine alone", best(engine), "conversion run", best(run));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // The mode word and argument count pick the benchmark; any other combination prints the usage
    // and exits with 2.
    if (mode == "walk" && argc >= 3)
        return benchWalk(argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
    if (mode == "convert" && argc >= 4)
        return benchConvert(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 5);
    std::fprintf(stderr, "usage: quorvex-commandbench walk ROOT [RUNS] | convert ROOT OUT [RUNS]\n");
    return 2;
}
