#include "tools/demo.h"

void WriteDemoPak(const std::string&) {}
