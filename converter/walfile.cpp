#include "converter/walfile.h"

void SampleLevel(const TFast256&, int32_t, int32_t, std::vector<uint8_t>&) {}
void WriteWal(const std::string&, const TFast256&) {}
std::vector<uint8_t> WalBytes(const std::string&, const TFast256&) { return {}; }
void ReadWal(const std::string&, TFast256&) {}
void ReadWalBytes(const std::vector<uint8_t>&, TFast256&) {}
