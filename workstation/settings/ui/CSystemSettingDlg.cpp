/*
 * Builds the settings dialog and moves values between the store, a working copy and the page
 * controls. FillPages takes the store into m_copy and loads each page from it. OK gathers the
 * pages into a second copy, checks it, and only then touches pictures, store and file, so a
 * refused check leaves them as they were. The host's callbacks run last, when the new values are
 * already in the store. Cancel and the window's close button share one path that drops staged
 * pictures and reloads the settings.
 */
#include "workstation/settings/ui/CSystemSettingDlg.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/WindowPlacement.h"
#include "workstation/settings/AnalysisLimits.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

#include <arpa/inet.h>

namespace {

// A negative Lookup result means the key is missing. A key that is present but empty gives an
// empty text, unlike StringOr, which falls back then.
std::string Tr(const std::string& key, const char* fallback)
{
    std::string text;
    if (g_language.Lookup("IDD_SETTING_SYSTEM", key, text) >= 0)
        return text;
    return fallback;
}

std::string StringOr(const char* key, const char* fallback)
{
    const std::string text = g_language.GetString(key);
    return text.empty() ? fallback : text;
}

bool IsDottedIPv4(const std::string& text)
{
    in_addr address {};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Tree order: the hospital page is the root, the others its children.
const SettingsPage kTreeOrder[] = {
    SettingsPage::Physician, SettingsPage::DoctorSign, SettingsPage::Signal,    SettingsPage::Analysis,
    SettingsPage::Customise, SettingsPage::Backup,     SettingsPage::Interface, SettingsPage::Print,
    SettingsPage::Report,    SettingsPage::Others,     SettingsPage::Import,
};

} // namespace

// m_staging reads m_host.programDir, so m_host must stay declared before it in the class: members
// are initialised in declaration order, and `host` itself has been moved from by then.
CSystemSettingDlg::CSystemSettingDlg(wxWindow* parent, SettingsDialogHost host)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(Tr("CAPTION", "System Settings")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_host(std::move(host)), m_staging(m_host.programDir), m_pages(12, nullptr)
{
    // Filled once here, so Message can call it without testing for an empty function.
    if (!m_host.message)
        m_host.message = [this](const std::string& text, SettingsNotice kind) {
            if (kind == SettingsNotice::Done)
                wxMessageBox(wxString::FromUTF8(text), "Corvella", wxOK | wxICON_INFORMATION, this);
            else
                wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(StringOr("IDS_TXT_052", "Warning")),
                             wxOK | wxICON_WARNING, this);
        };
    const SettingsMessage message = [this](const std::string& text, SettingsNotice kind) { Message(text, kind); };

    m_tree = new wxTreebook(this, wxID_ANY);
    auto add = [&](SettingsPage page, bool child) {
        CSettingsPagePanel* panel = CreateSettingsPage(m_tree, page, m_host.programDir, m_staging, message,
                                                       m_host.restoreDatabase, m_host.backupDatabase);
        // The enum value is the slot, so the order of adding pages is free as far as PageOf is
        // concerned.
        m_pages[static_cast<int>(page)] = panel;
        const wxString title = wxString::FromUTF8(StringOr(SettingsPageTitleKey(page), SettingsPageTitle(page)));
        // AddSubPage hangs a page under the last top-level one, so the hospital page must be added
        // before the others.
        child ? m_tree->AddSubPage(panel, title) : m_tree->AddPage(panel, title);
    };
    add(SettingsPage::Hospital, false);
    for (SettingsPage page : kTreeOrder)
        add(page, true);
    m_tree->ExpandNode(0);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* defaults = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("IDC_DEFAULT", "Default")));
    buttons->Add(defaults);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, wxString::FromUTF8(Tr("IDC_OK", "&Ok")));
    // Enter stores the settings, as OK does.
    ok->SetDefault();
    buttons->Add(ok);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxString::FromUTF8(Tr("IDC_CANCEL", "&Cancel"))), 0, wxLEFT, 8);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tree, 1, wxEXPAND | wxALL, 6);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    // The least size goes into the fitting: a dialog resized after it was
    // fitted was squeezed to its frame alone for a moment as it first
    // showed (GTK complained of a button of negative height) and then
    // fitted again to what its pages asked in that moment.
    sizer->SetMinSize(wxSize(780, 640));
    SetSizerAndFit(sizer);
    // Measured before the least size is lowered below, so the size wanted at first still reaches
    // SizeWithinWorkArea.
    const wxSize fitted = GetSize();
    // A screen too low for the pages (940x630) has them scroll: the Print
    // page's last button lay below the dialog's edge.
    if (IsTallerThanWorkArea(this)) {
        for (CSettingsPagePanel* page : m_pages)
            if (page != nullptr)
                page->SetScrollRate(0, 10);
        // As high as the screen has room for: squeezed lower for a moment
        // as it first shows, the pages' scroll bars were given no room and
        // GTK complained.
        sizer->SetMinSize(wxSize(780, WorkAreaOf(this).height - kWindowFrame_px));
        // Clears the least size left by the first fitting, so that the lower one can replace it.
        SetMinSize(wxDefaultSize);
        GetSizer()->SetSizeHints(this);
    }
    SizeWithinWorkArea(this, fitted);
    CentreOnOwner(this);

    defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefault(); });
    // None of these handlers skips its event, so the toolkit's own closing does not run: OnOk can
    // keep the dialog open, and each way of cancelling goes through OnCancelPressed.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelPressed(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancelPressed(); });

    // Needs every page slot filled, as it loads them without a null test.
    FillPages();
    if (m_openOnImportPage)
        ShowPage(SettingsPage::Import);
    // This event comes when the dialog is about to show, after a caller has had the chance to set
    // m_openOnImportPage. Skip lets the toolkit's own initialisation go on.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        if (m_openOnImportPage)
            ShowPage(SettingsPage::Import);
        event.Skip();
    });
}

