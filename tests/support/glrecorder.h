// A recording stand-in for the OpenGL 1.1 and GLU functions that the drawing
// code calls. Tests linked with glrecorder.cpp (files named *_glrec_test.cpp)
// get every call appended to GlCalls() instead of drawing.
#pragma once

#include <string>
#include <vector>

struct GlCall {
    std::string name;          // "glVertex3f"
    std::vector<double> args;  // numeric arguments in order
};

std::vector<GlCall>& GlCalls();
void ClearGlCalls();
// The calls with this name, in order.
std::vector<GlCall> GlCallsNamed(const std::string& name);
