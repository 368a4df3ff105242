// Where the screen goes: a driver writes changed areas of the shadow
// screen to a device.
#pragma once

#include "cart/gui/GuiTypes.h"

class CSurface;

class IDisplayDriver {
public:
    virtual ~IDisplayDriver() = default;
    // Writes the rectangle r (shadow coordinates, inside the shadow) to the
    // device. Called with the shadow locked.
    virtual void Update(const CSurface& shadow, const RECT& r) = 0;
};
