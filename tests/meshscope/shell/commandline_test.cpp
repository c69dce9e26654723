// The command line of meshscope as parsed: each form, its defaults, and the
// usage errors (one line that names the culprit).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/version.h"
#include "tests/support/testsupport.h"
#include "meshscope/shell/commandline.h"

namespace {

using Args = std::vector<std::string>;

// An empty argument list has to parse, with no complaint that the model is missing. A MODEL is
// demanded by --render and --export alone, as the rows of UsageErrorsNameTheCulprit show, so the
// window may open with an empty modelPath.
TEST(CommandLine, NoArgumentsStartTheWindowAsBefore)
{
    const ParsedCommandLine p = ParseViewerCommandLine({});
    // ASSERT stops the test here, because the options of a failed parse prove nothing about the
    // defaults. The parser's own message is printed with the failure.
    ASSERT_TRUE(p.Ok()) << p.error;
    EXPECT_EQ(p.options.mode, ViewerMode::Window);
    EXPECT_EQ(p.options.modelPath, "");
    EXPECT_EQ(p.options.dataDir, "");
    EXPECT_FALSE(p.options.animate);
    EXPECT_FALSE(p.options.verbose);
}

// Each row pairs an argument list with a check of the options that row is about, and the loop at
// the end parses and checks the rows one by one. A new form of the command line needs a new row
// and no other change.
TEST(CommandLine, GoodFormsSetWhatTheyName)
{
    // The folder must exist, because --data refuses a path that is not a folder and the rows using
    // it would then fail to parse.
    const std::string dir = ScratchDir("cmdline-data");
    struct Case {
        const char* what;
        Args args;
        // A std::function is used since some of the checks capture dir by reference, which a plain
        // function pointer could not hold. The table and dir share this scope, so the references
        // stay valid while the loop runs.
        std::function<void(const ViewerOptions&)> check;
    };
    // Help and version win over the rest of the line: "--help --bogus" parses as Help, although
    // --bogus by itself is a usage error in the other table, and "--version" after a model still
    // gives Version. After a bare "--" the parser stops looking for options, so "--odd.mvm"
    // becomes the model.
    const Case cases[] = {
        {"a model opens in the window", {"models/a.mvm"},
         [](const ViewerOptions& o) {
             EXPECT_EQ(o.mode, ViewerMode::Window);
             EXPECT_EQ(o.modelPath, "models/a.mvm");
         }},
        {"data, animate and verbose go with the window", {"--data", dir, "--animate", "--verbose", "a.mvm"},
         [&](const ViewerOptions& o) {
             EXPECT_EQ(o.dataDir, dir);
             EXPECT_TRUE(o.animate);
             EXPECT_TRUE(o.verbose);
             EXPECT_EQ(o.modelPath, "a.mvm");
         }},
        {"a value may follow an equals sign", {"--data=" + dir},
         [&](const ViewerOptions& o) { EXPECT_EQ(o.dataDir, dir); }},
        {"render defaults: 512x512, frame 0, the 3D view, no sky", {"--render", "out.png", "m.mvm"},
         [](const ViewerOptions& o) {
             EXPECT_EQ(o.mode, ViewerMode::Render);
             EXPECT_EQ(o.renderPath, "out.png");
             // In render mode the model is read from the render settings, whereas the window and
             // export rows read it from modelPath beside them.
             EXPECT_EQ(o.render.modelPath, "m.mvm");
             EXPECT_EQ(o.render.width, 512);
             EXPECT_EQ(o.render.height, 512);
             // The byName flag decides which half of the frame choice counts: false means the
             // index, true means the name.
             EXPECT_FALSE(o.render.frame.byName);
             EXPECT_EQ(o.render.frame.index, 0);
             EXPECT_EQ(o.render.view, CameraPreset::ThreeD);
             EXPECT_EQ(o.render.sky, "");
         }},
        {"render choices in any order, model first",
         {"m.mvm", "--view", "weapon", "--size", "640x480", "--sky", "e1m1", "--frame", "12", "--render=o.png"},
         [](const ViewerOptions& o) {
             // Here --view, --size, --sky and --frame all come before --render. The parser
             // therefore cannot refuse a render choice when it meets one; it has to see the whole
             // line before it can say that --render is missing.
             EXPECT_EQ(o.mode, ViewerMode::Render);
             EXPECT_EQ(o.render.width, 640);
             EXPECT_EQ(o.render.height, 480);
             EXPECT_EQ(o.render.view, CameraPreset::Weapon);
             EXPECT_EQ(o.render.sky, "e1m1");
             EXPECT_EQ(o.render.frame.index, 12);
         }},
        {"one number is a square", {"--render", "o.png", "--size", "16", "m.mvm"},
         [](const ViewerOptions& o) {
             // A single N sets both sides. 16 is also the smallest side accepted, so this row
             // holds the lower limit while 15 is refused in the error table.
             EXPECT_EQ(o.render.width, 16);
             EXPECT_EQ(o.render.height, 16);
         }},
        {"the largest size", {"--render", "o.png", "--size", "8192X8192", "m.mvm"},
         [](const ViewerOptions& o) { EXPECT_EQ(o.render.width, 8192); }},
        {"no geometry: maximized", {"m.mvm"}, [](const ViewerOptions& o) { EXPECT_FALSE(o.geometry); }},
        {"a size and a place", {"--geometry", "852x990+0+4", "m.mvm"},
         [](const ViewerOptions& o) {
             // The geometry is absent unless asked for, so it is tested before it is read through
             // the arrow. A failed ASSERT leaves just this lambda, and the loop carries on with
             // the next row.
             ASSERT_TRUE(o.geometry);
             EXPECT_EQ(o.geometry->width, 852);
             EXPECT_EQ(o.geometry->height, 990);
             // "852x990+0+4" splits into width 852, height 990, left 0 and top 4.
             EXPECT_EQ(o.geometry->left, 0);
             EXPECT_EQ(o.geometry->top, 4);
             // A left or top of 0 is a real position, so the numbers cannot tell a window at the
             // corner from one with no place given. The placed flag carries that difference.
             EXPECT_TRUE(o.geometry->placed);
         }},
        {"a size alone", {"--geometry=640X480"},
         [](const ViewerOptions& o) {
             // The capital X separates the sides as well as the small one does, and the value may
             // be joined to the option by an equals sign.
             ASSERT_TRUE(o.geometry);
             EXPECT_EQ(o.geometry->height, 480);
             EXPECT_FALSE(o.geometry->placed);
         }},
        {"a frame that is not all digits is a name", {"--render", "o.png", "--frame", "walk01", "m.mvm"},
         [](const ViewerOptions& o) {
             // One character that is not a digit makes the whole text a name, even though "walk01"
             // ends in digits.
             EXPECT_TRUE(o.render.frame.byName);
             EXPECT_EQ(o.render.frame.name, "walk01");
         }},
        {"a huge frame number stays a number", {"--render", "o.png", "--frame", "99999999999999999999999", "m.mvm"},
         [](const ViewerOptions& o) {
             // The number has more digits than an int64_t can hold. It must neither turn into a
             // name nor wrap round to a small or negative index, which could pick a real frame.
             // The exact value is left open: anything above 2 to the 40th will do.
             EXPECT_FALSE(o.render.frame.byName);
             EXPECT_GT(o.render.frame.index, int64_t(1) << 40);
         }},
        {"each view name", {"--render", "o.png", "--view", "front", "--view", "side", "m.mvm"},
         [](const ViewerOptions& o) { EXPECT_EQ(o.render.view, CameraPreset::Side); }},
        {"fit is the 3D view fitted", {"--render", "o.png", "--view", "fit", "m.mvm"},
         [](const ViewerOptions& o) {
             // "fit" sets two things, the 3D preset and a flag beside it. A repeated --view is
             // allowed and the last one wins, so a later "front" has to clear the flag as well as
             // change the preset; the next row checks that.
             EXPECT_EQ(o.render.view, CameraPreset::ThreeD);
             EXPECT_TRUE(o.render.fit);
         }},
        {"a later view undoes fit", {"--render", "o.png", "--view", "fit", "--view", "front", "m.mvm"},
         [](const ViewerOptions& o) { EXPECT_FALSE(o.render.fit); }},
        {"render defaults: no fit, skin 0, whole frames", {"--render", "o.png", "m.mvm"},
         [](const ViewerOptions& o) {
             EXPECT_FALSE(o.render.fit);
             EXPECT_EQ(o.render.skin, 0);
             // A fraction of 0 means the frame as stored, with no blend towards another.
             EXPECT_EQ(o.render.frame.fraction, 0);
         }},
        {"a frame with a fraction", {"--render", "o.png", "--frame", "3.25", "m.mvm"},
         [](const ViewerOptions& o) {
             // "3.25" is still a number, split at the point into index 3 and fraction 0.25. Digits
             // are needed on both sides of the point, so "3." is taken as a name in a later row.
             EXPECT_FALSE(o.render.frame.byName);
             EXPECT_EQ(o.render.frame.index, 3);
             EXPECT_DOUBLE_EQ(o.render.frame.fraction, 0.25);
         }},
        {"a fraction of nought is the whole frame", {"--render", "o.png", "--frame", "0.0", "m.mvm"},
         [](const ViewerOptions& o) {
             // "0.0" has the form of a fraction but must give the same choice as a plain "0".
             EXPECT_EQ(o.render.frame.index, 0);
             EXPECT_EQ(o.render.frame.fraction, 0);
         }},
        {"a point without digits on both sides is a name", {"--render", "o.png", "--frame", "3.", "m.mvm"},
         [](const ViewerOptions& o) { EXPECT_TRUE(o.render.frame.byName); }},
        {"a skin", {"--render", "o.png", "--skin", "32", "m.mvm"},
         [](const ViewerOptions& o) { EXPECT_EQ(o.render.skin, 32); }},
        {"render defaults: no aids", {"--render", "o.png", "m.mvm"},
         [](const ViewerOptions& o) { EXPECT_FALSE(o.render.aids.Any()); }},
        {"aids in any order", {"--render", "o.png", "--show", "grid,wireframe,box", "m.mvm"},
         [](const ViewerOptions& o) {
             // The initializer leaves the aids it does not name false. Comparing the whole struct
             // also catches an aid switched on by mistake, which checks of the three named ones
             // would miss.
             EXPECT_EQ(o.render.aids, (InspectionAids{.wireframe = true, .box = true, .grid = true}));
         }},
        {"every aid, one named twice", {"--render", "o.png", "--show=axes,normals,box,grid,wireframe,box", "m.mvm"},
         [](const ViewerOptions& o) { EXPECT_EQ(o.render.aids, (InspectionAids{true, true, true, true, true})); }},
        {"watch goes with the window", {"--watch", "a.mvm"}, [](const ViewerOptions& o) { EXPECT_TRUE(o.watch); }},
        {"no watch unless asked", {"a.mvm"}, [](const ViewerOptions& o) { EXPECT_FALSE(o.watch); }},
        {"export: the output, no frame by default", {"--export", "m.glb", "m.mvm"},
         [](const ViewerOptions& o) {
             EXPECT_EQ(o.mode, ViewerMode::Export);
             EXPECT_EQ(o.exportPath, "m.glb");
             EXPECT_EQ(o.modelPath, "m.mvm");
             // Index 0 is the default, so the index cannot show whether --frame was given. The
             // parser needs to know, because it refuses --frame for a glTF export even when the
             // number is valid.
             EXPECT_FALSE(o.frameGiven);
         }},
        {"export: an OBJ frame by name, data and verbose", {"m.mvm", "--frame", "run3", "--data", dir, "--verbose", "--export=o.obj"},
         [&](const ViewerOptions& o) {
             EXPECT_EQ(o.mode, ViewerMode::Export);
             EXPECT_TRUE(o.frameGiven);
             // An export keeps its frame in the render settings too, so both modes read the same
             // kind of choice from the same place.
             EXPECT_TRUE(o.render.frame.byName);
             EXPECT_EQ(o.render.frame.name, "run3");
             EXPECT_EQ(o.dataDir, dir);
             EXPECT_TRUE(o.verbose);
         }},
        {"export: glTF text", {"--export", "dir/m.gltf", "m.mvm"},
         [](const ViewerOptions& o) { EXPECT_EQ(o.exportPath, "dir/m.gltf"); }},
        {"after -- a name that starts with a dash is a model", {"--", "--odd.mvm"},
         [](const ViewerOptions& o) { EXPECT_EQ(o.modelPath, "--odd.mvm"); }},
        {"a lone dash is a name", {"-"}, [](const ViewerOptions& o) { EXPECT_EQ(o.modelPath, "-"); }},
        {"help answers whatever follows", {"--help", "--bogus"},
         [](const ViewerOptions& o) { EXPECT_EQ(o.mode, ViewerMode::Help); }},
        {"-h is help", {"-h"}, [](const ViewerOptions& o) { EXPECT_EQ(o.mode, ViewerMode::Help); }},
        {"version", {"a.mvm", "--version"}, [](const ViewerOptions& o) { EXPECT_EQ(o.mode, ViewerMode::Version); }},
    };
    for (const Case& c : cases) {
        // The trace adds the row's description to each failure in this pass, including those
        // raised inside the check, where the line number alone would not name the row.
        SCOPED_TRACE(c.what);
        const ParsedCommandLine p = ParseViewerCommandLine(c.args);
        // Unlike an ASSERT inside a check, this one leaves the test itself, so a row that does not
        // parse also ends the run of the rows after it.
        ASSERT_TRUE(p.Ok()) << p.error;
        c.check(p.options);
    }
}

// Each row holds the complete message, so a change of wording in the parser must be made here as
// well. The option is quoted without a joined value ("--bogus=1" is reported as '--bogus'), while
// a bad value is quoted as typed, such as '8193x100'.
TEST(CommandLine, UsageErrorsNameTheCulprit)
{
    // The order of arguments matters when two modes clash: the message blames the one that comes
    // second. "--render a.png --export b.obj" names --export, and the reverse order names
    // --render.
    const struct {
        const char* what;
        Args args;
        const char* error;
    } cases[] = {
        {"unknown option", {"--bogus", "a.mvm"}, "unknown option '--bogus'"},
        {"unknown option with a value", {"--bogus=1"}, "unknown option '--bogus'"},
        {"unknown short option", {"-x"}, "unknown option '-x'"},
        {"missing value at the end", {"a.mvm", "--data"}, "option '--data' needs a value (DIR)"},
        {"empty value", {"--render=", "a.mvm"}, "option '--render' needs a value (OUT.png)"},
        {"a value where none is taken", {"--animate=yes"}, "option '--animate' takes no value"},
        {"data that is not a folder", {"--data", "/nonexistent/folder"},
         "option '--data': '/nonexistent/folder' is not a folder"},
        {"size too small", {"--render", "o.png", "--size", "15", "a.mvm"},
         "option '--size' takes WxH or N with sides from 16 to 8192, not '15'"},
        {"size too large", {"--render", "o.png", "--size", "8193x100", "a.mvm"},
         "option '--size' takes WxH or N with sides from 16 to 8192, not '8193x100'"},
        {"size with a sign", {"--render", "o.png", "--size", "+64", "a.mvm"},
         "option '--size' takes WxH or N with sides from 16 to 8192, not '+64'"},
        {"size half given", {"--render", "o.png", "--size", "64x", "a.mvm"},
         "option '--size' takes WxH or N with sides from 16 to 8192, not '64x'"},
        {"size not a number", {"--render", "o.png", "--size", "big", "a.mvm"},
         "option '--size' takes WxH or N with sides from 16 to 8192, not 'big'"},
        {"unknown view", {"--render", "o.png", "--view", "top", "a.mvm"},
         "option '--view' takes front, side, 3d, weapon or fit, not 'top'"},
        {"skin past the slots", {"--render", "o.png", "--skin", "33", "a.mvm"},
         "option '--skin' takes a skin number from 0 to 32, not '33'"},
        {"skin negative", {"--render", "o.png", "--skin", "-1", "a.mvm"},
         "option '--skin' takes a skin number from 0 to 32, not '-1'"},
        {"skin not a number", {"--render", "o.png", "--skin", "red", "a.mvm"},
         "option '--skin' takes a skin number from 0 to 32, not 'red'"},
        {"skin without --render", {"--skin", "1", "a.mvm"}, "option '--skin' goes only with --render"},
        {"geometry without a height", {"--geometry", "640"}, "option '--geometry' takes WxH or WxH+X+Y, not '640'"},
        {"geometry with half a place", {"--geometry", "640x480+10"},
         "option '--geometry' takes WxH or WxH+X+Y, not '640x480+10'"},
        {"geometry from the right edge", {"--geometry", "640x480-0+0"},
         "option '--geometry' takes WxH or WxH+X+Y, not '640x480-0+0'"},
        {"geometry of no size", {"--geometry", "0x480"}, "option '--geometry' takes WxH or WxH+X+Y, not '0x480'"},
        {"geometry for a picture", {"--render", "o.png", "--geometry", "64x64", "a.mvm"},
         "option '--geometry' does not go with --render"},
        {"a fraction for an export", {"--export", "m.obj", "--frame", "2.5", "a.mvm"},
         "option '--frame' takes a whole frame for an export, not '2.5'"},
        {"render without a model", {"--render", "o.png"}, "option '--render' needs a MODEL to draw"},
        {"render twice", {"--render", "a.png", "--render", "b.png", "m.mvm"}, "option '--render' is given twice"},
        {"two models", {"a.mvm", "b.mvm"}, "more than one model given ('a.mvm' and 'b.mvm')"},
        {"a render choice without --render", {"--size", "64", "a.mvm"}, "option '--size' goes only with --render"},
        {"frame without --render", {"--frame", "1"}, "option '--frame' goes only with --render or --export"},
        {"export without a model", {"--export", "m.glb"}, "option '--export' needs a MODEL to export"},
        {"export to an unknown format", {"--export", "m.fbx", "a.mvm"},
         "option '--export' takes a name ending in .glb, .gltf or .obj, not 'm.fbx'"},
        {"export extensions keep their case", {"--export", "m.GLB", "a.mvm"},
         "option '--export' takes a name ending in .glb, .gltf or .obj, not 'm.GLB'"},
        {"a frame for a glTF export", {"--export", "m.gltf", "--frame", "2", "a.mvm"},
         "option '--frame' goes only with an .obj export"},
        {"export twice", {"--export", "a.obj", "--export", "b.obj", "m.mvm"}, "option '--export' is given twice"},
        {"export and render", {"--render", "a.png", "--export", "b.obj", "m.mvm"},
         "option '--export' does not go with --render"},
        {"render and export", {"--export", "b.obj", "--render", "a.png", "m.mvm"},
         "option '--render' does not go with --export"},
        {"a render choice with --export", {"--export", "b.obj", "--view", "side", "m.mvm"},
         "option '--view' goes only with --render"},
        {"animate with --export", {"--export", "b.obj", "--animate", "m.mvm"},
         "option '--animate' does not go with --export"},
        {"animate with --render", {"--render", "o.png", "--animate", "a.mvm"},
         "option '--animate' does not go with --render"},
        {"watch with --render", {"--render", "o.png", "--watch", "a.mvm"}, "option '--watch' does not go with --render"},
        {"an unknown aid", {"--render", "o.png", "--show", "box,bones", "a.mvm"},
         "option '--show' takes a list of wireframe, normals, box, axes and grid separated by commas, not 'box,bones'"},
        {"an empty aid in the list", {"--render", "o.png", "--show", "box,", "a.mvm"},
         "option '--show' takes a list of wireframe, normals, box, axes and grid separated by commas, not 'box,'"},
        {"aid names keep their case", {"--render", "o.png", "--show", "Box", "a.mvm"},
         "option '--show' takes a list of wireframe, normals, box, axes and grid separated by commas, not 'Box'"},
        {"aids without --render", {"--show", "box", "a.mvm"}, "option '--show' goes only with --render"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedCommandLine p = ParseViewerCommandLine(c.args);
        // EXPECT lets the loop go on, so one run reports all the rows whose message is wrong.
        EXPECT_FALSE(p.Ok());
        // The comparison is of the text, not of pointers, and covers the message from end to end.
        EXPECT_EQ(p.error, c.error);
        // The message has to stay on one line because the program puts "meshscope: " before it and
        // a hint about --help and the line end after it, as the export tests see on the error
        // stream.
        EXPECT_EQ(p.error.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndVersionIsOneLine)
{
    const std::string usage = ViewerUsageText();
    // The list is kept by hand, so a new option has to be added here for its help text to be
    // checked. Besides options it holds words the text must mention, such as the "fit" view and
    // "3.25" as a sample frame.
    for (const char* option : {"--data", "--animate", "--geometry", "--render", "--export", "--size", "--frame", "--view", "--sky",
                               "--skin", "fit", "3.25", "--verbose", "--help", "--version", "MODEL"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // The whole text is compared, with its single line end, so nothing may be printed before or
    // after the name and version.
    EXPECT_EQ(ViewerVersionText(), std::string("meshscope ") + QorVersion() + "\n");
    // The comparison above takes its version from the same function and would hold whatever that
    // returned. This one makes sure that a build yields something other than the fallback word.
    EXPECT_STRNE(QorVersion(), "unknown");
}

} // namespace
