/*
 * Builds a small dialog with the program icon, two text lines and an OK button, translates it, and
 * only then lays it out and centres it.
 */
#include "workstation/app/CPopDlg.h"

#include "workstation/app/ShellArt.h"
#include "workstation/core/ui/LanguageWindows.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {
constexpr int ID_POP_LINE1 = 2158;
constexpr int ID_POP_LINE2 = 2159;
} // namespace

CPopDlg::CPopDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About NorvaneM1")
{
    // Children in the order of the language section's IDC numbers.
    wxIcon icon = ProgramIcon(32);
    wxBitmap bitmap;
    bitmap.CopyFromIcon(icon);
    auto* picture = new wxStaticBitmap(this, wxID_ANY, bitmap);
    auto* line1 = new wxStaticText(this, ID_POP_LINE1, "Corvella");
    auto* line2 = new wxStaticText(this, ID_POP_LINE2, "");
    auto* ok = new wxButton(this, wxID_OK, "OK");
    // Runs before the sizers measure the children, so the fitted size allows for the translated
    // texts.
    TranslateDialog(this, "IDD_POPDLG_ECG");

    auto* lines = new wxBoxSizer(wxVERTICAL);
    lines->Add(line1, 0, wxBOTTOM, 6);
    lines->Add(line2);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(picture, 0, wxALL, 10);
    row->Add(lines, 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    row->Add(ok, 0, wxALL | wxALIGN_TOP, 10);
    SetSizerAndFit(row);
    // Must follow SetSizerAndFit, which sets a minimum size of its own and would replace this one.
    SetMinSize(wxSize(520, -1));
    Fit();
    CentreOnParent();
}
