#pragma once

// Where the term-selection dialog was last placed over each kind of review
// window: one 16-byte file per kind in the program folder, four little-endian
// signed 32-bit values left, top, width, height (screen coordinates).

#include <string>
#include <vector>

inline constexpr const char* kTreePosFiles[] = {"EcgTreepos.dat", "FcgTreepos.dat",  "HFEcgTreepos.dat",
                                                "HRVTreepos.dat", "STLETreepos.dat", "VCGTreepos.dat"};

// A window rectangle as left, top, right, bottom (right and bottom outside).
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

// Replaces the file with the rectangle's left, top, width and height.
// Results: true when written; false when the file cannot be replaced (the old
// one then stays).
bool SaveTreePos(const std::string& path, const ScreenRect& rect);

// Reads a saved rectangle; a width below the minimum's becomes the minimum's.
// `screens` are the work areas of the displays: a rectangle that lies on
// none of them is moved onto the nearest (and shrunk to fit it); an empty list
// leaves the position alone.
// Results: true with `out` set when the file holds a rectangle of positive
// height; false otherwise (out untouched).
bool LoadTreePos(const std::string& path, ScreenRect& out, const ScreenRect& minimum,
                 const std::vector<ScreenRect>& screens = {});
