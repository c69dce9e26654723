#include "fastbmp/fastbmp.h"

void TFastBMP::LoadFromFile(const std::string&) {}
void TFastBMP::LoadFromBytes(const std::vector<uint8_t>&) {}
