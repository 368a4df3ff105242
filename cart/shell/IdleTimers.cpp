/*
 * Turns the stored settings into seconds or a light level for the input engine; g_Settings is read
 * on each call, so a changed setting needs a new call.
 */
#include "cart/shell/IdleTimers.h"

#include "cart/base/CartHelpers.h"
#include "cart/base/Settings.h"
#include "cart/shell/InputEngine.h"

void ApplyLampTimeout()
{
    SetBacklightSeconds(LampTimeoutSeconds(g_Settings.lamp));
}

void ApplyScreenSaverTimeout()
{
    SetScreenSaverSeconds(ScreenSaverTimeoutSeconds(g_Settings.screensaver));
}

void ApplyAutoPowerOffTimeout()
{
    SetAutoPowerOffSeconds(AutoPowerOffTimeoutSeconds(g_Settings.autodown));
}

void ApplyBacklight()
{
    SetBacklight(g_Settings.light);
}
