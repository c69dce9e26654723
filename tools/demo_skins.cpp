#include "tools/demo.h"

void WriteDemoSkins(const std::string&) {}
