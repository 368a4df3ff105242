#pragma once

// A picture loaded from a file (JPEG, PNG, BMP, GIF) and drawn stretched
// into a rectangle. Empty after construction.

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <string>

class wxDC;

class CPictureImage {
public:
    // Replaces the held picture with the file's. Results: true when loaded;
    // false, with the held picture kept, when the file cannot be read (an
    // empty path included).
    bool LoadFromFile(const std::string& path);

    bool IsLoaded() const { return m_image.IsOk(); }
    // Results: the picture's size in pixels; (0, 0) without a picture.
    wxSize GetSizeInPixels() const;
    // Draws the picture stretched into the rectangle; nothing without one.
    void Render(wxDC& dc, const wxRect& rect) const;

private:
    wxImage m_image;
    mutable wxBitmap m_scaled; // the last stretched copy, reused while the size stays
};
