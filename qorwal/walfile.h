// The converter's WAL writer and reader, on its TFast256 picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fastbmp/fast256.h"

void WriteWal(const std::string& fileName, const TFast256& picture);
std::vector<uint8_t> WalBytes(const std::string& fileName, const TFast256& picture);
void ReadWal(const std::string& fileName, TFast256& picture);
void ReadWalBytes(const std::vector<uint8_t>& file, TFast256& picture);

// The files the converter writes, from its menu, its batches and its
// command line alike.
enum class SavedFormat { Wal, Bmp, Png };
// A picture export's format by its name: ".png" is a PNG, any other name a BMP.
SavedFormat PictureFormatOf(const std::string& fileName);
// The file's bytes (a WAL's name field holds `fileName`'s own name).
std::vector<uint8_t> SavedBytes(SavedFormat format, const std::string& fileName, const TFast256& picture);
// Writes them atomically.
void SaveAs(SavedFormat format, const std::string& fileName, const TFast256& picture);
