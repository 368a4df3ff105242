#include "workstation/app/CAboutDlg.h"

#include "workstation/app/ShellArt.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// Room a window manager takes from the title bar for its icon and buttons.
constexpr int kTitleBarButtons_px = 160;

} // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Corvella")
{
    wxBitmap bitmap;
    bitmap.CopyFromIcon(ProgramIcon(32));
    auto* picture = new wxStaticBitmap(this, wxID_ANY, bitmap);
    auto* product = new wxStaticText(this, wxID_ANY, "Corvella V2.0.2");
    auto* lines = new wxBoxSizer(wxVERTICAL);
    lines->Add(product, 0, wxBOTTOM, 6);
    lines->Add(new wxStaticText(this, wxID_ANY, ""));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(picture, 0, wxALL, 10);
    row->Add(lines, 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    row->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL | wxALIGN_TOP, 10);
    SetSizerAndFit(row);
    // A box only as wide as its text cut its own title short.
    const int titleWidth = GetTextExtent(GetTitle()).x + kTitleBarButtons_px;
    SetMinClientSize(wxSize(std::max(GetClientSize().x, titleWidth), GetClientSize().y));
    Fit();
    CentreOnParent();
}
