// The idle timers and backlight of the input engine, set from the settings.
#pragma once

// Hand the settings' delays and backlight level to the input engine.
void ApplyLampTimeout();
void ApplyScreenSaverTimeout();
void ApplyAutoPowerOffTimeout();
void ApplyBacklight();
