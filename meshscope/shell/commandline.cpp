/*
 * Turns the argument list into a ViewerOptions or one usage error, without printing or exiting.
 * ParseViewerCommandLine looks each option up in kOptions, fetches its value and calls its apply
 * function, which checks and stores it. Checks that depend on the final mode wait until the
 * arguments are read, so options may stand before --render or --export. A failed parse still
 * carries the options stored so far, so callers must test Ok() first.
 */
#include "meshscope/shell/commandline.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/fileio.h"
#include "platform/paths.h"
#include "platform/version.h"

namespace {

// The modes an option goes with.
enum ModeBits : unsigned {
    kWindowMode = 1u << 0,
    kRenderMode = 1u << 1,
    kExportMode = 1u << 2,
    kAnyMode = kWindowMode | kRenderMode | kExportMode,
};

// Gives the bit for the mode check at the end of the parse. Help and Version conflict with no
// option, so they get every bit; the parser returns before asking for them.
unsigned ModeBit(ViewerMode mode)
{
    switch (mode) {
    case ViewerMode::Window:
        return kWindowMode;
    case ViewerMode::Render:
        return kRenderMode;
    case ViewerMode::Export:
        return kExportMode;
    case ViewerMode::Help:
    case ViewerMode::Version:
        break;
    }
    return kAnyMode;
}

// Stores an option's value; returns a usage error, or "" when it is good.
using ApplyOption = std::string (*)(ViewerOptions& options, const std::string& value);

// One row of kOptions. A null valueName makes the parser refuse "=value" and leave the next
// argument alone; otherwise the text also appears in the "needs a value" message.
struct OptionSpec {
    const char* name;
    const char* valueName;  // nullptr for an option without a value
    unsigned modes;
    ApplyOption apply;
};

// Reads the whole text as a decimal number without a sign, or gives nullopt. Leftover text, as in
// "12px", and numbers beyond int32_t are refused; the callers apply their own ranges.
std::optional<int32_t> ParseSide(std::string_view text)
{
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes a leading minus, so "-0" would pass as 0 without the sign test. The empty
    // test has to come before text[0] is read.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || text[0] == '+' || text[0] == '-')
        return std::nullopt;
    return value;
}

// "800x600" splits at index 3 into 800 and 600; a plain "512" has no x and serves as both sides. A
// second x stays in the height text, so "1x2x3" fails in ParseSide. Nothing is stored unless both
// sides are in range.
std::string ApplySize(ViewerOptions& options, const std::string& value)
{
    const std::string bad = "option '--size' takes WxH or N with sides from " + std::to_string(kMinRenderSide) +
                            " to " + std::to_string(kMaxRenderSide) + ", not '" + value + "'";
    const size_t x = value.find_first_of("xX");
    const std::optional<int32_t> width = ParseSide(std::string_view(value).substr(0, x));
    const std::optional<int32_t> height =
        x == std::string::npos ? width : ParseSide(std::string_view(value).substr(x + 1));
    auto inRange = [](std::optional<int32_t> side) {
        return side && *side >= kMinRenderSide && *side <= kMaxRenderSide;
    };
    if (!inRange(width) || !inRange(height))
        return bad;
    options.render.width = *width;
    options.render.height = *height;
    return {};
}

// Has no error to return, since whatever is not a number is taken as a name. "3." and ".5" are
// names too, because a point needs digits on both sides. Whether the model has the frame is not
// checked here, and a repeated --frame replaces the earlier choice whole.
std::string ApplyFrame(ViewerOptions& options, const std::string& value)
{
    // Digits: a frame number; digits, a point and digits: a frame number with
    // a fraction ("3.25"); anything else names a frame.
    FrameChoice choice;
    choice.text = value;
    const size_t point = value.find('.');
    const std::string whole = value.substr(0, point);
    const std::string part = point == std::string::npos ? std::string() : value.substr(point + 1);
    auto allDigits = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (allDigits(whole) && (point == std::string::npos || allDigits(part))) {
        // from_chars leaves choice.index as it was when the number does not fit, hence the branch
        // below. No other error can occur, as whole holds nothing but digits.
        const auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), choice.index);
        (void)end;
        // A number too large for any model is still a number (out of range later).
        if (ec == std::errc::result_out_of_range)
            choice.index = std::numeric_limits<int64_t>::max();
        if (!part.empty()) {
            // Keeping the digits behind "0." preserves leading zeros: "3.25" gives index 3 and
            // fraction 0.25, "3.05" gives 0.05.
            const std::string fraction = "0." + part;
            std::from_chars(fraction.data(), fraction.data() + fraction.size(), choice.fraction);
        }
    } else {
        choice.byName = true;
        choice.name = value;
    }
    options.render.frame = choice;
    // Lets the export checks tell an explicit "--frame 0" from no --frame at all.
    options.frameGiven = true;
    return {};
}

