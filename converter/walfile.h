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
