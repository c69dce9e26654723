// A recording stand-in for the OpenGL 1.1 and GLU functions that the drawing
// code calls. Tests linked with glrecorder.cpp (files named *_glrec_test.cpp)
// get every call appended to GlCalls() instead of drawing.
//
// Vertex arrays (float arrays only) are read back at the draw: glDrawArrays
// and glDrawElements are each followed by one call "arrayElement" per vertex
// sent, with the values s, t, normal x, y, z, colour r, g, b and position
// x, y, z that the enabled arrays hold for it (NaN for a disabled array).
#pragma once

#include <cmath>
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
