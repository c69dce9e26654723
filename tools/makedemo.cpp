// makedemo DIR: writes a small data directory of our own making (a model,
// its skins, a package and a sky) for trying the programs out.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tools/demo.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedemo DATA_DIRECTORY\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        WriteDemoModel(argv[1]);
        WriteDemoSkins(argv[1]);
        WriteDemoSky(argv[1]);
        WriteDemoPak(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "makedemo: %s\n", e.what());
        return 1;
    }
    return 0;
}
