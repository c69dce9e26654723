// The command line of meshscope: what to do (open the window, render a
// picture, print help or the version) and with which choices. No Qt, so that
// it is parsed before anything needs a display.
//
// Options are kept in one table in commandline.cpp: each names the modes it
// goes with and how it stores its value, so a new option is one entry there
// plus its field here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meshscope/view/render.h"

enum class ViewerMode {
    Window,   // the viewer's window, optionally on a model
    Render,   // --render: one picture, no window
    Export,   // --export: the model as glTF or OBJ files, no window
    Help,     // --help
    Version,  // --version
};

// --geometry WxH[+X+Y]: the main window's size inside its frame and the
// place of its frame's top left corner on the screen, as X programs take it.
struct WindowGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    bool placed = false;  // +X+Y was given
};

struct ViewerOptions {
    ViewerMode mode = ViewerMode::Window;
    std::string modelPath;  // as given; empty when none
    std::string dataDir;    // --data; empty: the one in the settings file
    bool animate = false;   // --animate
    bool watch = false;     // --watch: View > Reload on change ticked for this run
    bool verbose = false;   // --verbose: log lines also go to standard error
    std::optional<WindowGeometry> geometry;  // --geometry; none: maximized

    // --render OUT.png and its choices (the model comes from modelPath).
    std::string renderPath;
    RenderRequest render;

    // --export OUT.glb|OUT.gltf|OUT.obj; the OBJ frame is render.frame.
    std::string exportPath;
    bool frameGiven = false;  // --frame was given
};

struct ParsedCommandLine {
    ViewerOptions options;
    std::string error;  // a usage error (one line, without the program name); empty when parsed
    bool Ok() const { return error.empty(); }
};

// `args` are the arguments after the program name.
ParsedCommandLine ParseViewerCommandLine(const std::vector<std::string>& args);

// The text of --help and of --version, each ending in a newline.
std::string ViewerUsageText();
std::string ViewerVersionText();
