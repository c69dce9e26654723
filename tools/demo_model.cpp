#include "tools/demo.h"

void WriteDemoModel(const std::string&) {}
