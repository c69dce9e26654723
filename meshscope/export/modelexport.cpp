/*
 * Runs an export from the output path to the files on disk. ExportModel picks the format from the
 * extension, builds the mesh, loads the skins that its primitives use, and passes both to the
 * writer for that format. The mesh has to come before the skins because its primitives say which
 * slots are needed. The writers receive pointers to locals of the branch, so their input must not
 * be kept after the call.
 */
#include "meshscope/export/modelexport.h"

#include <algorithm>

#include "platform/ioerror.h"
#include "platform/paths.h"
#include "meshscope/export/exportfiles.h"
#include "meshscope/export/exportmesh.h"
#include "meshscope/export/gltfwriter.h"
#include "meshscope/export/objwriter.h"
#include "platform/logmessage.h"
#include "mvm/sequences.h"

namespace {

// The skin slots that the primitives use, in slot order.
std::vector<int32_t> UsedSlots(const ExportMesh& mesh)
{
    // Nothing is sorted or merged here: order and uniqueness come from the primitives.
    std::vector<int32_t> slots;
    for (const auto& p : mesh.primitives)
        if (p.slot != kNoSkinSlot)
            slots.push_back(p.slot);
    return slots;
}

} // namespace

bool ExportFormatOf(const std::string& path, ExportFormat& format)
{
    const std::string ext = ExtractFileExt(path);
    if (ext == ".glb")
        format = ExportFormat::Glb;
    else if (ext == ".gltf")
        format = ExportFormat::Gltf;
    else if (ext == ".obj")
        format = ExportFormat::Obj;
    else
        return false;
    // A name with nothing left once the extension is cut off is refused, though `format` is
    // already set by then.
    return !ExtractFileName(ChangeFileExt(path, "")).empty();
}

std::string CompanionBase(const std::string& path)
{
    std::string name = ExtractFileName(ChangeFileExt(path, ""));
    // Bytes from 0x80 up stay, so UTF-8 names survive. "my ogre#1.obj" gives "my_ogre_1";
    // different names can therefore share one base.
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool keep = u >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.' || c == '+';
        if (!keep)
            c = '_';
    }
    return ExtractFilePath(path) + name;
}

std::vector<std::string> ExportModel(const TModel& model, const std::string& path, const ExportOptions& options)
{
    ExportFormat format;
    if (!ExportFormatOf(path, format))
        throw QorError("Cannot export to \"" + path + "\": the name must end in .glb, .gltf or .obj");

    // Calling an empty std::function throws, so a missing callback is replaced by one that does
    // nothing.
    const ExportWarning warn = options.warn ? options.warn : [](const std::string&) {};
    const std::string name = options.name.empty() ? ExtractFileName(ChangeFileExt(path, "")) : options.name;
    const std::string base = CompanionBase(path);

    std::vector<ExportFile> files;
    if (format == ExportFormat::Obj) {
        const ExportMesh mesh = BuildExportMesh(model, {options.frame});
        const std::vector<ExportSkin> skins = LoadExportSkins(model, UsedSlots(mesh), warn);
        files = BuildObj({&mesh, &skins, name}, path, base);
    } else {
        const ExportMesh mesh = BuildExportMesh(model, AllFrames(model));
        const std::vector<ExportSkin> skins = LoadExportSkins(model, UsedSlots(mesh), warn);
        const GltfExport what{&mesh, &skins, SplitSequences(model), name};
        files = format == ExportFormat::Glb ? BuildGlb(what, path) : BuildGltf(what, path, base);
    }
    // Reached after all contents are built in memory, so an error while building leaves no files
    // behind.
    WriteExportFiles(files);

    std::vector<std::string> written;
    for (const auto& f : files) {
        LogMessage("Exported: " + f.path);
        written.push_back(f.path);
    }
    return written;
}
