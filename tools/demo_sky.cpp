#include "tools/demo.h"

void WriteDemoSky(const std::string&) {}
