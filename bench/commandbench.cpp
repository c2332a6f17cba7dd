// Measures what the window's commands add to the work they drive, with a window port
// that does nothing (so only the commands' own overhead is timed):
//   quorvex-commandbench walk ROOT [RUNS]        the walk alone vs the add-folder command
//   quorvex-commandbench convert ROOT OUT [RUNS] the engine alone vs the conversion run
// Prints the median of RUNS (default 5) for each and the ratio.

#include "conversion.h"
#include "conversionrun.h"
#include "emlfilter.h"
#include "listcommands.h"
#include "pathhelpers.h"
#include "pathlogger.h"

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

class NullPort final : public WindowPort {
public:
    std::string folder;
    void setCountLabel(const std::string &) override {}
    OpenFileResult showOpenFileDialog(const OpenFileRequest &) override { return {}; }
    std::string BrowseForFolder(const std::string &) override { return folder; }
    MessageAnswer showMessage(const std::string &text, int, const std::string &) override
    {
        if (text.find("Files Added") == std::string::npos)
            std::fprintf(stderr, "message: %s\n", text.c_str());
        return MessageAnswer::No;
    }
    void setBusyPointer(bool) override {}
    void setConvertEnabled(bool) override {}
    void setListCommandsEnabled(bool) override {}
    void setProgressRange(float, float) override {}
    void setProgressValue(float) override {}
    void setProgressCaption(const std::string &) override {}
    void yield() override {}
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeOnce(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> walkEml(const std::string &root)
{
    pathLogger logger;
    logger.PathLogInit();
    logger.setFullFileNamesOnly(true);
    logger.LogPath(root);
    std::vector<std::string> paths;
    for (const std::string &path : *logger.fullFileNames())
        if (IsEmlPath(path))
            paths.push_back(path);
    return paths;
}

void report(const char *baseName, double base, const char *name, double measured)
{
    std::printf("%-22s %8.3f s\n%-22s %8.3f s  (%.3f s beyond, ratio %.3f)\n", baseName, base, name, measured,
                measured - base, measured / base);
}

int benchWalk(const std::string &root, int runs)
{
    std::vector<double> walk, command;
    for (int i = 0; i < runs; ++i) {
        walk.push_back(timeOnce([&] { walkEml(root); }));
        command.push_back(timeOnce([&] {
            NullPort port;
            port.folder = root;
            SourceList list;
            CommandState state(port, list);
            ListCommands(state).CmdAddFolder_Click();
            if (list.rowCount() < 1)
                std::abort();
        }));
    }
    report("walk alone", median(walk), "add-folder command", median(command));
    return 0;
}

int benchConvert(const std::string &root, const std::string &out, int runs)
{
    const std::vector<std::string> messages = walkEml(root);
    std::vector<double> engine, run;
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove_all(out);
        const std::string destination = EnsureTrailingSeparator(out);
        engine.push_back(timeOnce([&] {
            for (const std::string &message : messages)
                ConvertMessage(message, destination);
        }));
        std::filesystem::remove_all(out);
        run.push_back(timeOnce([&] {
            NullPort port;
            port.folder = out;
            SourceList list;
            CommandState state(port, list);
            ListCommands commands(state);
            for (const std::string &message : messages)
                commands.AddFileToList(message);
            ConversionRun(state).CmdConvert2PDF_Click();
        }));
    }
    std::filesystem::remove_all(out);
    std::printf("%zu messages\n", messages.size());
    report("engine alone", median(engine), "conversion run", median(run));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "walk" && argc >= 3)
        return benchWalk(argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
    if (mode == "convert" && argc >= 4)
        return benchConvert(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 5);
    std::fprintf(stderr, "usage: quorvex-commandbench walk ROOT [RUNS] | convert ROOT OUT [RUNS]\n");
    return 2;
}
