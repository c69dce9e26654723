#include "viewer/view/scene.h"

StatusTexts PaintScene() { return {}; }
