// qormvm: the model tool.
#include <iostream>

#include "qormvm/qormvm.h"

// Hands the arguments after the program name and the standard streams to RunQormvm.
int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunQormvm(args, {std::cout, std::cerr});
}
