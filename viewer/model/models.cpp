/*
 * Holds the current frame number and resets model data.
 */
#include "viewer/model/models.h"

int32_t CurrentFrame = 0;

void LoadModel(TModel&, const std::string&) {}
// Only skinTextures is carried over; the other fields return to their defaults.
void FreeModel(TModel& model) { model = TModel{.skinTextures = model.skinTextures}; }
void LogModelHeader(const TModelHeader&) {}
std::string SkinName(const TModel&, int) { return {}; }
std::string FrameName(const TModel&, int) { return {}; }
std::string FormatGeneral(double, char) { return {}; }
