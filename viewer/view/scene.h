// One complete picture of the 3D view.
#pragma once

#include <array>
#include <string>

// The four status-bar texts that a paint produces.
struct StatusTexts {
    std::array<std::string, 4> panels;
};

// Draws sky and model with the camera state; needs the view's context
// current. Returns the status texts for the caller to show.
StatusTexts PaintScene();