// The command-line forms that an option goes with, for its usage error.
std::string FormsOf(unsigned modes)
{
    // The parser passes either the modes of an option without kWindowMode or the one mode asked
    // for, so anything but a single bit means both forms.
    if (modes == kRenderMode)
        return "--render";
    if (modes == kExportMode)
        return "--export";
    return "--render or --export";
}

// Names match exactly, case included. Each accepted name sets both view and fit, so the last
// --view wins whole: "--view fit --view side" leaves fit false.
std::string ApplyView(ViewerOptions& options, const std::string& value)
{
    struct Name {
        const char* text;
        CameraPreset preset;
    };
    static constexpr Name kViews[] = {{"front", CameraPreset::Front},
                                      {"side", CameraPreset::Side},
                                      {"3d", CameraPreset::ThreeD},
                                      {"weapon", CameraPreset::Weapon}};
    for (const Name& view : kViews) {
        if (value == view.text) {
            options.render.view = view.preset;
            options.render.fit = false;
            return {};
        }
    }
    // "fit": the model fitted to the picture at the angles of the 3D view.
    if (value == "fit") {
        options.render.view = CameraPreset::ThreeD;
        options.render.fit = true;
        return {};
    }
    return "option '--view' takes front, side, 3d, weapon or fit, not '" + value + "'";
}

// Trailing text, overflow and numbers from kSkinSlots up are refused before the option is stored.
// Whether the model has that skin is not known here.
std::string ApplySkin(ViewerOptions& options, const std::string& value)
{
    int32_t skin = -1;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), skin);
    if (ec != std::errc() || end != value.data() + value.size() || value[0] == '+' || skin < 0 ||
        skin >= kSkinSlots)
        return "option '--skin' takes a skin number from 0 to " + std::to_string(kSkinSlots - 1) + ", not '" +
               value + "'";
    options.render.skin = skin;
    return {};
}

// A comma-separated list of the aids of View > Show, in any order.
std::string ApplyShow(ViewerOptions& options, const std::string& value)
{
    struct Name {
        const char* text;
        bool InspectionAids::*aid;
    };
    static constexpr Name kAids[] = {{"wireframe", &InspectionAids::wireframe},
                                     {"normals", &InspectionAids::normals},
                                     {"box", &InspectionAids::box},
                                     {"axes", &InspectionAids::axes},
                                     {"grid", &InspectionAids::grid}};
    // Collected in a new set, so a later --show replaces an earlier one instead of adding to it,
    // and a bad name leaves the options untouched.
    InspectionAids aids;
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        // In "wireframe,box" the comma is at 9: the first name is substr(0, 9), start becomes 10
        // and the second name runs to the end. An empty item, as in "box,", matches no aid and is
        // an error.
        const std::string name = value.substr(start, comma == std::string::npos ? comma : comma - start);
        const Name* found = nullptr;
        for (const Name& aid : kAids)
            if (name == aid.text)
                found = &aid;
        if (!found)
            return "option '--show' takes a list of wireframe, normals, box, axes and grid separated by commas, not '" +
                   value + "'";
        aids.*(found->aid) = true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    options.render.aids = aids;
    return {};
}

