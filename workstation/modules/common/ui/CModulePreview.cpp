/*
 * Builds a modal preview from page pictures: each page that isn't empty is scaled to one common
 * width and stacked in a scrolling column above the Print and Close buttons. The dialog prints
 * nothing itself; its modal result tells the caller which button was pressed.
 */
#include "workstation/modules/common/ui/CModulePreview.h"

#include "workstation/core/CLanguage.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <algorithm>
#include <cstring>

namespace {

wxString Text(const char* key, const char* english)
{
    // An empty text for the key falls back to the English wording.
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

wxImage ToImage(const RgbImage& page)
{
    // The image is made without clearing since the copy overwrites all of it; pixels must hold
    // width * height * 3 packed RGB bytes.
    wxImage image(page.width, page.height, false);
    std::memcpy(image.GetData(), page.pixels.data(), static_cast<size_t>(page.width) * page.height * 3);
    return image;
}

} // namespace

CModulePreview::CModulePreview(wxWindow* parent, const wxString& title, const std::vector<RgbImage>& pages)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    // The window fits the screen it opens on, 1024 x 768 included.
    const wxRect screen = wxDisplay(parent != nullptr ? wxDisplay::GetFromWindow(parent) : 0).GetClientArea();
    const int height = std::min(860, screen.height - 40);
    // The width follows the page's proportions: a client area 768 high gives height 728 and width
    // (728 - 80) * 4950 / 7008 = 457.
    const int pageWidth = std::min(600, std::max(300, (height - 80) * 4950 / 7008));
    auto* scroll = new wxScrolledWindow(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (const RgbImage& page : pages) {
        // Skipped pages aren't counted, so PageCount can be below pages.size().
        if (page.IsEmpty())
            continue;
        const int pageHeight = page.height * pageWidth / page.width;
        column->Add(new wxStaticBitmap(scroll, wxID_ANY,
                                       wxBitmap(ToImage(page).Scale(pageWidth, pageHeight, wxIMAGE_QUALITY_HIGH))),
                    0, wxALL, 6);
        ++m_pages;
    }
    scroll->SetSizer(column);
    scroll->SetScrollRate(0, 20);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* print = new wxButton(this, wxID_PRINT, Text("IDS_TXT_PRINT", "Print"));
    // Enter prints what the preview shows.
    print->SetDefault();
    buttons->Add(print, 0, wxALL, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, Text("IDS_TXT_CLOSE", "Close")), 0, wxALL, 6);
    // EndModal needs the dialog to be running under ShowModal.
    print->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_PRINT); });
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(scroll, 1, wxEXPAND);
    top->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizer(top);
    SetSize(pageWidth + 60, height);
    CentreOnScreen();
}
