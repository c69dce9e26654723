// Finding game files in the data directory (loose, or in pak1.pak, pak2.pak,
// ...) and the viewer's WAL reader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The data directory is read afresh at every lookup from its source (the
// options dialog's QorPath field); tests set their own source.
void SetDataDirSource(std::function<std::string()> source);
std::string DataDirectory();

// Package directories are kept between lookups (each read again when its
// file changes); those of another data directory than the one now in use
// are let go. Every lookup calls this first.
void ForgetOtherDataDirectories();

std::string LoosePath(const std::string& gamePath);
std::string PakPath(int number);
bool InPakFiles(const std::string& gamePath);
bool GameFileExists(const std::string& gamePath);
// Where a lookup finds `gamePath` now: the loose file's path, or the path of
// the first package that lists it; "" when it is found nowhere.
std::string GameFileSource(const std::string& gamePath);
// 0 found and written to destination, 1 found nowhere. `written`, when
// given, receives the bytes that the destination was given.
int ExtractGameFile(const std::string& gamePath, const std::string& destination,
                    std::vector<uint8_t>* written = nullptr);

// Level 0 of a WAL in the game data as red, green, blue bytes, first row first.
// Empty (and width/height unset) when the file is missing or not extracted.
struct RgbPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3
};
bool ReadWalRgb(const std::string& gamePath, RgbPicture& out);

// The decoding step of ReadWalRgb on the bytes of a WAL file (fuzzed).
RgbPicture DecodeWalRgb(const std::vector<uint8_t>& file);