// WxH[+X+Y]: sides from 1 up, places from 0 up (the right and bottom edge
// forms "-X-Y" are not taken).
std::string ApplyGeometry(ViewerOptions& options, const std::string& value)
{
    const std::string bad = "option '--geometry' takes WxH or WxH+X+Y, not '" + value + "'";
    const std::string_view text = value;
    const size_t x = text.find_first_of("xX");
    const size_t plus = text.find('+');
    // The x has to come before the first plus, or the unsigned plus - x - 1 below would wrap
    // round.
    if (x == std::string_view::npos || (plus != std::string_view::npos && plus < x))
        return bad;
    // One plus requires another, so "800x600+10" is refused.
    const size_t plus2 = plus == std::string_view::npos ? plus : text.find('+', plus + 1);
    if (plus != std::string_view::npos && plus2 == std::string_view::npos)
        return bad;
    WindowGeometry g;
    const auto w = ParseSide(text.substr(0, x));
    // For "800x600+10+20", x is 3, plus 7 and plus2 10: the height is 3 characters from 4, left is
    // 2 from 8, and top is the rest from 11. A third plus stays in the top text and fails in
    // ParseSide.
    const auto h = ParseSide(text.substr(x + 1, plus == std::string_view::npos ? plus : plus - x - 1));
    if (!w || !h || *w < 1 || *h < 1)
        return bad;
    g.width = *w;
    g.height = *h;
    if (plus != std::string_view::npos) {
        const auto left = ParseSide(text.substr(plus + 1, plus2 - plus - 1));
        const auto top = ParseSide(text.substr(plus2 + 1));
        if (!left || !top)
            return bad;
        g.left = *left;
        g.top = *top;
        // Without this flag "+0+0" would look the same as no place given, since left and top
        // default to 0.
        g.placed = true;
    }
    options.geometry = g;
    return {};
}

// The mode masks are checked after the whole parse, but the apply functions run at once, in the
// order given. --render and --export therefore have to refuse each other themselves: the second
// would overwrite the mode set by the first.
const OptionSpec kOptions[] = {
    {"--help", nullptr, kAnyMode,
     [](ViewerOptions& o, const std::string&) {
         o.mode = ViewerMode::Help;
         return std::string();
     }},
    {"--version", nullptr, kAnyMode,
     [](ViewerOptions& o, const std::string&) {
         o.mode = ViewerMode::Version;
         return std::string();
     }},
    {"--data", "DIR", kAnyMode,
     [](ViewerOptions& o, const std::string& v) {
         // Tested during the parse, so a wrong folder is a usage error before any model is read.
         // The last --data wins.
         if (!DirectoryExists(v))
             return "option '--data': '" + v + "' is not a folder";
         o.dataDir = v;
         return std::string();
     }},
    {"--animate", nullptr, kWindowMode,
     [](ViewerOptions& o, const std::string&) {
         o.animate = true;
         return std::string();
     }},
    {"--watch", nullptr, kWindowMode,
     [](ViewerOptions& o, const std::string&) {
         o.watch = true;
         return std::string();
     }},
    {"--geometry", "WxH+X+Y", kWindowMode, ApplyGeometry},
    {"--verbose", nullptr, kAnyMode,
     [](ViewerOptions& o, const std::string&) {
         o.verbose = true;
         return std::string();
     }},
    {"--render", "OUT.png", kRenderMode,
     [](ViewerOptions& o, const std::string& v) {
         if (o.mode == ViewerMode::Render)
             return std::string("option '--render' is given twice");
         if (o.mode == ViewerMode::Export)
             return std::string("option '--render' does not go with --export");
         o.mode = ViewerMode::Render;
         o.renderPath = v;
         return std::string();
     }},
    {"--export", "OUT", kExportMode,
     [](ViewerOptions& o, const std::string& v) {
         if (o.mode == ViewerMode::Export)
             return std::string("option '--export' is given twice");
         if (o.mode == ViewerMode::Render)
             return std::string("option '--export' does not go with --render");
         o.mode = ViewerMode::Export;
         o.exportPath = v;
         return std::string();
     }},
    {"--size", "WxH", kRenderMode, ApplySize},
    {"--frame", "N|NAME", kRenderMode | kExportMode, ApplyFrame},
    {"--view", "VIEW", kRenderMode, ApplyView},
    {"--skin", "N", kRenderMode, ApplySkin},
    {"--show", "LIST", kRenderMode, ApplyShow},
    {"--sky", "NAME", kRenderMode,
     [](ViewerOptions& o, const std::string& v) {
         o.render.sky = v;
         return std::string();
     }},
};

