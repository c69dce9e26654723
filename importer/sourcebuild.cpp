#include "importer/sourcebuild.h"

#include "importer/importer.h"
#include "mvm/mvmwriter.h"
#include "platform/ioerror.h"

SourceBuild BuildSourceFile(const std::string& path)
{
    SourceBuild out;
    ImportResult imported;
    try {
        imported = ImportModelFiles({path}, {});
    } catch (const QorError& e) {
        // The callers name the file themselves.
        const std::string text = e.what();
        throw QorError(text.starts_with(path + ": ") ? text.substr(path.size() + 2) : text);
    }
    out.log = std::move(imported.log);
    BuiltModel built = BuildMvm(imported.model, {});
    for (const std::string& note : built.notes)
        out.log.push_back(note);
    out.log.push_back("Built: " + BuildSummary(built.stats));
    out.bytes = std::move(built.bytes);
    // A picture the skin cannot be made of leaves its slot to the game data
    // (and empty when that has none): the model still shows.
    for (const MaterialPicture& picture : imported.pictures) {
        std::vector<uint8_t> wal;
        if (!picture.file.empty()) {
            try {
                wal = SkinWalBytes(picture.file, picture.gamePath);
            } catch (const QorError& e) {
                out.log.push_back("Skin " + std::to_string(picture.slot) + ": its picture cannot be used (" + e.what() + ")");
            }
        }
        out.skinWals.push_back(std::move(wal));
    }
    return out;
}
