#include "qormvm/buildcmd.h"

#include <cstdio>

int RunBuildCommand(const std::vector<std::string>&)
{
    std::fputs("qormvm: build is not available in this build\n", stderr);
    return 1;
}
