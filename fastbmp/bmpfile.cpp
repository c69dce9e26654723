// BMP reading and writing of TFast256.
#include "fastbmp/fast256.h"

void TFast256::LoadBmp(const std::string&) {}
void TFast256::LoadBmpBytes(const std::vector<uint8_t>&) {}
void TFast256::SaveBmp(const std::string&) const {}
std::vector<uint8_t> TFast256::BmpBytes() const { return {}; }
