#include "importer/blendfile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unistd.h>

#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "platform/tempdir.h"

namespace {

constexpr int kDefaultSeconds = 300;
constexpr int kLinesShown = 8;

// Run by Blender once it has opened the file (arguments after "--": the
// glTF to write). It fails with a message for a scene without a mesh, so
// the error says so rather than the import finding an empty file.
constexpr std::string_view kExportScript = R"PY(import sys

import addon_utils
import bpy

# Blender 3.4's glTF add-on still calls numpy.bool, which NumPy 1.24 removed
# (Debian 12 ships both): the old name is given back before it runs.
try:
    import numpy

    if "bool" not in vars(numpy):  # asking NumPy for it prints a warning
        numpy.bool = bool
except ImportError:
    pass

out = sys.argv[sys.argv.index("--") + 1]
if not addon_utils.check("io_scene_gltf2")[1]:
    addon_utils.enable("io_scene_gltf2", default_set=True)
scene = bpy.context.scene
meshes = [o for o in scene.objects if o.type == "MESH" and o.visible_get()]
if not meshes:
    raise SystemExit('its scene "%s" holds no visible mesh' % scene.name)
# Modifiers (mirror, subdivision, ...) are applied as Blender shows them,
# unless that would lose shape keys, which the exporter drops from a mesh
# whose modifiers it applies.
apply = not any(o.data.shape_keys for o in meshes)
options = dict(filepath=out, export_format="GLB", use_active_scene=True, use_visible=True, export_apply=apply,
               export_animations=True, export_frame_range=False, export_nla_strips=True,
               export_force_sampling=True, export_cameras=False, export_lights=False)
# Options that a later Blender no longer has are left out.
properties = bpy.ops.export_scene.gltf.get_rna_type().properties
bpy.ops.export_scene.gltf(**{k: v for k, v in options.items() if k in properties.keys()})
)PY";

[[noreturn]] void Fail(const std::string& path, const std::string& text) { throw QorError(path + ": " + text); }

int TimeLimitSeconds()
{
    const char* text = std::getenv("QOR_BLENDER_TIMEOUT");
    if (!text || !*text)
        return kDefaultSeconds;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    return *end == '\0' && seconds > 0 && seconds <= 86400 ? static_cast<int>(seconds) : kDefaultSeconds;
}

// A folder of its own below the private temporary folder, removed with all
// it holds when the conversion ends, however it ends.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = PrivateTempDir() + "/blend-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            RaiseIoError(errno);
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace

bool IsBlendFile(const std::string& path)
{
    return path.size() > 6 && LowerAscii(path.substr(path.size() - 6)) == ".blend";
}

std::string BlenderProgram()
{
    const char* chosen = std::getenv("QOR_BLENDER");
    return FindProgram(chosen && *chosen ? chosen : "blender");
}

std::vector<uint8_t> BlendSceneAsGlb(const std::string& path, std::span<const uint8_t> bytes)
{
    const bool inMemory = !bytes.empty();
    if (!inMemory && !FileExists(path)) {
        // The standard text of a file that cannot be opened ("File not found").
        try {
            InputFile probe(path);
        } catch (const QorError& e) {
            Fail(path, e.what());
        }
    }
    const std::string blender = BlenderProgram();
    if (blender.empty())
        Fail(path, "Blender files are read through Blender, which is not installed; install it, or export glTF 2.0 "
                   "from Blender (File > Export > glTF 2.0)");

    ScratchFolder scratch;
    const std::string script = scratch.Path() + "/export.py";
    const std::string out = scratch.Path() + "/scene.glb";
    WriteFileAtomic(script, std::span(reinterpret_cast<const uint8_t*>(kExportScript.data()), kExportScript.size()));
    // An absolute path: Blender would take a name that starts with "-" as
    // an option.
    std::string source = std::filesystem::absolute(path).lexically_normal().string();
    if (inMemory) {
        source = scratch.Path() + "/scene.blend";
        WriteFileAtomic(source, bytes);
    }

    ChildOptions options;
    const int seconds = TimeLimitSeconds();
    options.timeLimit = std::chrono::seconds(seconds);
    // Blender's own temporary files go into the folder removed afterwards.
    options.environment = {"TMPDIR=" + scratch.Path()};
    // The file comes after --disable-autoexec, which keeps the scripts and
    // drivers that it holds from running while it opens.
    const std::vector<std::string> args = {"--background", "--factory-startup", "--disable-autoexec",
                                           "--python-exit-code", "3", source, "--python", script, "--", out};
    ChildRun run;
    try {
        run = RunChild(blender, args, options);
    } catch (const QorError& e) {
        Fail(path, "Blender (" + blender + ") could not be started: " + e.what());
    }
    const std::string tail = LastLines(run.output, kLinesShown);
    const std::string shown = tail.empty() ? std::string() : ":\n" + tail;
    if (run.timedOut)
        Fail(path, "Blender did not export the scene within " + std::to_string(seconds) +
                       (seconds == 1 ? " second" : " seconds") + " (QOR_BLENDER_TIMEOUT) and was stopped" + shown);
    if (run.exitStatus != 0 || !FileExists(out)) {
        const std::string how = run.signal ? "ended by signal " + std::to_string(run.signal)
                                           : "exit status " + std::to_string(run.exitStatus);
        Fail(path, "Blender could not export the scene (" + how + ")" + shown);
    }
    try {
        return ReadFileBytes(out);
    } catch (const QorError& e) {
        Fail(path, std::string("Blender's export cannot be read: ") + e.what());
    }
}
