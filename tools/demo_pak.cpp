#include "tools/demo.h"

void AddDemoPakEntry(const std::string&, std::vector<uint8_t>, bool) {}
void WriteDemoPak(const std::string&) {}
