// Helpers shared by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh empty folder below the test's private scratch folder.
std::string ScratchDir(const std::string& name);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
