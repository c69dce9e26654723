// The constant vertex-normal and shade tables of the frame drawing.
#pragma once

inline constexpr int kNumVertexNormals = 162;
inline constexpr int kShadeRows = 16;
inline constexpr int kShadeColumns = 256;

extern const float VertexNormals[kNumVertexNormals][3];
extern const float ShadeDots[kShadeRows][kShadeColumns];