// Returns a pointer into the static table, which callers may keep, or nullptr for an unknown name.
// Names must match in full; abbreviations are not tried.
const OptionSpec* FindOption(const std::string& name)
{
    const std::string full = name == "-h" ? "--help" : name;
    for (const OptionSpec& option : kOptions)
        if (full == option.name)
            return &option;
    return nullptr;
}

} // namespace

ParsedCommandLine ParseViewerCommandLine(const std::vector<std::string>& args)
{
    ParsedCommandLine parsed;
    ViewerOptions& options = parsed.options;
    auto fail = [&parsed](std::string error) {
        parsed.error = std::move(error);
        return parsed;
    };

    // Kept for the mode check, which needs the final mode. It reports the first misplaced option
    // in the order given.
    std::vector<const OptionSpec*> given;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "-" alone is a name, as in most tools.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!options.modelPath.empty())
                return fail("more than one model given ('" + options.modelPath + "' and '" + arg + "')");
            options.modelPath = arg;
            continue;
        }

        // An "=value" is split off only behind two dashes. "--size=64x32" splits at 6; taking the
        // first = keeps later ones in the value. "-h=1" stays whole and is an unknown option.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const OptionSpec* option = FindOption(name);
        if (!option)
            return fail("unknown option '" + name + "'");
        std::string value;
        // The next argument is taken as it is, even with a leading dash: "--sky --skin" makes
        // "--skin" the sky's name. "--sky=" gives an empty value and an error; it does not reach
        // for the next argument.
        if (option->valueName) {
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            if (value.empty())
                return fail("option '" + std::string(option->name) + "' needs a value (" + option->valueName + ")");
        } else if (equals != std::string::npos) {
            return fail("option '" + std::string(option->name) + "' takes no value");
        }
        if (std::string error = option->apply(options, value); !error.empty())
            return fail(error);
        // Help and version answer at once, whatever follows.
        if (options.mode == ViewerMode::Help || options.mode == ViewerMode::Version)
            return parsed;
        given.push_back(option);
    }

    const unsigned mode = ModeBit(options.mode);
    for (const OptionSpec* option : given) {
        if ((option->modes & mode) != 0)
            continue;
        // The wording depends on the option: --size with an export "goes only with --render",
        // while --animate with a picture "does not go with --render", naming the mode asked for.
        if ((option->modes & kWindowMode) == 0)
            return fail("option '" + std::string(option->name) + "' goes only with " + FormsOf(option->modes));
        return fail("option '" + std::string(option->name) + "' does not go with " + FormsOf(mode));
    }
    if (options.mode == ViewerMode::Render) {
        if (options.modelPath.empty())
            return fail("option '--render' needs a MODEL to draw");
        // Copied only now because MODEL may stand before or after --render.
        options.render.modelPath = options.modelPath;
    }
    if (options.mode == ViewerMode::Export) {
        const std::string ext = ExtractFileExt(options.exportPath);
        if (ext != ".glb" && ext != ".gltf" && ext != ".obj")
            return fail("option '--export' takes a name ending in .glb, .gltf or .obj, not '" + options.exportPath + "'");
        // A glTF file holds every frame; only an OBJ holds one.
        if (options.frameGiven && ext != ".obj")
            return fail("option '--frame' goes only with an .obj export");
        // Only an OBJ export can still have a frame choice here, and it is not drawn between two
        // frames. "3.25" is refused, while "3.0" passes because its fraction is 0.
        if (options.render.frame.fraction > 0)
            return fail("option '--frame' takes a whole frame for an export, not '" + options.render.frame.text + "'");
        if (options.modelPath.empty())
            return fail("option '--export' needs a MODEL to export");
    }
    return parsed;
}

