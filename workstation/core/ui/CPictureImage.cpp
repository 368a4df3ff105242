#include "workstation/core/ui/CPictureImage.h"

#include <wx/dc.h>
#include <wx/filename.h>
#include <wx/log.h>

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

wxSize CPictureImage::GetSizeInPixels() const
{
    return m_image.IsOk() ? m_image.GetSize() : wxSize(0, 0);
}

void CPictureImage::Render(wxDC& dc, const wxRect& rect) const
{
    if (!m_image.IsOk() || rect.width <= 0 || rect.height <= 0)
        return;
    if (!m_scaled.IsOk() || m_scaled.GetWidth() != rect.width || m_scaled.GetHeight() != rect.height)
        m_scaled = wxBitmap(m_image.Scale(rect.width, rect.height, wxIMAGE_QUALITY_HIGH));
    dc.DrawBitmap(m_scaled, rect.x, rect.y);
}
