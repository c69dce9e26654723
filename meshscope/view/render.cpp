#include "meshscope/view/render.h"

#include <cerrno>

#include "importer/importer.h"
#include "importer/sourcebuild.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/notify.h"
#include "meshscope/gamedata/skins.h"
#include "platform/logmessage.h"
#include "mvm/models.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/view/offscreengl.h"
#include "meshscope/view/skybox.h"

namespace {

// The loader reports a rejected version through the notification seam, which
// in a window is an error box; here it becomes the error of the render.
class NotifyCapture {
public:
    NotifyCapture()
    {
        SetNotifySink([this](const std::string& text) {
            if (text_.empty())
                text_ = text;
        });
    }
    ~NotifyCapture() { SetNotifySink({}); }
    NotifyCapture(const NotifyCapture&) = delete;
    NotifyCapture& operator=(const NotifyCapture&) = delete;

    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

TModel LoadRenderModel(const std::string& path)
{
    // The open sequence's loader passes over a missing file silently; a
    // render of nothing would be a wrong result, so it is an error here.
    if (DirectoryExists(path))
        throw QorError("is a folder, not a model file");
    if (!FileExists(path))
        RaiseIoError(ENOENT);
    NotifyCapture notified;
    TModel model;
    LogMessage("Loading: " + path);
    if (IsImportableModelFile(path)) {
        SourceBuild built = BuildSourceFile(path);
        for (const std::string& line : built.log)
            LogMessage(line);
        LoadModelFromBytes(model, built.bytes);
        SetStandInSkins(std::move(built.skinWals));
        return model;
    }
    SetStandInSkins({});
    LoadModel(model, path);
    if (!notified.Text().empty())
        throw QorError(notified.Text());
    if (!model.HasModel())
        throw QorError("not a model file");
    return model;
}

} // namespace

int32_t ResolveFrame(const TModel& model, const FrameChoice& choice)
{
    if (choice.byName) {
        for (int32_t i = 0; i < model.numFrames; ++i)
            if (FrameName(model, i) == choice.name)
                return i;
        throw QorError("the model has no frame named \"" + choice.name + "\"");
    }
    // A model without frames shows frame 0 as an empty view, as the window does.
    if (choice.index == 0 && choice.fraction == 0 && model.numFrames <= 0)
        return 0;
    // A fraction goes towards the next frame, which has to be there too.
    const int64_t last = choice.fraction > 0 ? int64_t(model.numFrames) - 2 : int64_t(model.numFrames) - 1;
    if (choice.index < 0 || choice.index > last)
        throw QorError("frame " + (choice.text.empty() ? std::to_string(choice.index) : choice.text) +
                       " is out of range (the model has " + std::to_string(model.numFrames) +
                       (model.numFrames == 1 ? " frame" : " frames") + ", 0 to " +
                       std::to_string(model.numFrames - 1) + ")");
    return static_cast<int32_t>(choice.index);
}

PngPicture RenderModelPicture(const RenderRequest& request)
{
    const int32_t width = request.width;
    const int32_t height = request.height;
    if (width < kMinRenderSide || width > kMaxRenderSide || height < kMinRenderSide || height > kMaxRenderSide)
        throw QorError("picture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range");

    TModel loaded;
    int32_t frame = 0;
    try {
        loaded = LoadRenderModel(request.modelPath);
        frame = ResolveFrame(loaded, request.frame);
        if (request.skin < 0 || request.skin >= kSkinSlots || (request.skin > 0 && request.skin >= loaded.numSkins))
            throw QorError("the model has no skin " + std::to_string(request.skin) + " (it has " +
                           std::to_string(loaded.numSkins > 0 ? loaded.numSkins : 0) +
                           (loaded.numSkins == 1 ? " skin" : " skins") + ")");
    } catch (const QorError& e) {
        throw QorError(request.modelPath + ": " + e.what());
    }

    OffscreenGL gl(width, height);
    // The window's order: its context is set up, sized and painted once
    // before a model is opened; then the skins, then the sky become textures;
    // then the picture is painted. That first paint matters: it leaves the
    // state (2D texturing on) in which the sky is drawn.
    InitGL(width, height);
    ResizeGL(width, height);
    FreeModel(Model);
    CurrentFrame = 0;
    PaintScene();
    struct TextureRelease {
        ~TextureRelease()
        {
            // The names die with the context; none may outlive it in a slot.
            LoadSkyBox("none");
            Model.skinTextures.fill(0);
        }
    } release;
    Model = std::move(loaded);
    LoadModelSkins(Model);
    if (!request.sky.empty())
        LoadSkyBox(request.sky);
    ApplyCameraPreset(request.view);
    CurrentFrame = frame;
    CurrentSkin = request.skin;
    if (request.fit)
        FitModelToView(double(width) / double(height));
    ShownAids = request.aids;
    FrameBlend blend;
    if (request.frame.fraction > 0)
        blend = {frame + 1, static_cast<float>(request.frame.fraction)};
    PaintScene(blend);

    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.color = PngColor::Rgb;
    picture.pixels = gl.ReadRgb();
    return picture;
}

void RenderModelToPng(const RenderRequest& request, const std::string& outPath)
{
    const std::vector<uint8_t> png = EncodePng(RenderModelPicture(request));
    WriteFileAtomic(outPath, png);
}
