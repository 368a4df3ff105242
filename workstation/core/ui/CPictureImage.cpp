/*
 * Decodes a picture from a file or from memory and draws it stretched into a rectangle. Both
 * loaders decode into a local image and replace the held one only after success, so a failed load
 * leaves the old picture usable. They also drop the scaled copy that Render keeps, because that
 * copy is matched by size alone and would otherwise go on showing the old picture.
 */
#include "workstation/core/ui/CPictureImage.h"

#include <wx/dc.h>
#include <wx/filename.h>
#include <wx/dcscreen.h>
#include <wx/log.h>
#include <wx/mstream.h>

bool CPictureImage::LoadFromFile(const std::string& path)
{
    if (path.empty() || !wxFileName::FileExists(wxString::FromUTF8(path)))
        return false;
    wxImage image;
    {
        wxLogNull quiet; // a damaged file is reported by the result, not a pop-up
        if (!image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_ANY) || !image.IsOk())
            return false;
    }
    m_image = image;
    m_scaled = wxBitmap();
    return true;
}

bool CPictureImage::LoadFromMemory(const void* data, size_t size)
{
    if (!data || size == 0)
        return false;
    wxMemoryInputStream stream(data, size);
    wxImage image;
    {
        wxLogNull quiet;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk())
            return false;
    }
    m_image = image;
    m_scaled = wxBitmap();
    return true;
}

wxSize CPictureImage::GetSizeInPixels(const wxDC* dc) const
{
    if (!m_image.IsOk())
        return wxSize(0, 0);
    if (!dc)
        return m_image.GetSize();
    const wxSize screen = wxScreenDC().GetPPI();
    const wxSize device = dc->GetPPI();
    if (screen.x <= 0 || screen.y <= 0 || device.x <= 0 || device.y <= 0)
        return m_image.GetSize();
    // Multiplied before dividing, as these are integers: 600 pixels on a 96 dpi screen become 600
    // * 600 / 96 = 3750 on a 600 dpi printer.
    return wxSize(m_image.GetWidth() * device.x / screen.x, m_image.GetHeight() * device.y / screen.y);
}

bool CPictureImage::Render(wxDC& dc, const wxRect& rect) const
{
    if (!m_image.IsOk())
        return false;
    wxRect target = rect;
    // Only an empty rectangle at the origin asks for the picture's own size; an empty one at (5,
    // 0) draws nothing and still returns true.
    if (target.IsEmpty() && target.x == 0 && target.y == 0)
        target = wxRect(wxPoint(0, 0), GetSizeInPixels(&dc));
    if (target.width <= 0 || target.height <= 0)
        return true; // nothing to cover
    if (!m_scaled.IsOk() || m_scaled.GetWidth() != target.width || m_scaled.GetHeight() != target.height)
        m_scaled = wxBitmap(m_image.Scale(target.width, target.height, wxIMAGE_QUALITY_HIGH));
    dc.DrawBitmap(m_scaled, target.x, target.y);
    return true;
}
