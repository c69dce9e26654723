// Blender's own files (.blend) read through Blender: no library reads the
// files of current Blender versions, so Blender itself, when it is
// installed, exports the file's scene as a binary glTF, which the import
// then reads as any other. Blender runs in the background with its factory
// settings and with scripts in files kept from running; it is started with
// an argument list (no shell), a time limit, and its files in a folder of
// our private temporary folder that is removed on every path. No Qt.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// True for a name that ends in ".blend", whatever its case.
bool IsBlendFile(const std::string& path);

// The Blender that converts: the program that QOR_BLENDER names (a path,
// or a name looked up on PATH), else "blender" on PATH; empty when there is
// none.
std::string BlenderProgram();

// The scene of the .blend at `path` as the bytes of a binary glTF, exported
// by Blender with the animations of its actions and NLA tracks. `bytes`,
// when given, are the file's content (read from somewhere other than
// `path`). Raises a QorError whose text begins with `path` and ": ": when
// the file is missing, when no Blender is installed (with what to do
// instead), when Blender fails (its last lines of output) or takes longer
// than the time limit (QOR_BLENDER_TIMEOUT seconds, default 300).
std::vector<uint8_t> BlendSceneAsGlb(const std::string& path, std::span<const uint8_t> bytes = {});
