// qorpak: the package tool.
#include <iostream>
#include <unistd.h>

#include "qorpak/qorpak.h"

// Hands the arguments after the program name to RunQorpak, with whether standard error is a
// terminal.
int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunQorpak(args, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, true});
}
