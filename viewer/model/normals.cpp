/*
 * Defines the normal and shade tables, with every element zero.
 */
#include "viewer/model/normals.h"

const float VertexNormals[kNumVertexNormals][3] = {};
const float ShadeDots[kShadeRows][kShadeColumns] = {};
