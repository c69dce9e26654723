#include "viewer/model/framedraw.h"

UnpackedVertex UnpackVertex(uint32_t) { return {0, 0, 0}; }
void DrawModelFrame(const TModel&, int32_t) {}