// Written by hand, apart from kOptions: a new option needs its lines here too. The side limits are
// typed out as well, while ApplySize takes them from kMinRenderSide and kMaxRenderSide, so a
// change must be made in both places.
std::string ViewerUsageText()
{
    return "Usage: meshscope [--data DIR] [--animate] [--watch] [--geometry WxH+X+Y] [--verbose]\n"
           "                 [MODEL]\n"
           "       meshscope --render OUT.png [--size WxH] [--frame N|NAME] [--view VIEW]\n"
           "                 [--sky NAME] [--skin N] [--show LIST] [--data DIR] [--verbose] MODEL\n"
           "       meshscope --export OUT.glb|OUT.gltf|OUT.obj [--frame N|NAME] [--data DIR]\n"
           "                 [--verbose] MODEL\n"
           "       meshscope --help | --version\n"
           "\n"
           "Shows a Qorvane model (.mvm) with its skins and animation frames. With\n"
           "--render it draws one picture of the model into a PNG file and exits,\n"
           "with no window and no display server. With --export it writes the model\n"
           "for other 3D tools and exits, again without a display: glTF 2.0 with every\n"
           "frame (a .glb file, or a .gltf with its .bin and PNG skins beside it), or\n"
           "one frame as OBJ (with its .mtl and PNG skins beside it).\n"
           "\n"
           "MODEL may also be a 3D file (glTF .glb or .gltf, OBJ, FBX, Collada .dae,\n"
           "3DS, ...): it is built into a model in memory as 'qormvm build' builds it\n"
           "with its default options, its materials' pictures standing in for skins\n"
           "the data directory does not hold.\n"
           "\n"
           "Options:\n"
           "  --data DIR        the game's data directory for this run; the one kept in\n"
           "                    the settings file stays as it is\n"
           "  --animate         start with Options > Animate ticked\n"
           "  --watch           start with View > Reload on change ticked: the model is\n"
           "                    read again whenever its file or a skin file changes\n"
           "  --geometry WxH+X+Y  the main window W x H pixels large (inside its frame),\n"
           "                    its frame's top left corner at X, Y (+X+Y may be left\n"
           "                    out), instead of maximized\n"
           "  --render OUT.png  draw MODEL as the 3D view shows it into OUT.png\n"
           "  --size WxH, N     size of the picture in pixels (N is NxN; default 512x512,\n"
           "                    each side 16 to 8192)\n"
           "  --frame N, NAME   frame number N (the first is 0) or the first frame named\n"
           "                    NAME (default 0): the frame drawn, or the frame of an OBJ;\n"
           "                    a picture may take a fraction, 3.25 being a quarter of the\n"
           "                    way from frame 3 to frame 4\n"
           "  --export OUT      write MODEL to OUT: .glb, .gltf or .obj\n"
           "  --view VIEW       camera preset: front, side, 3d (default) or weapon; fit:\n"
           "                    the model filling the picture, seen as in the 3d view\n"
           "  --skin N          draw with the model's skin N (the first is 0) where it\n"
           "                    uses skin 0, as choosing a skin in the viewer does\n"
           "  --sky NAME        draw inside the sky of level NAME (e1m1, e2m1, ...)\n"
           "  --show LIST       draw inspection aids over the model, as View > Show does:\n"
           "                    any of wireframe, normals, box, axes and grid, separated\n"
           "                    by commas (wireframe,box)\n"
           "  --verbose         write the viewer's log lines to standard error\n"
           "  -h, --help        show this help and exit\n"
           "  --version         show the version and exit\n"
           "\n"
           "Exit status: 0 done, 1 the picture or export could not be made or written\n"
           "(nothing is left behind), 2 usage error. Skins that are missing from an\n"
           "export are reported on standard error and do not change the status.\n";
}

std::string ViewerVersionText() { return std::string("meshscope ") + QorVersion() + "\n"; }
