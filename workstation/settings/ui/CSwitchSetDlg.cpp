/*
 * Shows one check box for a single integer setting and stores it as 0 or 1. The constructor copies
 * the store's value into the box, and OK runs Commit, which changes the store first and then
 * writes the key. Cancel leaves both alone.
 */
#include "workstation/settings/ui/CSwitchSetDlg.h"

#include "platform/IniFile.h"
#include "workstation/core/CLanguage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>

CSwitchSetDlg::CSwitchSetDlg(wxWindow* parent, std::string programDir, const Switch& setting)
    : wxDialog(parent, wxID_ANY, wxString()), m_programDir(std::move(programDir)), m_switch(setting)
{
    const auto tr = [&](const char* key, const char* fallback) {
        std::string text;
        return wxString::FromUTF8(g_language.Lookup(m_switch.dialogKey, key, text) >= 0 ? text : fallback);
    };
    SetTitle(tr("CAPTION", m_switch.caption));
    m_value = m_switch.store;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_box = new wxCheckBox(this, wxID_ANY, tr("IDC0", m_switch.text));
    m_box->SetValue(m_value != 0);
    sizer->Add(m_box, 0, wxALL, 16);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, tr("IDC1", "OK")));
    buttons->Add(new wxButton(this, wxID_CANCEL, tr("IDC2", "Cancel")), 0, wxLEFT, 8);
    sizer->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 12);
    SetSizerAndFit(sizer);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            Commit();
            EndModal(wxID_OK);
        },
        wxID_OK);
}

// The store is a reference, so the assignment below changes the live setting before the file is
// touched. An unticked box with 0 in the store returns true without a write; ticking it stores 1
// and writes "1".
bool CSwitchSetDlg::Commit()
{
    m_value = m_box->GetValue() ? 1 : 0;
    if (m_value == m_switch.store)
        return true;
    m_switch.store = m_value;
    return WritePrivateProfileString(m_switch.section, m_switch.key, std::to_string(m_value),
                                     m_programDir + "Settings.ini");
}
