// The pieces of the demo data directory, each written by its own file.
//
// What the demo holds (the names the pieces agree on):
//   demo.mvm                         the demo model (version 2), a small figure, at the top of the data
//                                    directory; frames walk01..walk08 and stand01..stand04; skin 0
//                                    "models/demo/body.wal", skin 1 "models/demo/overalls.tga" (another
//                                    outfit on the same layout, shown by a double-click in the skin list)
//   pak1.pak                         models/demo/body.wal (compressed) and whatever else is added below
//   models/demo/overalls.tga         a loose TGA skin
//   env/32bit/e1m1{lf,ft,rt,bk,up,dn,tile}.tga   the sky of level "e1m1"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void WriteDemoModel(const std::string& dataDir);   // demo.mvm
void WriteDemoSkins(const std::string& dataDir);   // the demo model's skins
void WriteDemoSky(const std::string& dataDir);     // a level's sky pictures
void WriteDemoPak(const std::string& dataDir);     // pak1.pak (with every entry added so far) and a loose file

// CONFIG_DIR/meshscope/qormdl.ini: the viewer's settings for the demo, the
// tool windows placed beside a main window of kDemoMainGeometry (meshscope
// --geometry) on a 1280 x 1024 screen.
void WriteDemoSettings(const std::string& configDir, const std::string& dataDir);
// The main window inside its frame, the frame at the top left corner.
inline constexpr const char* kDemoMainGeometry = "858x999+0+0";

// Queues a file for pak1.pak; WriteDemoPak runs last and writes them all.
void AddDemoPakEntry(const std::string& gamePath, std::vector<uint8_t> bytes, bool compressed);

// The skin layout that the model and its skins share: a square picture of
// 4 x 4 cells, one row per part and one column per kind of face. A part's
// left and right side share the side cell, drawn as seen on its left side
// (front at the cell's left edge); the top and the bottom share the end cell.
enum DemoPart { kDemoHead, kDemoTorso, kDemoArm, kDemoLeg, kDemoParts };
enum DemoFaceKind { kDemoFront, kDemoBack, kDemoSide, kDemoEnd, kDemoFaceKinds };
inline constexpr int kDemoSkinSide = 256;
inline constexpr int kDemoCell = kDemoSkinSide / 4;
