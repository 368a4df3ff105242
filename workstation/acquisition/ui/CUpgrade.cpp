/*
 * Lets the user choose a firmware package and hands it to the link object, which sends it and
 * reports back through the private reporter overrides. A run goes from FindUpgradePort to
 * ChoosePackage to OnUpdate, and the reports then drive the gauge, the status text and the
 * buttons. Reports that touch controls are queued with CallAfter, because wxWidgets controls may
 * be used from the main thread only. The destructor ends the upgrade on the link, whichever way
 * the dialog was left.
 */
#include "workstation/acquisition/ui/CUpgrade.h"

#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/UpgradePackage.h"
#include "workstation/core/ui/Choosers.h"
#include "workstation/core/ui/PathField.h"
#include "workstation/core/CLanguage.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/thread.h>

namespace {

// An empty result from the language table selects the built-in fallback, so a control never gets a
// blank caption for lack of a translation.
wxString Text(const char* key, const char* fallback)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? fallback : text);
}

} // namespace

CUpgrade::CUpgrade(wxWindow* parent, CCartLinkHost& host)
    : wxDialog(parent, wxID_ANY, Text("IDS_UPG_TITLE", "Cart Firmware Upgrade")), m_link(host, *this)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* pathRow = new wxBoxSizer(wxHORIZONTAL);
    // The package is chosen, never typed: the field shows it and takes no focus.
    m_path = new CPathField(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(320, -1), wxTE_READONLY);
    m_path->SetEditable(false);
    m_select = new wxButton(this, 2105, Text("IDS_UPG_SELECT", "&Select..."));
    // Enter chooses a package; the upgrade itself starts only by its button.
    m_select->SetDefault();
    pathRow->Add(m_path, 1, wxEXPAND);
    pathRow->Add(m_select, 0, wxLEFT, 6);
    m_size = new wxStaticText(this, wxID_ANY, wxString());
    m_cartVersion = new wxStaticText(this, 2288, Text("IDS_TXT_428", "Cart version: "));
    m_packageVersion = new wxStaticText(this, 2291, Text("IDS_TXT_429", "Package version: "));
    m_status = new wxStaticText(this, wxID_ANY, wxString());
    m_progress = new wxGauge(this, wxID_ANY, 100);
    // Hidden before SetSizerAndFit, so the first layout reserves no room for the gauge; OnUpdate
    // has to call Layout after showing it.
    m_progress->Hide();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_update = new wxButton(this, 2273, Text("IDS_UPG_UPDATE", "&Update"));
    m_cancel = new wxButton(this, wxID_CANCEL, Text("IDS_UPG_CANCEL", "Cancel"));
    buttons->Add(m_update);
    buttons->Add(m_cancel, 0, wxLEFT, 8);
    top->Add(pathRow, 0, wxEXPAND | wxALL, 8);
    top->Add(m_size, 0, wxLEFT | wxRIGHT, 8);
    top->Add(m_cartVersion, 0, wxALL, 8);
    top->Add(m_packageVersion, 0, wxLEFT | wxRIGHT, 8);
    top->Add(m_progress, 0, wxEXPAND | wxALL, 8);
    top->Add(m_status, 0, wxLEFT | wxRIGHT, 8);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);
    m_select->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelect(); });
    m_update->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUpdate(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    // The window's close box takes the same path as the Cancel button. The event is not skipped,
    // so OnCancel alone decides whether the dialog goes away.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
}

CUpgrade::~CUpgrade()
{
    m_link.EndUpgrade();
}

bool CUpgrade::FindUpgradePort()
{
    const bool found = m_link.FindUpgradePort() == 1;
    // The label is refreshed whether or not a port was found, with whatever version text the link
    // holds after the search.
    m_cartVersion->SetLabel(Text("IDS_TXT_428", "Cart version: ") + wxString::FromUTF8(m_link.CartVersion()));
    return found;
}

void CUpgrade::ChoosePackage(const std::string& path)
{
    // The path is kept even if the check below fails; a failed check only blanks the size label.
    // OnUpdate passes this path on.
    m_packagePath = path;
    m_path->SetValue(wxString::FromUTF8(path));
    int64_t size = 0;
    if (CheckPackage(path, size) == PackageCheck::Ok)
        m_size->SetLabel(wxString::FromUTF8(FormatPackageSize(size)));
    else
        m_size->SetLabel(wxString());
    m_packageVersion->SetLabel(Text("IDS_TXT_429", "Package version: ") + wxString::FromUTF8(PackageVersion(path)));
    Layout();
}

