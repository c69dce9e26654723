// makedemo DIR [--config CONFIG_DIR]: writes a small data directory of our
// own making (a model, its skins, a package and a sky) for trying the
// programs out, and with --config the viewer's settings for it.
// makedemo --geometry prints the main window's place those settings suit.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "tools/demo.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--geometry") == 0) {
        std::printf("%s\n", kDemoMainGeometry);
        return 0;
    }
    const bool config = argc == 4 && std::strcmp(argv[2], "--config") == 0;
    if (argc != 2 && !config) {
        std::fprintf(stderr, "usage: makedemo DATA_DIRECTORY [--config CONFIG_DIRECTORY]\n"
                             "       makedemo --geometry\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        const std::string data = argv[1];  // the settings hold it as given
        WriteDemoModel(data);
        WriteDemoSkins(data);
        WriteDemoSky(data);
        WriteDemoPak(data);
        if (config)
            WriteDemoSettings(argv[3], data);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "makedemo: %s\n", e.what());
        return 1;
    }
    return 0;
}
