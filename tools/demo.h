// The pieces of the demo data directory, each written by its own file.
#pragma once

#include <string>

void WriteDemoModel(const std::string& dataDir);   // demo.mvm
void WriteDemoPak(const std::string& dataDir);     // pak1.pak and a loose file
void WriteDemoSkins(const std::string& dataDir);   // the demo model's skins
void WriteDemoSky(const std::string& dataDir);     // a level's sky pictures
