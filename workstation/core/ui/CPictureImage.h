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
    // The same for a picture file's bytes held in memory.
    bool LoadFromMemory(const void* data, size_t size);

    bool IsLoaded() const { return m_image.IsOk(); }
    // Results: the picture's size in pixels of the screen, or of `dc` when
    // given (a printer's pixels are smaller); (0, 0) without a picture.
    wxSize GetSizeInPixels(const wxDC* dc = nullptr) const;
    // Draws the picture stretched into the rectangle; an empty rectangle
    // means the picture's own size at (0, 0).
    // Results: true when drawn; false without a picture.
    bool Render(wxDC& dc, const wxRect& rect) const;

private:
    wxImage m_image;
    mutable wxBitmap m_scaled; // the last stretched copy, reused while the size stays
};
