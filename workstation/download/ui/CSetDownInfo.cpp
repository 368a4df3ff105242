/*
 * Asks where cases should be downloaded from and stores the answer in the settings file. The
 * constructor loads the saved values, corrects them and shows them in the controls; the radio
 * handlers keep the format in step with the source. Confirm reads the controls back and writes the
 * three settings, and OK closes the dialog only if that works.
 */
#include "workstation/download/ui/CSetDownInfo.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "platform/IniFile.h"
#include "workstation/core/ui/LanguageWindows.h"

namespace {

constexpr const char* kSection = "DOWNINFO";

// Gives a saved index that is valid for `count` choices: with a count of 2, 0 and 1 are kept,
// while 5, -1 or a missing key gives 0.
int ReadChoice(const std::string& file, const char* key, int count)
{
    const int value = GetPrivateProfileInt(kSection, key, 0, file);
    return value >= 0 && value < count ? value : 0;
}

} // namespace

CSetDownInfo::CSetDownInfo(wxWindow* parent, const std::string& settingsFile)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("下载设置"), wxDefaultPosition, wxDefaultSize, wxCAPTION),
      m_settingsFile(settingsFile)
{
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    // Children in the order of the dialog's language section.
    new wxStaticBox(this, wxID_ANY, wxString::FromUTF8("下载信息设置"), at(7, 7), size(201, 34));
    new wxStaticText(this, wxID_ANY, wxString::FromUTF8("下载方式:"), at(9, 20), size(50, 11), wxALIGN_RIGHT);
    m_cart = new wxRadioButton(this, 2304, wxString::FromUTF8("心电图机下载"), at(68, 21), size(60, 10), wxRB_GROUP);
    m_usb = new wxRadioButton(this, 2305, wxString::FromUTF8("U盘下载"), at(142, 20), size(60, 10));
    // Format and device family are kept but not offered.
    auto* formatLabel =
        new wxStaticText(this, wxID_ANY, wxString::FromUTF8("下载格式:"), at(9, 38), size(50, 11), wxALIGN_RIGHT);
    // wxRB_GROUP starts a second radio group here, so choosing a format does not clear the source
    // buttons.
    m_dat = new wxRadioButton(this, 2306, "DAT", at(68, 37), size(60, 10), wxRB_GROUP);
    m_aecg = new wxRadioButton(this, 2307, "aECG", at(142, 37), size(60, 10));
    auto* deviceLabel =
        new wxStaticText(this, wxID_ANY, wxString::FromUTF8("下载设备:"), at(9, 57), size(50, 11), wxALIGN_RIGHT);
    m_devices = new wxChoice(this, 2320, at(68, 55), size(123, 52));
    m_devices->Append("TAVROY");
    m_devices->Append("TAVROB, TAVROC");
    auto* ok = new wxButton(this, 2350, wxString::FromUTF8("确定"), at(30, 47), size(50, 19));
    auto* cancel = new wxButton(this, 2426, wxString::FromUTF8("取消"), at(124, 47), size(50, 19));
    // Enter confirms, as OK does.
    ok->SetDefault();
    SetClientSize(size(215, 72));
    TranslateDialog(this, "IDD_DLG_DOWNSEL");
    // Hidden controls still hold their values, and ReadControls reads them, so they must exist
    // even though the user cannot see them. OK and Cancel occupy the space of the hidden rows.
    for (wxWindow* hidden :
         {static_cast<wxWindow*>(formatLabel), static_cast<wxWindow*>(m_dat), static_cast<wxWindow*>(m_aecg),
          static_cast<wxWindow*>(deviceLabel), static_cast<wxWindow*>(m_devices)})
        hidden->Hide();

    // The source is read first because it limits the format: a saved DOWNTYPE of 0 with DOWNDATA
    // of 1 loads as format 0.
    m_source = ReadChoice(m_settingsFile, "DOWNTYPE", 2);
    m_format = ReadChoice(m_settingsFile, "DOWNDATA", 2);
    if (m_source == 0)
        m_format = 0;
    m_aecg->Enable(m_source == 1);
    // The limit is the number of entries in the choice, so the entries must be appended before
    // this line.
    m_device = ReadChoice(m_settingsFile, "DOWNDEVICE", static_cast<int>(m_devices->GetCount()));
    ShowValues();

    m_cart->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnSourceCart(); });
    m_usb->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnSourceUsb(); });
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (Confirm())
            EndModal(wxID_OK);
    });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
    // Cancel does not use wxID_CANCEL, so Esc has to be tied to its id.
    SetEscapeId(2426);
    Centre();
}

void CSetDownInfo::ShowValues()
{
    (m_source == 1 ? m_usb : m_cart)->SetValue(true);
    (m_format == 1 ? m_aecg : m_dat)->SetValue(true);
    m_devices->SetSelection(m_device);
}

// A choice with no selection returns a negative index, which is stored as 0.
void CSetDownInfo::ReadControls()
{
    m_source = m_usb->GetValue() ? 1 : 0;
    m_format = m_aecg->GetValue() ? 1 : 0;
    m_device = m_devices->GetSelection() < 0 ? 0 : m_devices->GetSelection();
}

void CSetDownInfo::OnSourceCart()
{
    // A cart sends raw files only.
    m_format = 0;
    // DAT must be selected before ReadControls runs, or a checked aECG button would put the format
    // back to 1. Setting a radio button from code sends no event, so no handler is triggered.
    m_dat->SetValue(true);
    ReadControls();
    m_aecg->Disable();
}

// Just makes aECG available again; m_source keeps its old value until Confirm reads the controls.
void CSetDownInfo::OnSourceUsb()
{
    m_aecg->Enable();
}

bool CSetDownInfo::Confirm()
{
    ReadControls();
    // The writes stop at the first failure, so keys before it have already been written. The false
    // result keeps the dialog open for another try.
    const bool written = WritePrivateProfileString(kSection, "DOWNTYPE", std::to_string(m_source), m_settingsFile) &&
                         WritePrivateProfileString(kSection, "DOWNDATA", std::to_string(m_format), m_settingsFile) &&
                         WritePrivateProfileString(kSection, "DOWNDEVICE", std::to_string(m_device), m_settingsFile);
    if (!written)
        wxMessageBox(wxString::FromUTF8(g_language.GetString("IDS_TXT_SETTINGS_UNSAVED")), GetTitle(),
                     wxOK | wxICON_ERROR, this);
    return written;
}
