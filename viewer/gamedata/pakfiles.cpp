#include "viewer/gamedata/pakfiles.h"

int OpenPakFile(const std::string&) { return kPakNotFound; }
bool PakContains(const std::string&) { return false; }
int ExtractPakEntry(const std::string&, const std::string&) { return kPakNotFound; }
void FreePakDirectory() {}
std::string DosPath(const std::string& gamePath) { return gamePath; }
std::vector<uint8_t> DecompressPakData(std::span<const uint8_t>, uint64_t) { return {}; }
std::vector<PakDirEntry> ParsePakDirectory(std::span<const uint8_t>) { return {}; }
