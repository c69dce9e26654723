/*
 * Writes one frame as OBJ text with a material file and the skin pictures, all built in memory and
 * returned as a list of files. The vertex, texture and normal lines come out in one common vertex
 * order, so a face corner uses a single number for all three. The faces are then grouped by
 * primitive, and the material file gets an entry for each of these groups, with or without a
 * picture. Names that appear in both texts come from shared helpers or the same companion base,
 * since a reader links the files by those names alone.
 */
#include "meshscope/export/objwriter.h"

#include <charconv>
#include <new>

#include "platform/ioerror.h"
#include "platform/paths.h"

namespace {

// Numbers in their shortest form that reads back to the same value, with a
// "." whatever the locale.
template <typename T>
void AppendNumber(std::string& out, T value)
{
    // The shortest form of a float or double fits well within 32 characters; if conversion failed,
    // nothing would be appended.
    char buf[32];
    auto [end, err] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, err == std::errc() ? end : buf);
}

void AppendVector(std::string& out, const char* keyword, const float* v, int n)
{
    out += keyword;
    for (int i = 0; i < n; ++i) {
        out += ' ';
        AppendNumber(out, v[i]);
    }
    out += '\n';
}

// A name on an OBJ line: a control character (a line break above all) would
// end the line early, so it becomes "_".
std::string LineText(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return text;
}

// Used for both "usemtl" and "newmtl", which must match to the letter.
std::string MaterialName(int32_t slot) { return slot == kNoSkinSlot ? "untextured" : "skin" + std::to_string(slot); }


std::vector<uint8_t> ToBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

} // namespace

std::vector<ExportFile> BuildObj(const ObjExport& what, const std::string& path, const std::string& companionBase)
{
    const ExportMesh& mesh = *what.mesh;
    const ExportFrame& frame = mesh.frames.front();
    const std::string mtlName = ExtractFileName(companionBase) + ".mtl";
    return RaiseOutOfMemoryFrom([&] {
        std::string obj;
        // An estimate to save regrowth; the text may exceed it.
        obj.reserve(size_t(mesh.vertexCount) * 96 + mesh.TriangleCount() * 40 + 256);
        obj += "# meshscope export: frame " + std::to_string(frame.number) + " \"" + LineText(Latin1ToUtf8(frame.name)) +
               "\"\n";
        obj += "mtllib " + LineText(mtlName) + "\n";
        obj += "o " + LineText(what.name) + "\n";
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            AppendVector(obj, "v", frame.positions.data() + size_t(v) * 3, 3);
        // OBJ counts t from the bottom of the picture, the viewer from its top row.
        for (const auto& p : mesh.primitives) {
            // These lines line up with the "v" lines only if the primitives' vertices follow one
            // another without gaps in the order of the list.
            for (uint32_t v = 0; v < p.vertexCount; ++v) {
                obj += "vt ";
                AppendNumber(obj, p.texCoords[size_t(v) * 2]);
                obj += ' ';
                // A coordinate of 0.25 from the top is written as 0.75.
                AppendNumber(obj, 1.0 - double(p.texCoords[size_t(v) * 2 + 1]));
                obj += '\n';
            }
        }
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            AppendVector(obj, "vn", frame.normals.data() + size_t(v) * 3, 3);
        for (const auto& p : mesh.primitives) {
            obj += "usemtl " + MaterialName(p.slot) + "\n";
            for (size_t i = 0; i < p.indices.size(); i += 3) {
                obj += 'f';
                for (size_t k = 0; k < 3; ++k) {
                    // OBJ counts from 1 across the whole file, while indices count from 0 within a
                    // primitive: firstVertex 100 and index 2 give 103.
                    const std::string n = std::to_string(uint64_t(p.firstVertex) + p.indices[i + k] + 1);
                    obj += ' ' + n + '/' + n + '/' + n;
                }
                obj += '\n';
            }
        }

        std::string mtl = "# meshscope export\n";
        std::vector<ExportFile> pictures;
        for (const auto& p : mesh.primitives) {
            mtl += "\nnewmtl " + MaterialName(p.slot) + "\nKd 1 1 1\n";
            const ExportSkin* skin = p.slot == kNoSkinSlot ? nullptr : SkinOfSlot(*what.skins, p.slot);
            if (skin && !skin->png.empty()) {
                // The same name goes into the map_Kd line and the picture's path, so the reference
                // finds the file beside the ".mtl".
                const std::string png = ExtractFileName(companionBase) + "_skin" + std::to_string(p.slot) + ".png";
                mtl += "map_Kd " + LineText(png) + "\n";
                pictures.push_back({ExtractFilePath(companionBase) + png, {skin->png}});
            }
        }

        std::vector<ExportFile> files(2);
        files[0].path = path;
        files[0].parts.push_back(ToBytes(obj));
        files[1].path = companionBase + ".mtl";
        files[1].parts.push_back(ToBytes(mtl));
        for (auto& f : pictures)
            files.push_back(std::move(f));
        return files;
    });
}
