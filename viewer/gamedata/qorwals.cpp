#include "viewer/gamedata/qorwals.h"

void SetDataDirSource(std::function<std::string()>) {}
std::string DataDirectory() { return {}; }
std::string LoosePath(const std::string& gamePath) { return gamePath; }
std::string PakPath(int) { return {}; }
bool InPakFiles(const std::string&) { return false; }
bool GameFileExists(const std::string&) { return false; }
int ExtractGameFile(const std::string&, const std::string&) { return 1; }
bool ReadWalRgb(const std::string&, RgbPicture&) { return false; }
RgbPicture DecodeWalRgb(const std::vector<uint8_t>&) { return {}; }
