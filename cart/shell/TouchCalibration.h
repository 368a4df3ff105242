// Touch calibration inside the cart program: the "TS CAL" screen shows five
// targets one after another, takes a tap on each, fits the linear mapping
// from the touch chain's points to the targets by least squares, folds it
// into the calibration in force and writes the calibration file (mode
// 0644, replaced atomically); the touch device is then opened again so the
// new calibration acts at once. A fit that fails changes nothing and says
// so; without a touch device the screen only says that.
#pragma once

#include "cart/gui/Gui.h"

#include <string>

struct CalibrationPoint {
    double x;
    double y;
};

inline constexpr int kCalibrationPoints = 5;
// tslib's scale of the seven integers.
inline constexpr long long kCalibrationScale = 65536;

// The calibration file's seven integers: x' = (a2 + a0 x + a1 y) / a6,
// y' = (a5 + a3 x + a4 y) / a6.
struct TouchCalibrationCoefficients {
    long long a[7] = {1, 0, 0, 0, 1, 0, 1};
};

// Fits measured -> target over five points. Results: false when the points
// do not span the screen (no fit).
bool FitTouchCalibration(const CalibrationPoint measured[kCalibrationPoints],
                         const CalibrationPoint target[kCalibrationPoints], TouchCalibrationCoefficients& fit);

// The calibration that applies fit after old (both as in the file).
TouchCalibrationCoefficients ComposeCalibration(const TouchCalibrationCoefficients& fit,
                                                const TouchCalibrationCoefficients& old);

// Reads the calibration file (identity when missing or unusable).
TouchCalibrationCoefficients ReadTouchCalibration(const std::string& path);
// Writes "a0 .. a6 width height" with mode 0644. Results: true when written.
bool WriteTouchCalibration(const std::string& path, const TouchCalibrationCoefficients& c, int width, int height);

// The five targets on a screen of width x height.
void CalibrationTargets(int width, int height, CalibrationPoint targets[kCalibrationPoints]);

// Runs the "TS CAL" screen. Results: 0 when a new calibration was written
// and is in force; -1 otherwise.
int ShowTsCalDialog(HWND owner);
