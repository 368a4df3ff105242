#include "workstation/app/CHelpFrame.h"

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>

#include <algorithm>

CHelpFrame::CHelpFrame(wxWindow* parent, const wxString& title)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE)
{
    m_page = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_page, 1, wxEXPAND);
    SetSizer(sizer);
    // Most of the screen, never more than it.
    const wxRect area = wxDisplay(parent != nullptr ? wxDisplay::GetFromWindow(parent) : 0).GetClientArea();
    SetSize(std::min(area.width, std::max(640, area.width * 3 / 4)), std::min(area.height, area.height * 9 / 10));
    CentreOnScreen();
}

bool CHelpFrame::LoadHelpFile(const std::string& path)
{
    return m_page->LoadFile(wxFileName(wxString::FromUTF8(path)));
}
