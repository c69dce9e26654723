// 3D files in the viewer: opened from the menu or a drop they are built into
// a model and shown with their material's picture (PNG, JPEG, TGA) as the
// skin; Save model as
// writes the model on show, the file's own bytes for an .mvm.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "importer/sourcebuild.h"
#include "platform/errorbox.h"
#include "tests/support/gltfmaker.h"
#include "tests/support/jpegwriter.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/pngwriter.h"
#include "tests/support/qtlists.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "tests/support/viewerstart.h"
#include "mvm/models.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/shell/frameu.h"
#include "meshscope/shell/mesu.h"
#include "meshscope/shell/recentfiles.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/settings.h"
#include "meshscope/shell/windows.h"
#include "meshscope/view/viewu.h"

namespace {

using J = nlohmann::json;

// A red picture of 4 x 4.
std::vector<uint8_t> RedPicture()
{
    // One red, green and blue triple is appended per pixel, 48 values in all, so the count of 16
    // in the loop has to follow width times height.
    PngLayout p;
    p.width = p.height = 4;
    for (int i = 0; i < 16; ++i)
        p.samples.insert(p.samples.end(), {230, 20, 20});
    return MakePng(p);
}

// A large triangle facing the front camera, drawn both ways round, its
// picture embedded under a game path the data directory does not hold; two
// morph targets keyed one at a time ("stand1", "stand2").
std::vector<uint8_t> TriangleGlb()
{
    // Binary data goes through g, whose Floats and Shorts return the numbers that the JSON below
    // uses as accessor indices. The raw picture bytes are appended to g.bin by hand further down,
    // once those calls are done.
    GltfMaker g;
    const int pos = g.Floats({-40, -40, 0, 40, -40, 0, 0, 40, 0}, "VEC3", true);
    // All three corners share the texture coordinate (0.5, 0.5), so the whole triangle takes its
    // colour from one spot of the picture and a flipped or mirrored picture would look the same.
    const int uv = g.Floats({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, "VEC2");
    // The same three vertices are listed in both windings, so one face points at the camera
    // whatever side is culled. This is why the log is expected to count 2 triangles for 3
    // vertices.
    const int indices = g.Shorts({0, 1, 2, 0, 2, 1});
    // Morph targets hold offsets from the base positions: t0 leaves the triangle as it is, and t1
    // lifts the top corner by 5, from (0, 40, 0) to (0, 45, 0).
    const int t0 = g.Floats({0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC3", true);
    const int t1 = g.Floats({0, 0, 0, 0, 0, 0, 0, 5, 0}, "VEC3", true);
    J prim;
    prim["attributes"] = J{{"POSITION", pos}, {"TEXCOORD_0", uv}};
    prim["indices"] = indices;
    prim["material"] = 0;
    prim["targets"] = J::array({J{{"POSITION", t0}}, J{{"POSITION", t1}}});
    J mesh;
    mesh["primitives"] = J::array({prim});
    // The frame list is expected to show these names, in this order, once the file is open.
    mesh["extras"]["targetNames"] = J::array({"stand1", "stand2"});
    g.json["meshes"] = J::array({mesh});
    g.json["nodes"] = J::array({J{{"mesh", 0}}});
    g.json["scenes"] = J::array({J{{"nodes", J::array({0})}}});
    const int times = g.Floats({0, 1.0f / 15}, "SCALAR", true);
    // The weights are stored key by key, one value per target: the key at 0 has {1, 0} and the key
    // at 1/15 second has {0, 1}. Each key therefore shows exactly one target, which gives two
    // frames.
    const int weights = g.Floats({1, 0, 0, 1}, "SCALAR");
    J anim;
    anim["name"] = "stand";
    anim["samplers"] = J::array({J{{"input", times}, {"output", weights}}});
    anim["channels"] = J::array({J{{"sampler", 0}, {"target", J{{"node", 0}, {"path", "weights"}}}}});
    g.json["animations"] = J::array({anim});
    const std::vector<uint8_t> png = RedPicture();
    // The offset has to be taken before the insert, while the end of the buffer is still the place
    // where the picture will begin.
    const size_t at = g.bin.size();
    g.bin.insert(g.bin.end(), png.begin(), png.end());
    // The image below finds this view as the last entry of bufferViews, so no other view may be
    // added between here and there.
    g.json["bufferViews"].push_back(J{{"buffer", 0}, {"byteOffset", at}, {"byteLength", png.size()}});
    J material;
    material["pbrMetallicRoughness"]["baseColorTexture"]["index"] = 0;
    g.json["materials"] = J::array({material});
    g.json["textures"] = J::array({J{{"source", 0}}});
    g.json["images"] = J::array({J{{"name", "models/made/red.wal"},
                                   {"bufferView", g.json["bufferViews"].size() - 1},
                                   {"mimeType", "image/png"}}});
    return g.Glb();
}

} // namespace

// Each test drives a real main form through its menu actions and events, with the file dialogs and
// message boxes replaced by hooks. Qt Test runs the slots in the order they are declared,
// initTestCase once and init and cleanup around each test, so the files written at the start are
// shared and the form is not.
class OpenSourceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TMainForm> main_;
    // Texts of the message boxes since init. An empty list after opening a file means that no
    // error was reported.
    QStringList boxes_;
    // Queued dialog answers, taken from the front. An empty queue gives an empty string, which
    // stands for a cancelled dialog. init does not clear these lists, so a test has to use up what
    // it adds or the next one will receive it.
    QStringList openAnswers_, saveAnswers_;
    std::string dir_;

    // The answer has to be queued before the click, because the click handler asks the dialog hook
    // for the path.
    void Open(const std::string& path)
    {
        openAnswers_ << QString::fromStdString(path);
        main_->OpenModel1Click();
    }

private slots:
    void initTestCase()
    {
        // cleanup destroys the only main window after every test, and without this Qt could take
        // that as the moment to quit the application.
        QApplication::setQuitOnLastWindowClosed(false);
        dir_ = ScratchDir("opensource");
        SetMessageHook([this](const QString&, const QString& text) { boxes_ << text; });
        SetOpenModelDialog([this](QWidget*, const QString&) { return openAnswers_.isEmpty() ? QString() : openAnswers_.takeFirst(); });
        SetSaveModelDialog([this](QWidget*, const QString&) { return saveAnswers_.isEmpty() ? QString() : saveAnswers_.takeFirst(); });
        WriteBytes(dir_ + "/made.glb", TriangleGlb());
        // A bare 12-byte GLB header: the magic, version 2 and a total length of 0xFFFF, that is
        // 65535 bytes. The file stops after the header, which is what the "ends early" message is
        // expected to report.
        WriteBytes(dir_ + "/bad.glb", {'g', 'l', 'T', 'F', 2, 0, 0, 0, 0xFF, 0xFF, 0, 0});
        MvmBuilder::OneTriangle(1).WriteTo(dir_ + "/one.mvm");
        // The directory is left empty on purpose, so that no skin can be found there and the
        // material's own picture has to be used.
        std::filesystem::create_directories(dir_ + "/data");
        WriteViewerSettingsFor(dir_ + "/data");
    }

    void init()
    {
        boxes_.clear();
        // This is a global that outlives the form, so without the reset a test would start on the
        // frame the previous one ended on.
        CurrentFrame = 0;
        main_ = std::make_unique<TMainForm>();
        main_->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    }

    void cleanup() { main_.reset(); }

    void aGlbIsBuiltAndShownWithItsPicture()
    {
        const std::string path = dir_ + "/made.glb";
        // Counting the lines first lets mid(start) below pick out only what this opening adds to
        // the log.
        const qsizetype start = Windows().messageForm->Lines().size();
        QVERIFY(!main_->SaveModelAs1->isEnabled());
        Open(path);
        QVERIFY2(boxes_.isEmpty(), qPrintable(boxes_.join('\n')));
        QVERIFY(Model.HasModel());
        QCOMPARE(main_->windowTitle(), QString::fromStdString("Model viewer [" + path + "]"));
        QCOMPARE(ListLines(Windows().frameForm->ListBox1), (QStringList{"stand1", "stand2"}));
        const QStringList log = Windows().messageForm->Lines().mid(start);
        QCOMPARE(log.value(0), QString::fromStdString("Loading: " + path));
        QVERIFY2(log.value(1).startsWith(QString::fromStdString("Read " + path + ": 3 vertices, 2 frames")), qPrintable(log.join('\n')));
        // Exactly one line may match, so a model that was built twice would fail here as well.
        QVERIFY2(log.filter(QRegularExpression("^Built: 3 vertices, 2 triangles, 2 frames, ")).size() == 1, qPrintable(log.join('\n')));
        QVERIFY(main_->SaveModelAs1->isEnabled());

        // The data directory holds no skin: the material's red picture stands in.
        main_->Front1->trigger();
        // grabFramebuffer draws the view before it returns the image, so there is no need to wait
        // for a paint event.
        const QImage picture = Windows().viewForm->GLView->grabFramebuffer();
        const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        // The picture is (230, 20, 20). The wide limits let shading darken red to about half while
        // green and blue must stay low.
        QVERIFY2(centre.red() > 120 && centre.green() < 60 && centre.blue() < 60, qPrintable(centre.name()));
    }

    void objSkinsOfJpegAndTgaPicturesAreShown()
    {
        // The triangle of the glTF above as an OBJ whose material names its
        // picture as a Windows tool writes it; the file's case differs.
        const struct {
            // mapKd is the path as written in the material, file is where the picture really lies
            // under the case's folder. The JPEG case differs in slashes and letter case; the TGA
            // case names a folder on a drive, and only its last part, skin.tga, matches the file
            // beside the OBJ.
            const char* name;
            std::vector<uint8_t> picture;
            const char* mapKd;
            const char* file;
            QColor colour;
        } cases[] = {
            {"jpeg", MakeJpeg(RgbJpeg(16, 16, [](int, int) { return 0x20D040u; })), ".\\maps\\Skin.JPG", "maps/skin.jpg",
             QColor(0x20, 0xD0, 0x40)},
            {"tga", MakeTga(TrueColorTga(8, 8, 24, false, [](int, int) { return 0xFF2040E0u; })), "C:\\art\\skin.tga",
             "skin.tga", QColor(0x20, 0x40, 0xE0)},
        };
        for (const auto& c : cases) {
            const std::string folder = dir_ + "/" + c.name;
            std::filesystem::create_directories(folder + "/maps");
            WriteBytes(folder + "/" + c.file, c.picture);
            const std::string mtl = std::string("newmtl skin\nmap_Kd ") + c.mapKd + "\n";
            WriteBytes(folder + "/tri.mtl", std::vector<uint8_t>(mtl.begin(), mtl.end()));
            // The face is given twice with opposite winding and one shared texture coordinate, for
            // the same reasons as in the glTF triangle.
            const std::string obj = "mtllib tri.mtl\nv -40 -40 0\nv 40 -40 0\nv 0 40 0\nvt 0.5 0.5\n"
                                    "usemtl skin\nf 1/1 2/1 3/1\nf 1/1 3/1 2/1\n";
            WriteBytes(folder + "/tri.obj", std::vector<uint8_t>(obj.begin(), obj.end()));

            const qsizetype start = Windows().messageForm->Lines().size();
            Open(folder + "/tri.obj");
            QVERIFY2(boxes_.isEmpty(), qPrintable(boxes_.join('\n')));
            const QStringList log = Windows().messageForm->Lines().mid(start);
            // No log line may mention a picture. The lines include the path, so the folder names
            // must not contain that word either.
            QVERIFY2(log.filter("picture").isEmpty(), qPrintable(log.join('\n')));
            main_->Front1->trigger();
            const QImage shot = Windows().viewForm->GLView->grabFramebuffer();
            const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
            // The distance is the sum of the differences over the three channels. For a wanted
            // (32, 208, 64), a shot of (40, 200, 60) gives 8 + 8 + 4 = 20 and passes; the margin
            // leaves room for JPEG loss and drawing.
            const int off = std::abs(centre.red() - c.colour.red()) + std::abs(centre.green() - c.colour.green()) +
                            std::abs(centre.blue() - c.colour.blue());
            QVERIFY2(off < 40, qPrintable(QString(c.name) + ": " + centre.name()));
        }
    }

    void saveModelAsWritesTheModelOnShow()
    {
        // Built from a 3D file: the bytes the build gives, which load again.
        Open(dir_ + "/made.glb");
        const std::string saved = dir_ + "/saved";
        // This answer has no extension, and the file is read back below as saved.mvm, so saving
        // has to add the ending itself.
        saveAnswers_ << QString::fromStdString(saved);
        main_->SaveModelAs1->trigger();
        QVERIFY2(boxes_.isEmpty(), qPrintable(boxes_.join('\n')));
        const std::vector<uint8_t> bytes = ReadBytes(saved + ".mvm");
        // The file is built a second time for the comparison, so this also requires that the same
        // source gives the same bytes on each build.
        QVERIFY(bytes == BuildSourceFile(dir_ + "/made.glb").bytes);
        TModel back;
        LoadModelFromBytes(back, bytes);
        QCOMPARE(back.numFrames, 2);

        // An .mvm: its own bytes, whatever they hold beyond what the viewer reads.
        Open(dir_ + "/one.mvm");
        // One answer serves the two save actions that follow: the first takes it, and the second
        // finds the queue empty and so acts as a cancelled dialog.
        saveAnswers_ << QString::fromStdString(dir_ + "/copy.mvm");
        main_->SaveModelAs1->trigger();
        QVERIFY(ReadBytes(dir_ + "/copy.mvm") == ReadBytes(dir_ + "/one.mvm"));

        // Cancelling writes nothing.
        main_->SaveModelAs1->trigger();
        QVERIFY(!std::filesystem::exists(dir_ + "/one.mvm.mvm"));
    }

    void aDroppedGlbOpensAndABadOneIsReported()
    {
        // The events keep only a pointer to this object, so it has to live until both have been
        // sent.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir_ + "/made.glb"))});
        const QPoint at = main_->rect().center();
        // The events are made and sent by hand, as there is no real drag. Acceptance of the enter
        // event is checked because a window system delivers a drop only to a window that accepted
        // the drag.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main_.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main_.get(), &drop);
        // The check is retried while events are processed, so it holds whether the drop opens the
        // file at once or a little later.
        QTRY_VERIFY(Model.HasModel());
        QCOMPARE(Windows().frameForm->ListBox1->count(), 2);

        Open(dir_ + "/bad.glb");
        QCOMPARE(boxes_.size(), 1);
        QVERIFY2(boxes_.first().contains("ends early"), qPrintable(boxes_.first()));
        // A failed opening does not leave the earlier model on show: the model from the drop is
        // gone and saving is disabled again.
        QVERIFY(!Model.HasModel());
        QVERIFY(!main_->SaveModelAs1->isEnabled());
    }

    // A Blender file goes through Blender (here a stand-in that writes the
    // triangle's glTF where it is asked to), from the menu, a drop and Open
    // recent; without Blender the box says what to do.
    void aBlendFileIsReadThroughBlenderOrSaysWhatToDo()
    {
        const std::string standIn = dir_ + "/stand-in-blender";
        // The script drops arguments until "--" is first, so "$2" is the argument right after it,
        // the output path. With "-- out.glb" left over, made.glb is copied to out.glb.
        WriteText(standIn, "#!/bin/sh\nwhile [ \"$1\" != -- ]; do shift; done\ncp '" + dir_ + "/made.glb' \"$2\"\n");
        std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
        const std::string path = dir_ + "/scene.blend";
        WriteText(path, "BLENDER-v304");
        qputenv("QOR_BLENDER", QByteArray::fromStdString(standIn));

        const qsizetype start = Windows().messageForm->Lines().size();
        Open(path);
        QVERIFY2(boxes_.isEmpty(), qPrintable(boxes_.join('\n')));
        QCOMPARE(ListLines(Windows().frameForm->ListBox1), (QStringList{"stand1", "stand2"}));
        const QStringList log = Windows().messageForm->Lines().mid(start);
        QVERIFY2(log.value(1).startsWith(QString::fromStdString("Read " + path + " through Blender: 3 vertices, 2 frames")),
                 qPrintable(log.join('\n')));
        // The recent list has to keep the .blend path the user chose, not the glTF file that was
        // read on the way.
        QCOMPARE(RecentModels().value(0), QString::fromStdString(path));

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QDragEnterEvent enter(main_->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main_.get(), &enter);
        QVERIFY(enter.isAccepted());

        qputenv("QOR_BLENDER", QByteArray::fromStdString(dir_ + "/no-blender-here"));
        Open(path);
        // The variable is removed before the checks, because a failing QCOMPARE returns from the
        // test at once and would leave it set for whatever runs next.
        qunsetenv("QOR_BLENDER");
        QCOMPARE(boxes_, QStringList{QString::fromStdString(
                             path + ": Blender files are read through Blender, which is not installed; install it, or "
                                    "export glTF 2.0 from Blender (File > Export > glTF 2.0)")});
        QVERIFY(!Model.HasModel());
    }
};

// The Q_OBJECT class is declared in this .cpp, so the moc output has to be included here, after
// the class.
QTEST_MAIN(OpenSourceTest)
#include "opensource_qtest.moc"
