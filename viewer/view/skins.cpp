/*
 * Both loaders return at once and leave the model as it was.
 */
#include "viewer/view/skins.h"

void LoadModelSkins(TModel&) {}
void LoadCustomSkin(TModel&, const std::string&, int32_t) {}