void CUpgrade::OnSelect()
{
    wxFileDialog dialog(this, Text("IDS_UPG_PACKAGE", "Upgrade package"), wxString(), wxString(),
                        "TVX (*.TVX)|*.TVX;*.tvx|All Files (*.*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    PrepareChooser(dialog);
    if (dialog.ShowModal() == wxID_OK)
        ChoosePackage(dialog.GetPath().utf8_string());
}

void CUpgrade::OnUpdate()
{
    // Disabled before the start call, because a message reported on the main thread opens a modal
    // box inside it. A result other than 1 means nothing was started, so the button is given back.
    m_update->Disable();
    if (m_link.StartUpdate(m_packagePath) != 1) {
        m_update->Enable();
        return;
    }
    // Reports queued by the sender run only after this handler returns to the event loop, so even
    // a very short transfer cannot have its final state overwritten by these lines.
    m_path->Hide();
    m_select->Hide();
    m_cancel->Disable();
    m_progress->Show();
    m_progress->SetValue(5);
    m_status->SetLabel(Text("IDS_UPG_SENDING", "Sending the package to the cart..."));
    Layout();
}

void CUpgrade::OnCancel()
{
    // While a transfer runs, the request is ignored and the dialog stays open; this also covers
    // the close box, which has no disabled state of its own.
    if (m_link.TransferRunning())
        return;
    m_link.Cancel();
    // EndModal is valid only for a dialog shown with ShowModal; one shown modelessly is hidden
    // instead.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void CUpgrade::ShowMessage(const std::string& key)
{
    m_lastMessage = key;
    // A key without a translation is shown as it stands, so the message is never empty.
    const std::string text = g_language.GetString(key);
    wxMessageBox(wxString::FromUTF8(text.empty() ? key : text), "Corvella", wxOK | wxICON_INFORMATION, this);
}

void CUpgrade::OnProgress(int percent)
{
    // The gauge's range is 100, so a percentage outside 0 to 100 is clamped before it is set: 120
    // shows as 100.
    CallAfter([this, percent] { m_progress->SetValue(std::clamp(percent, 0, 100)); });
}

void CUpgrade::OnMessage(const std::string& key)
{
    // On the main thread the box is closed before the caller continues; from another thread the
    // call returns at once. The lambda copies the key, since the reference may be gone by the time
    // it runs.
    if (wxThread::IsMain())
        ShowMessage(key);
    else
        CallAfter([this, key] { ShowMessage(key); });
}

void CUpgrade::OnTransferEnded(bool cartAnswered)
{
    CallAfter([this, cartAnswered] {
        if (cartAnswered) {
            m_update->Enable();
            m_cancel->Enable();
        }
        m_progress->Hide();
        m_status->SetLabel(wxString());
        m_path->Show();
        m_select->Show();
        m_path->SetValue(wxString());
        m_size->SetLabel(wxString());
        // Cleared together with the visible field, so what is shown and what OnUpdate would send
        // stay the same.
        m_packagePath.clear();
        Layout();
    });
}

void CUpgrade::OnTransferFailed()
{
    CallAfter([this] {
        m_cancel->Enable();
        m_update->Enable();
        m_status->SetLabel(wxString());
    });
}

void CUpgrade::OnUpgradeEnd()
{
    CallAfter([this] {
        // The end may be reported more than once; the flag lets just the first queued call end the
        // link and the modal loop.
        if (m_ending)
            return;
        m_ending = true;
        m_link.EndUpgrade();
        if (IsModal())
            EndModal(wxID_CANCEL);
    });
}

bool RunFirmwareUpgradeDialog(wxWindow* parent, CCartLinkHost& host)
{
    CUpgrade dialog(parent, host);
    // Leaving here still runs the dialog's destructor, which ends the upgrade on the link. True
    // from this function means that the dialog was shown, not that the upgrade succeeded.
    if (!dialog.FindUpgradePort())
        return false;
    dialog.ShowModal();
    return true;
}
