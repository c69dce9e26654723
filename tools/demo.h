// The pieces of the demo data directory, each written by its own file.
//
// What the demo holds (the names the pieces agree on):
//   demo.mvm                         the animated demo model (version 2), at the top of the data directory;
//                                    skin 0 "models/demo/body.wal", skin 1 "models/demo/head.tga"
//   pak1.pak                         models/demo/body.wal (compressed) and whatever else is added below
//   models/demo/head.tga             a loose TGA skin
//   env/32bit/e1m1{lf,ft,rt,bk,up,dn,tile}.tga   the sky of level "e1m1"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void WriteDemoModel(const std::string& dataDir);   // demo.mvm
void WriteDemoSkins(const std::string& dataDir);   // the demo model's skins
void WriteDemoSky(const std::string& dataDir);     // a level's sky pictures
void WriteDemoPak(const std::string& dataDir);     // pak1.pak (with every entry added so far) and a loose file

// Queues a file for pak1.pak; WriteDemoPak runs last and writes them all.
void AddDemoPakEntry(const std::string& gamePath, std::vector<uint8_t> bytes, bool compressed);