void CSystemSettingDlg::Message(const std::string& text, SettingsNotice kind)
{
    m_host.message(text, kind);
}

CSettingsPagePanel* CSystemSettingDlg::PageOf(SettingsPage page) const
{
    return m_pages[static_cast<int>(page)];
}

void CSystemSettingDlg::ShowPage(SettingsPage page)
{
    const int index = m_tree->FindPage(PageOf(page));
    if (index != wxNOT_FOUND)
        m_tree->SetSelection(index);
}

void CSystemSettingDlg::FillPages()
{
    m_copy.TakeFromStore();
    for (CSettingsPagePanel* page : m_pages)
        page->Load(m_copy);
}

// Expects a copy the pages were already saved into. Analysis numbers come first, then typed
// folders, then the server address; the first problem opens its page, shows one message and ends
// the check.
bool CSystemSettingDlg::CheckPages(CSettingsCopy& copy)
{
    const CSettingsPagePanel* analysis = PageOf(SettingsPage::Analysis);
    std::array<std::string, 6> texts;
    // Read from the controls as typed, so that a text which is no number can still be told from
    // one out of range.
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = analysis->TextOf(kAnalysisNumberFields[i].name);
    const AnalysisCheck check = CheckAnalysisNumbers(texts, copy);
    if (check.problem != NumberProblem::None) {
        const AnalysisNumberField& field = kAnalysisNumberFields[check.field];
        ShowPage(SettingsPage::Analysis);
        if (wxWindow* control = analysis->ControlOf(field.name))
            control->SetFocus();
        if (check.problem == NumberProblem::NotANumber)
            Message(StringOr("IDS_TXT_NOTANUMBER", "Please enter an integer."));
        else
            Message(wxString::Format(
                        wxString::FromUTF8(StringOr("IDS_TXT_RANGE", "Please enter an integer between %d and %d.")),
                        field.minimum, field.maximum)
                        .utf8_string());
        return false;
    }
    for (CSettingsPagePanel* page : m_pages) {
        wxWindow* field = nullptr;
        const std::string refusal = page->TypedFolderRefusalOf(&field);
        if (refusal.empty())
            continue;
        ShowPage(page->Page());
        if (field != nullptr) {
            field->SetFocus();
            // The refused path is selected whole, so typing replaces it.
            if (auto* text = dynamic_cast<wxTextCtrl*>(field))
                text->SelectAll();
        }
        Message(refusal);
        return false;
    }
    const std::string ip = copy.Text("IP");
    // An empty address passes, so the field may be left blank.
    if (!ip.empty() && !IsDottedIPv4(ip)) {
        ShowPage(SettingsPage::Import);
        Message(StringOr("IDS_TXT_BADIP", "The server address must be four numbers such as 192.168.1.10."));
        return false;
    }
    return true;
}

