// meshscope: the model viewer.
#include "meshscope/shell/startup.h"

int main(int argc, char** argv) { return MeshscopeMain(argc, argv); }
