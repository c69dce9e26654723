// meshscope: the model viewer.
#include "viewer/shell/startup.h"

int main(int argc, char** argv) { return MeshscopeMain(argc, argv); }