// Works on a copy that starts from m_copy, so a refused check leaves m_copy as the base for the
// next try while the controls keep what was typed.
bool CSystemSettingDlg::OnOk()
{
    CSettingsCopy copy = m_copy;
    for (CSettingsPagePanel* page : m_pages)
        page->Save(copy);
    if (!CheckPages(copy))
        return false; // nothing saved; the dialog stays open

    std::vector<std::string> failed;
    // The cast is unchecked: it relies on the physician slot holding a CSettingPhyDlg.
    const auto* physicians = static_cast<const CSettingPhyDlg*>(PageOf(SettingsPage::Physician));
    // Runs before PutIntoStore, because a failed reviewer's picture still changes the path that
    // goes into the store. A failure is reported but does not stop the other settings from being
    // saved.
    if (!m_staging.Apply(physicians->PhysicianNames(), &failed)) {
        std::string text = StringOr("IDS_TXT_SIGN_UNWRITTEN", "These signature pictures could not be written:");
        for (const std::string& path : failed)
            text += "\n" + path;
        Message(text);
        // A picture that failed keeps the old one; the path of the
        // reviewer's stays as it was stored.
        for (const std::string& path : failed) {
            if (path == m_staging.ReviewerSignaturePath())
                copy.SetText("DoctorSignPath", m_copy.Text("DoctorSignPath"));
        }
    }

    // The returned flags tell which values differ from the store, so they must be kept from this
    // call for the callbacks below.
    const SettingsChanges changes = copy.PutIntoStore();
    m_copy = copy;
    if (!SaveSettings())
        Message(StringOr("IDS_TXT_SETTINGS_UNSAVED", "The settings could not be saved."));
    // Each callback is tested first because a host may leave it empty, and calling an empty
    // std::function throws.
    if (changes.language && m_host.language)
        m_host.language(Language);
    if (changes.importMode && m_host.importMode)
        m_host.importMode(IMPORTMODE);
    if (changes.caseIdPrefix && m_host.refreshCaseList)
        m_host.refreshCaseList();
    // EndModal is valid only while the dialog runs modally; shown otherwise, it stays open and the
    // result alone reports the outcome.
    if (IsModal())
        EndModal(wxID_OK);
    return true;
}

void CSystemSettingDlg::OnCancelPressed()
{
    // Nothing reached the disk while the dialog was open.
    m_staging.Discard();
    LoadSettings(m_host.deviceModel);
    if (IsModal())
        EndModal(wxID_CANCEL);
}

// Changes only the controls: the defaults go into a local copy, so m_copy and the store wait for
// OK, and Cancel still drops them. Saving the pages first keeps unsaved edits in fields that
// ApplyDefaults does not set.
void CSystemSettingDlg::OnDefault()
{
    CSettingsCopy copy = m_copy;
    for (CSettingsPagePanel* page : m_pages)
        page->Save(copy);
    // programDir ends with '/', so "/opt/app/" gives the backup folder "/opt/app/Backup".
    copy.ApplyDefaults(m_host.defaultLanguage, m_host.documentsFolder, m_host.programDir + "Backup");
    for (CSettingsPagePanel* page : m_pages)
        page->Load(copy);
}
