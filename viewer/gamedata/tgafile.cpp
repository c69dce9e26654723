/*
 * Answers false to each call and leaves the picture argument untouched.
 */
#include "viewer/gamedata/textures.h"

bool IsPowerOfTwo(int) { return false; }
bool DecodeTga(const std::vector<uint8_t>&, TgaPicture&) { return false; }
bool LoadTGA(const std::string&, TgaPicture&) { return false; }
