// Walks a folder the way a conversion run does and prints how many files it found.
// Usage: quorvex-walkbench FOLDER

#include "sourcelist/pathlogger.h"
#include "sourcelist/walkerror.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        quorvex::pathLogger logger;
        logger.PathLogInit();
        logger.setFullFileNamesOnly(true);
        logger.LogPath(argv[1]);
        const auto files = logger.fullFileNames();
        std::printf("%d\n", files->Count());
        logger.Terminate();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
