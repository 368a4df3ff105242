// The skinned push buttons: three pictures (normal, pushed, disabled) that
// a push-style button without a picture of its own is painted with,
// stretched over its whole rectangle, caption on top. A state whose picture
// did not load keeps the usual raised or sunken frame.
#pragma once

#include "cart/gui/GuiDraw.h"

enum SkinState { SKIN_NORMAL = 0, SKIN_PUSHED = 1, SKIN_DISABLED = 2 };

// Loads each picture whose path is given (null or empty: left unloaded).
void LoadButtonSkins(const char* normal, const char* pushed, const char* disabled);
void UnloadButtonSkins();
// Results: the picture of a state; null when it is not loaded.
const BITMAP* GetButtonSkin(SkinState state);
// Registers the "button" class with the cart's drawing. Results: TRUE.
BOOL RegisterButtonControl();
