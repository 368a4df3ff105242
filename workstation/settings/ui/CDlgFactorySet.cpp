#include "workstation/settings/ui/CDlgFactorySet.h"

#include "platform/IniFile.h"
#include "workstation/core/CLanguage.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>

namespace {
std::string Tr(const std::string& key, const char* fallback)
{
    std::string text;
    return g_language.Lookup("IDD_DLG_FACTORYSET", key, text) >= 0 ? text : fallback;
}
} // namespace

CDlgFactorySet::CDlgFactorySet(wxWindow* parent, std::string programDir)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(Tr("CAPTION", "厂家设置"))), m_programDir(std::move(programDir))
{
    m_value = CSystemSettingStore::ModeSmpTime;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_box = new wxCheckBox(this, wxID_ANY,
                           wxString::FromUTF8(Tr("IDC0", "The check time of a stored case may be changed")));
    m_box->SetValue(m_value != 0);
    sizer->Add(m_box, 0, wxALL, 16);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, wxString::FromUTF8(Tr("IDC1", "OK"))));
    buttons->Add(new wxButton(this, wxID_CANCEL, wxString::FromUTF8(Tr("IDC2", "Cancel"))), 0, wxLEFT, 8);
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

bool CDlgFactorySet::Commit()
{
    m_value = m_box->GetValue() ? 1 : 0;
    if (m_value == CSystemSettingStore::ModeSmpTime)
        return true;
    CSystemSettingStore::ModeSmpTime = m_value;
    return WritePrivateProfileString("FACTORY_SET", "ModeSmpTime", std::to_string(m_value),
                                     m_programDir + "Settings.ini");
}
