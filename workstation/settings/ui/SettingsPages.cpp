/*
 * Builds the pages of the system settings dialog and moves their values between controls and a
 * CSettingsCopy. A page starts from a table of PageItem rows that its base panel takes; pages with
 * lists, pictures or tests add their own controls and members. Load fills those from the copy and
 * Save writes them back into it, while signature pictures wait in a CSignatureStaging shared by
 * two pages. The FTP test and the manual backup run on worker threads that hand their result to
 * the window thread through CallAfter. CreateSettingsPage picks the class or table for a page, and
 * three parallel tables give its section, title key and English title.
 */
#include "workstation/settings/ui/SettingsPages.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ui/Choosers.h"
#include "workstation/settings/CConclusionFile.h"
#include "workstation/settings/FtpProbe.h"
#include "workstation/settings/ui/CDlgAbnormalParamSet.h"
#include "workstation/settings/ui/CEditDiagnose.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>

using Kind = PageItem::Kind;
using Store = CSystemSettingStore;

namespace {

// The part before the bar is the text shown in the chooser, the part after it holds the patterns
// matched, so a new format has to be added to both.
const char* const kPictureFilter = "(*.jpg, *.jpeg, *.gif, *.bmp)|*.jpg;*.jpeg;*.gif;*.bmp";
// Both the size of the white frame and the upper limit for Scaled, so a scaled picture fits the
// control made for it.
const wxSize kSignatureFrame(200, 70);

// Looks a text up in the loaded language and takes the English fallback when the lookup gives an
// empty string. The fallback must not be null, because a std::string is built from it.
std::string StringKey(const char* key, const char* fallback)
{
    const std::string text = g_language.GetString(key);
    return text.empty() ? fallback : text;
}

// An image that failed to load becomes an invalid bitmap, which empties the picture control
// instead of leaving the former signature there.
wxBitmap Scaled(const wxImage& picture)
{
    if (!picture.IsOk())
        return wxBitmap();
    // Squeezed to the frame on each axis that is larger, never enlarged.
    const int width = std::min(picture.GetWidth(), kSignatureFrame.x);
    // Width and height are limited separately, so proportions can change: a picture of 400 x 60
    // becomes 200 x 60, one of 400 x 140 becomes 200 x 70, and one of 100 x 50 keeps its size.
    const int height = std::min(picture.GetHeight(), kSignatureFrame.y);
    return wxBitmap(picture.Scale(width, height, wxIMAGE_QUALITY_HIGH));
}

// A white framed area that shows where the signature goes, also while
// there is none.
struct SignatureFrame {
    // The frame goes into the page's sizer and the picture inside it receives the bitmaps. Both
    // belong to their wx parent windows, so this struct owns nothing and can be dropped after use.
    wxWindow* frame;
    wxStaticBitmap* picture;
};
SignatureFrame MakeSignatureFrame(wxWindow* parent)
{
    // The 4 extra pixels on each axis, 204 x 74 in all, leave room for the border and for the
    // 1-pixel sizer margin on both sides of the picture.
    auto* frame = new wxPanel(parent, wxID_ANY, wxDefaultPosition, kSignatureFrame + wxSize(4, 4), wxBORDER_SIMPLE);
    frame->SetBackgroundColour(*wxWHITE);
    auto* picture = new wxStaticBitmap(frame, wxID_ANY, wxNullBitmap, wxDefaultPosition, kSignatureFrame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(picture, 1, wxALIGN_CENTER | wxALL, 1);
    frame->SetSizer(sizer);
    return {frame, picture};
}

// Decodes a picture held in memory. The stream reads the caller's bytes in place, so they must
// stay alive during the load. Bytes that cannot be decoded leave an image that is not Ok, which
// Scaled turns into an empty bitmap.
wxImage ImageOfBytes(const std::string& bytes)
{
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    image.LoadFile(stream, wxBITMAP_TYPE_ANY);
    return image;
}

// Returns the chosen path as UTF-8, or an empty string when the dialog is cancelled; the Browse
// handlers do nothing on an empty result.
std::string ChooseFile(wxWindow* parent)
{
    wxFileDialog dialog(parent, wxString::FromUTF8(StringKey("IDS_TXT_SIGNPICTURE", "Signature picture")),
                        wxEmptyString, wxEmptyString, kPictureFilter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    PrepareChooser(dialog);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

std::vector<std::string> Languages()
{
    std::vector<std::string> names;
    ListLanguageFiles(names);
    std::sort(names.begin(), names.end()); // directory order is arbitrary
    return names;
}

// Returns the first count names, so count must lie between 0 and 18. The order lets one table
// serve three lead sets: 12 ends at V6, 15 adds V3R to V5R and 18 adds V7 to V9, and a given
// position names the same lead in all three lists.
std::vector<std::string> LeadNames(int count)
{
    static const char* const names[] = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3",
                                        "V4", "V5", "V6",  "V3R", "V4R", "V5R", "V7", "V8", "V9"};
    return std::vector<std::string>(names, names + count);
}

} // namespace

// Reads a picture of whatever format wx recognises and encodes it again as BMP in memory, so the
// staging receives one format whatever the user picked. An empty string means that reading or
// encoding failed. A format without a registered wx image handler fails in the same way as a
// damaged file.
std::string PictureFileAsBmp(const std::string& path)
{
    wxImage image;
    if (!image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_ANY) || !image.IsOk())
        return "";
    wxMemoryOutputStream out;
    if (!image.SaveFile(out, wxBITMAP_TYPE_BMP))
        return "";
    // CopyTo writes into memory that must exist already, so the string gets its full length first.
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// ---------------------------------------------------------------- physicians

CSettingPhyDlg::CSettingPhyDlg(wxWindow* parent, CSignatureStaging& staging, SettingsMessage message)
    : CSettingsPagePanel(parent, SettingsPage::Physician, "IDD_SETTING_PHYSICIAN",
                         {{Kind::Group, "", "Physician Information:(Add 10 Physicians max)"}}),
      m_staging(staging), m_message(std::move(message)),
      m_physicians(Store::kPhysicianCount, Store::kPhysicianCount - 1),
      m_offices(Store::kOfficeCount, Store::kOfficeCount)
{
    // Three columns hold the caption, the field and the buttons, and only the middle one grows
    // with the page. The grid fills row by row in the order of the Add calls, so moving or
    // dropping one call shifts the cells after it.
    auto* grid = new wxFlexGridSizer(3, wxSize(6, 6));
    grid->AddGrowableCol(1, 1);
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(Tr("NAME", "Name:"))), 0, wxALIGN_CENTER_VERTICAL);
    m_physicianCombo = new wxComboBox(this, wxID_ANY);
    grid->Add(m_physicianCombo, 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* append = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("APPEND", "Append")));
    auto* remove = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("DELETE", "Delete")));
    buttons->Add(append);
    buttons->Add(remove, 0, wxLEFT, 4);
    grid->Add(buttons);
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(Tr("PHONE", "Physician Telephone:"))), 0,
              wxALIGN_CENTER_VERTICAL);
    m_phone = new wxTextCtrl(this, wxID_ANY);
    m_phone->SetMaxLength(28);
    grid->Add(m_phone, 0, wxEXPAND);
    // Fills the empty third cell of the telephone row; without it the signature caption would land
    // there and not at the start of the next row.
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(Tr("SIGN", "Signature:"))));
    const SignatureFrame signature = MakeSignatureFrame(this);
    m_signature = signature.picture;
    grid->Add(signature.frame, 0);
    auto* browse = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("BROWSE", "Browse...")));
    grid->Add(browse);
    Body()->Add(grid, 0, wxEXPAND);

    Body()->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(Tr("SECTION", "Section:(Add 50 sections max)"))), 0,
                wxTOP, 14);
    auto* officeRow = new wxBoxSizer(wxHORIZONTAL);
    m_officeCombo = new wxComboBox(this, wxID_ANY);
    officeRow->Add(m_officeCombo, 1);
    auto* officeAppend = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("APPEND", "Append")));
    auto* officeDelete = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("DELETE", "Delete")));
    officeRow->Add(officeAppend, 0, wxLEFT, 6);
    officeRow->Add(officeDelete, 0, wxLEFT, 4);
    Body()->Add(officeRow, 0, wxEXPAND | wxTOP, 4);

    // The typed values are copied into strings before the call, which matters because
    // AppendPhysician clears and refills these same controls. Its result goes on to Warn, which
    // speaks only when something needs saying.
    append->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        Warn(AppendPhysician(m_physicianCombo->GetValue().utf8_string(), m_phone->GetValue().utf8_string()), false);
    });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Warn(DeletePhysician(), false); });
    officeAppend->Bind(wxEVT_BUTTON,
                       [this](wxCommandEvent&) { Warn(AppendOffice(m_officeCombo->GetValue().utf8_string()), true); });
    officeDelete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Warn(DeleteOffice(), true); });
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const std::string file = ChooseFile(this);
        if (!file.empty())
            ChooseSignature(file);
    });
    m_physicianCombo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        // The list takes the new index first, because ShowPhysicians reads the index to find the
        // telephone and signature to show. Its SetSelection call raises no selection event, so
        // this handler does not call itself.
        m_physicians.Select(m_physicianCombo->GetSelection());
        ShowPhysicians();
    });
    // An office has no telephone or signature to refresh, so selecting one only moves the index
    // that Save stores and DeleteOffice uses.
    m_officeCombo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { m_offices.Select(m_officeCombo->GetSelection()); });
    // A telephone typed for the selected physician is his.
    m_phone->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_physicians.SetPhone(m_physicians.Index(), m_phone->GetValue().utf8_string());
    });
}

// Turns the result of a list edit into a message; office chooses both the wording and the list
// that is redrawn afterwards. Done and NoSelection stay silent. A new result that should be
// reported needs its own case, since key and text would otherwise both stay null when StringKey
// builds strings from them.
void CSettingPhyDlg::Warn(ListEditResult result, bool office)
{
    const char* key = nullptr;
    const char* text = nullptr;
    switch (result) {
    case ListEditResult::Done:
    case ListEditResult::NoSelection:
        return;
    case ListEditResult::EmptyName:
        key = office ? "IDS_TXT_327" : "IDS_TXT_326";
        text = office ? "Please enter a section name." : "Please enter a physician name.";
        break;
    case ListEditResult::Full:
        key = office ? "IDS_TXT_330" : "IDS_TXT_331";
        text = office ? "No more sections can be added." : "No more physicians can be added.";
        break;
    case ListEditResult::Duplicate:
        key = office ? "IDS_TXT_329" : "IDS_TXT_328";
        text = office ? "This section exists already." : "This physician exists already.";
        break;
    }
    m_message(StringKey(key, text), SettingsNotice::Warning);
    // Refilling the combo box drops the refused text and shows the list's current selection again.
    office ? ShowOffices() : ShowPhysicians();
}

// Collects the numbered keys, counted from 0, into vectors, gives them to the two lists together
// with the stored index, and then draws both. The base Load is not called: this page's table holds
// only a heading, and its values live in the lists.
void CSettingPhyDlg::Load(const CSettingsCopy& copy)
{
    std::vector<std::string> names, phones, offices;
    for (int i = 0; i < Store::kPhysicianCount; ++i) {
        names.push_back(copy.Text("PhysicianName" + std::to_string(i)));
        phones.push_back(copy.Text("PhysicianPhone" + std::to_string(i)));
    }
    for (int i = 0; i < Store::kOfficeCount; ++i)
        offices.push_back(copy.Text("OfficeName" + std::to_string(i)));
    m_physicians.Load(names, phones, copy.Number("PhysicianIndex"));
    // Offices have no telephones, hence the empty second list.
    m_offices.Load(offices, {}, copy.Number("OfficeIndex"));
    ShowPhysicians();
    ShowOffices();
}

// Writes every numbered key, used or not, so that a shorter list also replaces what the copy held
// under the higher numbers. For this NameSlots and PhoneSlots must supply at least kPhysicianCount
// strings, and the offices at least kOfficeCount.
void CSettingPhyDlg::Save(CSettingsCopy& copy) const
{
    const std::vector<std::string> names = m_physicians.NameSlots();
    const std::vector<std::string> phones = m_physicians.PhoneSlots();
    for (int i = 0; i < Store::kPhysicianCount; ++i) {
        copy.SetText("PhysicianName" + std::to_string(i), names[i]);
        copy.SetText("PhysicianPhone" + std::to_string(i), phones[i]);
    }
    const std::vector<std::string> offices = m_offices.NameSlots();
    for (int i = 0; i < Store::kOfficeCount; ++i)
        copy.SetText("OfficeName" + std::to_string(i), offices[i]);
    copy.SetNumber("PhysicianIndex", m_physicians.Index());
    copy.SetNumber("OfficeIndex", m_offices.Index());
    // Derived from the list on each save. Load does not read it back but goes through all
    // kOfficeCount slots.
    copy.SetNumber("OfficeNum", static_cast<int32_t>(m_offices.Entries().size()));
}

// The list alone decides whether the name is accepted. The controls are redrawn in either case,
// and the result is returned without a message, so the caller has to pass it to Warn if the user
// should hear of a refusal.
ListEditResult CSettingPhyDlg::AppendPhysician(const std::string& name, const std::string& phone)
{
    const ListEditResult result = m_physicians.Append(name, phone);
    ShowPhysicians();
    return result;
}

// Deletes the entry selected in the list; text typed into the combo box but not appended plays no
// part.
ListEditResult CSettingPhyDlg::DeletePhysician()
{
    // The signature stays on disk: older cases may still show it.
    const ListEditResult result = m_physicians.Delete(m_physicians.Index());
    ShowPhysicians();
    return result;
}

// Works like AppendPhysician without a telephone: the list judges the name, the combo box is
// refilled, and reporting is left to the caller.
ListEditResult CSettingPhyDlg::AppendOffice(const std::string& name)
{
    const ListEditResult result = m_offices.Append(name);
    ShowOffices();
    return result;
}

ListEditResult CSettingPhyDlg::DeleteOffice()
{
    const ListEditResult result = m_offices.Delete(m_offices.Index());
    ShowOffices();
    return result;
}

// Puts a signature picture into the staging under the selected physician's name and returns
// whether that worked. On success ShowSignature finds the staged picture and displays it at once;
// after a refusal the picture on the page stays as it was.
bool CSettingPhyDlg::ChooseSignature(const std::string& pictureFile)
{
    const std::string& name = m_physicians.Name(m_physicians.Index());
    // The signature is filed by this name, and PhysicianSignaturePath derives a path from it, so a
    // name that is not a plain file name is refused before anything is staged.
    if (!IsPlainFileName(name)) {
        m_message(StringKey("IDS_TXT_PHYNAMESINGTIP", "Please choose a physician first."), SettingsNotice::Warning);
        return false;
    }
    // PictureFileAsBmp gives an empty string for a file it cannot read, so a bad file shows up
    // here as a refusal by the staging and needs no separate test.
    if (!m_staging.StagePhysician(name, PictureFileAsBmp(pictureFile))) {
        m_message(StringKey("IDS_TXT_NOTPICTURE", "The file is not a picture."), SettingsNotice::Warning);
        return false;
    }
    ShowSignature();
    return true;
}

std::vector<std::string> CSettingPhyDlg::PhysicianNames() const
{
    std::vector<std::string> names = m_physicians.Entries();
    // The last entry of the list is left out of the names handed on. Entries must therefore hold
    // at least one element, because pop_back on an empty vector is undefined.
    names.pop_back();
    return names;
}

// Rebuilds the combo box from the list and brings telephone and signature into line with the
// selected entry. It is called after loading, after each edit and after a selection, so the list
// remains the one source and the controls only mirror it.
void CSettingPhyDlg::ShowPhysicians()
{
    m_physicianCombo->Clear();
    for (const std::string& name : m_physicians.Entries())
        m_physicianCombo->Append(wxString::FromUTF8(name));
    m_physicianCombo->SetSelection(m_physicians.Index());
    const bool named = !m_physicians.Name(m_physicians.Index()).empty();
    // ChangeValue raises no text event, unlike SetValue. With an event, the handler that stores
    // typed telephones would run during every redraw.
    m_phone->ChangeValue(wxString::FromUTF8(m_physicians.Phone(m_physicians.Index())));
    // An entry without a name has nobody to whom a telephone could belong, so the field is locked
    // until a named physician is selected.
    m_phone->Enable(named);
    ShowSignature();
}

void CSettingPhyDlg::ShowOffices()
{
    m_officeCombo->Clear();
    for (const std::string& name : m_offices.Entries())
        m_officeCombo->Append(wxString::FromUTF8(name));
    m_officeCombo->SetSelection(m_offices.Index());
}

// Shows the staged picture if there is one, else the file on disk, else nothing. The staged
// picture has to come first, because the file may still hold the signature it is meant to replace.
// Testing that the file exists spares wx a failed load for a physician who has no signature yet.
void CSettingPhyDlg::ShowSignature()
{
    const std::string& name = m_physicians.Name(m_physicians.Index());
    wxImage picture;
    if (const std::string* staged = m_staging.StagedPhysician(name))
        picture = ImageOfBytes(*staged);
    else if (const std::string path = m_staging.PhysicianSignaturePath(name); !path.empty() && PathExists(path))
        picture.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_ANY);
    m_signature->SetBitmap(Scaled(picture));
}

// ----------------------------------------------------------------- customise

CSettingCumDlg::CSettingCumDlg(wxWindow* parent, std::string programDir, SettingsMessage message)
    : CSettingsPagePanel(parent, SettingsPage::Customise, "IDD_SETTING_CUSTOMIZE",
                         {{Kind::Group, "", "Edit Custom Items"},
                          {Kind::Text, "Custom1", "Custom Item1:", {}, 8},
                          {Kind::Check, "Print1", "Print"},
                          {Kind::Text, "Custom2", "Custom Item2:", {}, 8},
                          {Kind::Check, "Print2", "Print"},
                          {Kind::Text, "Custom3", "Custom Item3:", {}, 8},
                          {Kind::Check, "Print3", "Print"},
                          {Kind::Text, "Custom4", "Custom Item4:", {}, 8},
                          {Kind::Check, "Print4", "Print"}}),
      m_programDir(std::move(programDir)), m_message(std::move(message)),
      m_lists(Store::kCustomFieldCount, CNameList(Store::kCustomItemsStored, Store::kCustomItemsStored))
{
    // The four item texts and their print ticks come from the table above. Below them each custom
    // field gets a list of common entries: a CNameList in m_lists holds the data and the combo box
    // at the same position in m_combos displays it.
    Body()->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(Tr("COMMON", "Common entries"))), 0, wxBOTTOM, 4);
    auto* grid = new wxFlexGridSizer(4, wxSize(6, 4));
    grid->AddGrowableCol(1, 1);
    // Lists count from 0 in the code but from 1 in captions and keys: list 0 uses the language key
    // LIST1 and the text "Custom Item1:". Load and Save apply the same shift.
    for (int list = 0; list < Store::kCustomFieldCount; ++list) {
        grid->Add(new wxStaticText(this, wxID_ANY,
                                   wxString::FromUTF8(Tr("LIST" + std::to_string(list + 1),
                                                         "Custom Item" + std::to_string(list + 1) + ":"))),
                  0, wxALIGN_CENTER_VERTICAL);
        auto* combo = new wxComboBox(this, wxID_ANY);
        m_combos.push_back(combo);
        grid->Add(combo, 0, wxEXPAND);
        auto* append = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("APPEND", "Append")));
        auto* remove = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("DELETE", "Delete")));
        grid->Add(append);
        grid->Add(remove);
        // Both buttons keep a copy of this lambda and run it long after the loop has ended, so
        // list must be captured by value; a reference would point to a loop variable that is gone.
        auto warn = [this, list](ListEditResult result) {
            if (result == ListEditResult::EmptyName)
                m_message(StringKey("IDS_TXT_CONTENT_CANTNULL", "The entry cannot be empty."), SettingsNotice::Warning);
            else if (result == ListEditResult::Full)
                m_message(StringKey("IDS_TXT_CONTENT_OK", "No more entries can be added."), SettingsNotice::Warning);
            else if (result == ListEditResult::Duplicate)
                m_message(StringKey("IDS_TXT_CONTENT_ADDED", "This entry exists already."), SettingsNotice::Warning);
            // Runs for every result, success included, as the button handlers change only the
            // list. Without it an appended or deleted entry would not show in the combo box.
            Refill(list);
        };
        append->Bind(wxEVT_BUTTON, [this, list, combo, warn](wxCommandEvent&) {
            warn(m_lists[list].Append(combo->GetValue().utf8_string()));
        });
        remove->Bind(wxEVT_BUTTON,
                     [this, list, warn](wxCommandEvent&) { warn(m_lists[list].Delete(m_lists[list].Index())); });
        combo->Bind(wxEVT_COMBOBOX,
                    [this, list, combo](wxCommandEvent&) { m_lists[list].Select(combo->GetSelection()); });
    }
    Body()->Add(grid, 0, wxEXPAND);

    auto* conclusionRow = new wxBoxSizer(wxHORIZONTAL);
    auto* edit = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("EDITTERMS", "Edit diagnosis terms")));
    auto* restore = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("RESTORETERMS", "Restore default terms")));
    conclusionRow->Add(edit);
    conclusionRow->Add(restore, 0, wxLEFT, 6);
    Body()->Add(conclusionRow, 0, wxTOP, 12);
    edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The directory and the file name are joined without a separator, so m_programDir must end
        // with one. The file name is itself a language string, which lets each language point to a
        // terms file of its own.
        CEditDiagnose editor(this, m_programDir + StringKey("IDS_STR_CONCLUSION", "conclusion_en.sys"),
                             [this](const std::string& text) { m_message(text, SettingsNotice::Warning); });
        editor.ShowModal();
    });
    restore->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The restore runs as soon as the button is pressed and takes no part in Load or Save. On
        // failure this string receives the file to name in the message.
        std::string failed;
        if (RestoreDefaultConclusions(m_programDir, &failed))
            m_message(StringKey("IDS_TXT_358", "The default diagnosis terms are restored."), SettingsNotice::Done);
        else
            m_message(StringKey("IDS_TXT_RESTORE_FAILED", "Nothing was restored; this file failed:") + "\n" + failed,
                      SettingsNotice::Warning);
    });
}

// Redraws one combo box from its list and restores the selection; text typed but not appended is
// lost.
void CSettingCumDlg::Refill(int list)
{
    wxComboBox* combo = m_combos[list];
    combo->Clear();
    for (const std::string& entry : m_lists[list].Entries())
        combo->Append(wxString::FromUTF8(entry));
    combo->SetSelection(m_lists[list].Index());
}

// The base class fills the table's own items first, then the common entries are read. For list 0
// the keys are Custom1_Item1 onwards and Custom1_Index, next to the plain Custom1 that belongs to
// the table.
void CSettingCumDlg::Load(const CSettingsCopy& copy)
{
    CSettingsPagePanel::Load(copy);
    for (int list = 0; list < Store::kCustomFieldCount; ++list) {
        const std::string custom = "Custom" + std::to_string(list + 1);
        std::vector<std::string> items;
        for (int item = 1; item <= Store::kCustomItemsStored; ++item)
            items.push_back(copy.Text(custom + "_Item" + std::to_string(item)));
        m_lists[list].Load(items, {}, copy.Number(custom + "_Index"));
        Refill(list);
    }
}

// Mirrors Load key by key, so a change to a key name has to be made in both. Keys count items from
// 1 and the vector from 0: Custom1_Item3 receives items[2]. NameSlots must therefore return at
// least kCustomItemsStored strings.
void CSettingCumDlg::Save(CSettingsCopy& copy) const
{
    CSettingsPagePanel::Save(copy);
    for (int list = 0; list < Store::kCustomFieldCount; ++list) {
        const std::string custom = "Custom" + std::to_string(list + 1);
        const std::vector<std::string> items = m_lists[list].NameSlots();
        for (int item = 1; item <= Store::kCustomItemsStored; ++item)
            copy.SetText(custom + "_Item" + std::to_string(item), items[item - 1]);
        copy.SetNumber(custom + "_Index", m_lists[list].Index());
    }
}

// -------------------------------------------------------------------- report

CSettingReportDlg::CSettingReportDlg(wxWindow* parent)
    : CSettingsPagePanel(parent, SettingsPage::Report, "IDD_SETTING_REPORT",
                         {{Kind::Group, "", "Report header"},
                          {Kind::Check, "UseSelfTitle", "Use own report titles"},
                          {Kind::Check, "PrintRptType", "Print the report-kind mark"},
                          {Kind::Check, "PrintSelfAdvTip", "Diagnosis hint"},
                          {Kind::Text, "SelfAdvTip", "Diagnosis hint text:", {}, 20},
                          {Kind::Check, "PrintSelfPhyName", "Physician's title"},
                          {Kind::Text, "SelfPhyName", "Physician's title text:", {}, 20},
                          {Kind::Check, "PrintSN", "Print the serial number"},
                          {Kind::Check, "SmallBk", "Small background squares"},
                          {Kind::Check, "DoubleSign", "Double signature"}}),
      m_titles(Store::kReportTitleSlots - 1)
{
    // The order is part of the stored data, because the position in this table is the index into
    // m_titles and, plus one, the number in the key. "FCG B" at position 3 has its title under
    // ReportTitle4, and "Time VCG" at 13 under ReportTitle14. Reordering would attach stored
    // titles to other reports, and m_titles must be at least as long as this table.
    static const char* const kinds[][2] = {
        {"IDS_TXT_RPTTITLE_ECGM", "12-lead ECG"},
        {"IDS_TXT_RPTTITLE_ECGS", "Single-lead ECG"},
        {"IDS_TXT_RPTTITLE_FCGA", "FCG A"},
        {"IDS_TXT_RPTTITLE_FCGB", "FCG B"},
        {"IDS_TXT_RPTTITLE_HFCG", "HFCG"},
        {"IDS_TXT_RPTTITLE_QTD", "QT dispersion"},
        {"IDS_TXT_RPTTITLE_HRV", "HRV"},
        {"IDS_TXT_RPTTITLE_STLE", "ST level"},
        {"IDS_TXT_RPTTITLE_HRT", "HRT"},
        {"IDS_TXT_RPTTITLE_PMECG", "Pacemaker ECG"},
        {"IDS_TXT_RPTTITLE_VLP", "Late potentials"},
        {"IDS_TXT_RPTTITLE_VCGM", "VCG"},
        {"IDS_TXT_RPTTITLE_VCGS", "VCG single"},
        {"IDS_TXT_RPTTITLE_TVCG", "Time VCG"},
    };
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_kind = new wxChoice(this, wxID_ANY);
    for (const auto& kind : kinds)
        m_kind->Append(wxString::FromUTF8(StringKey(kind[0], kind[1])));
    row->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(Tr("KIND", "Report kind:"))), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(m_kind, 1);
    Body()->Add(row, 0, wxEXPAND);
    auto* titleRow = new wxBoxSizer(wxHORIZONTAL);
    m_title = new wxTextCtrl(this, wxID_ANY);
    m_title->SetMaxLength(70);
    auto* set = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("SET", "Set")));
    titleRow->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(Tr("TITLE", "Own title:"))), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    titleRow->Add(m_title, 1);
    titleRow->Add(set, 0, wxLEFT, 4);
    Body()->Add(titleRow, 0, wxEXPAND | wxTOP, 6);
    m_kind->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int kind = m_kind->GetSelection();
        // Shows the stored title of the kind just chosen. Text typed for the previous kind without
        // pressing Set is replaced here.
        m_title->ChangeValue(kind == wxNOT_FOUND ? wxString() : wxString::FromUTF8(m_titles[kind]));
    });
    // The only way from the text box into m_titles: Save writes m_titles and does not look at the
    // box. With no kind selected, as right after Load, the button does nothing.
    set->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const int kind = m_kind->GetSelection();
        if (kind != wxNOT_FOUND)
            m_titles[kind] = m_title->GetValue().utf8_string();
    });
}

// Reads the titles by number; the keys start at ReportTitle1, so slot 0 is neither read here nor
// written by Save.
void CSettingReportDlg::Load(const CSettingsCopy& copy)
{
    CSettingsPagePanel::Load(copy);
    for (std::size_t n = 0; n < m_titles.size(); ++n)
        m_titles[n] = copy.Text("ReportTitle" + std::to_string(n + 1));
    // With the kind unselected and the box emptied, no title from an earlier load stays visible
    // beside the new values.
    m_kind->SetSelection(wxNOT_FOUND);
    m_title->ChangeValue("");
}

void CSettingReportDlg::Save(CSettingsCopy& copy) const
{
    CSettingsPagePanel::Save(copy);
    for (std::size_t n = 0; n < m_titles.size(); ++n)
        copy.SetText("ReportTitle" + std::to_string(n + 1), m_titles[n]);
}

// --------------------------------------------------------- doctor signature

CSettingDoctorSignDlg::CSettingDoctorSignDlg(wxWindow* parent, CSignatureStaging& staging, SettingsMessage message)
    : CSettingsPagePanel(parent, SettingsPage::DoctorSign, "IDD_SETTING_DOCTORSIGN",
                         {{Kind::Group, "", "Reviewing physician's signature"}}),
      m_staging(staging), m_message(std::move(message))
{
    // There is one reviewing physician, so this page needs no name and no list, only the framed
    // picture and a button that hands the chosen file to ChooseSignature.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const SignatureFrame signature = MakeSignatureFrame(this);
    m_picture = signature.picture;
    auto* browse = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("BROWSE", "Browse...")));
    row->Add(signature.frame);
    row->Add(browse, 0, wxLEFT, 8);
    Body()->Add(row);
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const std::string file = ChooseFile(this);
        if (!file.empty())
            ChooseSignature(file);
    });
}

// Only the path is a setting; ShowSign reads the picture itself from the staging or from that
// path.
void CSettingDoctorSignDlg::Load(const CSettingsCopy& copy)
{
    m_path = copy.Text("DoctorSignPath");
    ShowSign();
}

void CSettingDoctorSignDlg::Save(CSettingsCopy& copy) const
{
    copy.SetText("DoctorSignPath", m_path);
}

// Stages the picture for the reviewer and returns false, after a message, when the file cannot be
// used.
bool CSettingDoctorSignDlg::ChooseSignature(const std::string& pictureFile)
{
    if (!m_staging.StageReviewer(PictureFileAsBmp(pictureFile))) {
        m_message(StringKey("IDS_TXT_NOTPICTURE", "The file is not a picture."), SettingsNotice::Warning);
        return false;
    }
    // Set only after the staging has accepted the picture, so a refused file leaves the earlier
    // path in place. From here on Save stores the staging's target path, not the path of the file
    // the user picked.
    m_path = m_staging.ReviewerSignaturePath();
    ShowSign();
    return true;
}

// The staged picture wins over the file, since after a new choice m_path may name a file that does
// not exist yet or still holds the former signature. With neither available the frame is left
// blank.
void CSettingDoctorSignDlg::ShowSign()
{
    wxImage picture;
    if (const std::string* staged = m_staging.StagedReviewer())
        picture = ImageOfBytes(*staged);
    else if (!m_path.empty() && PathExists(m_path))
        picture.LoadFile(wxString::FromUTF8(m_path), wxBITMAP_TYPE_ANY);
    m_picture->SetBitmap(Scaled(picture));
}

// -------------------------------------------------------------------- signal

CSettingSigDlg::CSettingSigDlg(wxWindow* parent)
    : CSettingsPagePanel(parent, SettingsPage::Signal, "IDD_SETTING_SIGNAL",
                         {{Kind::Check, "Filter50Hz", "Enable Filter"},
                          {Kind::Choice, "FilterType", "AC filter:", {"50Hz", "60Hz"}},
                          {Kind::Check, "FilterBase", "Base Line Filter"},
                          {Kind::Choice, "BaseLineType", "Base line:", {"0.32Hz", "1Hz"}},
                          {Kind::Check, "FilterEMG", "EMG Filter"},
                          {Kind::Choice, "EmgType", "EMG:", {"25Hz", "35Hz"}},
                          {Kind::Check, "HRSound", "HR Prompt Sound"},
                          {Kind::Check, "bShowLeadsHelp", "Show the lead-placement picture"},
                          {Kind::Check, "bFastHM", "12-lead quick check-up"},
                          {Kind::Choice, "SmpBkNetPlan", "Background scheme:", {"Scheme 1", "Scheme 2"}},
                          {Kind::Choice, "LeadStandard", "Electrode standard:", {"IEC", "AAMI"}},
                          {Kind::Choice, "FrankStandard", "Frank lead labels:", {"IEC", "AAMI"}},
                          {Kind::Check, "bCustomColor", "Own pre-acquisition colour"},
                          {Kind::Colour, "PreColor", "Colour:"}})
{
    // The position of a name is its number in the settings: "Height" at position 2 takes its
    // caption from FIELD2 and its tick from EditEnable2. New names belong at the end, and
    // kEditEnableCount must not exceed the 22 names, because Load and Save address the check list
    // by that count.
    static const char* const fields[] = {"Name",
                                         "Sex",
                                         "Height",
                                         "Birthday",
                                         "Age",
                                         "Weight",
                                         "Section",
                                         "Clinic No.",
                                         "Bed No.",
                                         "Case No.",
                                         "In-hospital No.",
                                         "ID card No.",
                                         "Pacemaker",
                                         "Insurance No.",
                                         "Telephone",
                                         "Address",
                                         "Custom 1",
                                         "Custom 2",
                                         "Custom 3",
                                         "Custom 4",
                                         "Physician",
                                         "Physician telephone"};
    Body()->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(Tr("INPUTS", "New-patient input items"))));
    wxArrayString names;
    for (std::size_t i = 0; i < std::size(fields); ++i)
        names.Add(wxString::FromUTF8(Tr("FIELD" + std::to_string(i), fields[i])));
    // The list takes the height left over on the page; 110 is only the size it asks for, with the
    // width left to wx.
    m_inputFields = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 110), names);
    Body()->Add(m_inputFields, 1, wxEXPAND | wxTOP, 4);
}

// Any number other than 0 counts as ticked.
void CSettingSigDlg::Load(const CSettingsCopy& copy)
{
    CSettingsPagePanel::Load(copy);
    for (int i = 0; i < Store::kEditEnableCount; ++i)
        m_inputFields->Check(i, copy.Number("EditEnable" + std::to_string(i)) != 0);
}

// Stores exactly 1 or 0, so a value of 5 in the copy, shown as ticked, is written back as 1.
void CSettingSigDlg::Save(CSettingsCopy& copy) const
{
    CSettingsPagePanel::Save(copy);
    for (int i = 0; i < Store::kEditEnableCount; ++i)
        copy.SetNumber("EditEnable" + std::to_string(i), m_inputFields->IsChecked(i) ? 1 : 0);
}

// -------------------------------------------------------------------- import

CSettingImportDlg::CSettingImportDlg(wxWindow* parent, const std::string& programDir, SettingsMessage message)
    : CSettingsPagePanel(parent, SettingsPage::Import, "IDD_SETTING_IMPORT",
                         {{Kind::Group, "", "FTP server"},
                          {Kind::Text, "IP", "Server address:", {}, 15},
                          {Kind::Digits, "PORT", "Port:", {}, 10},
                          {Kind::Text, "LOGIN", "User name:", {}, 30},
                          {Kind::Password, "PSWD", "Password:", {}, 30},
                          {Kind::Text, "PATH", "FTP folder:", {}, 80},
                          {Kind::Check, "PASV", "Use PASV mode"},
                          {Kind::Check, "ANONYMOUS", "Use anonymous login"},
                          {Kind::Group, "", "Import"},
                          {Kind::Folder, "LOCALPATH", "Local folder:"},
                          {Kind::Check, "IMPORTMODE", "Automatic mode"},
                          {Kind::Check, "IMPORTSOURCE", "Local upload"}},
                         programDir),
      m_message(std::move(message))
{
    // The test uses what the fields show at the moment of the click, so a server can be tried out
    // before its settings are saved.
    m_testButton = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("TEST", "Test the connection")));
    Body()->Add(m_testButton);
    m_testButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartFtpTest(); });
}

// The thread must be joined, since destroying a joinable std::thread ends the program. It is done
// here, while the page is still whole, because the worker calls CallAfter on it. Closing the page
// during a test therefore waits until the probe returns.
CSettingImportDlg::~CSettingImportDlg()
{
    // The test ends within its limit; its answer dies with the page.
    if (m_test.joinable())
        m_test.join();
}

// Runs the probe on a worker thread so that the window stays responsive, and reports through
// m_message when it ends. True means only that a test was started; false means that one is still
// running.
bool CSettingImportDlg::StartFtpTest()
{
    // The exchange tests and sets the flag in one step. The flag is cleared in the CallAfter
    // handler, after the probe has finished, and not by the worker itself.
    if (m_testing.exchange(true))
        return false;
    // The thread of an earlier test has done its work but stays joinable, and assigning a new
    // thread to a joinable one ends the program. The wait is short, as posting the answer was the
    // last thing that thread did.
    if (m_test.joinable())
        m_test.join();
    // All values are read here on the window thread, because wx controls must not be touched from
    // the worker, which gets only this copy.
    FtpProbeSettings settings;
    settings.ip = TextOf("IP");
    settings.port = TextOf("PORT");
    settings.login = TextOf("LOGIN");
    settings.password = TextOf("PSWD");
    settings.path = TextOf("PATH");
    // The casts rely on PASV and ANONYMOUS being Check items in the table above. If either gets
    // another kind, these two lines must change with it.
    settings.passive = static_cast<wxCheckBox*>(ControlOf("PASV"))->GetValue();
    settings.anonymous = static_cast<wxCheckBox*>(ControlOf("ANONYMOUS"))->GetValue();
    m_testButton->Disable();
    // The settings are captured by value, as the local variable is gone once this method returns
    // and the worker may still be running.
    m_test = std::thread([this, settings] {
        std::string detail;
        // The limit of 5000 has to agree with the 5 seconds named in the timeout text below.
        const FtpProbeResult result = ProbeFtpServer(settings, 5000, &detail);
        // Queues the rest for the window thread, where the button and the message may be used. The
        // result and the detail travel as copies, since the worker's own variables end with it.
        CallAfter([this, result, detail] {
            // The flag and the button are reset before the message, so the page is ready for
            // another test even while the message waits for the user.
            m_testing = false;
            m_testButton->Enable();
            // Indexed by the value of FtpProbeResult, so the rows must stand in the order of its
            // enumerators, and a new result needs a row at the same place.
            static const char* const texts[][2] = {
                {"IDS_TXT_FTP_OK", "The FTP server answered and the folder is there."},
                {"IDS_TXT_BADIP", "The server address must be four numbers such as 192.168.1.10."},
                {"IDS_TXT_FTP_NOCONNECT", "Nothing answers at that address and port."},
                {"IDS_TXT_FTP_LOGIN", "The server refused the user name or password."},
                {"IDS_TXT_FTP_FOLDER", "The FTP folder does not exist."},
                {"IDS_TXT_FTP_TIMEOUT", "The server did not answer within 5 seconds."},
                {"IDS_TXT_FTP_FAILED", "The FTP test failed:"},
            };
            const auto* text = texts[static_cast<int>(result)];
            std::string shown = StringKey(text[0], text[1]);
            // Only the general failure carries the detail; the other texts already name their
            // cause.
            if (result == FtpProbeResult::Failed)
                shown += "\n" + detail;
            m_message(shown, result == FtpProbeResult::Ok ? SettingsNotice::Done : SettingsNotice::Warning);
        });
    });
    return true;
}

// -------------------------------------------------------------------- backup

CSettingBackupDlg::CSettingBackupDlg(wxWindow* parent, std::string programDir, SettingsMessage message,
                                     SettingsRestore restore, SettingsBackup backup)
    : CSettingsPagePanel(parent, SettingsPage::Backup, "IDD_SETTING_BACKUP",
                         {{Kind::Group, "", "Auto Backup"},
                          {Kind::Check, "AutoBackup", "Start Auto Backup"},
                          {Kind::Digits, "BackupPeiord", "Period (days):", {}, 3, {"AutoBackup"}},
                          {Kind::Folder, "SavePath", "Save Path:"},
                          {Kind::Group, "", "DataBase Resume"},
                          {Kind::Radio, "ResumeMode", "Resume Method:", {"Resume && Backup Curr", "Only Resume"}}},
                         programDir),
      m_message(std::move(message)), m_restore(std::move(restore)), m_backup(std::move(backup))
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Each of the two buttons exists only if its callback was supplied. Without a backup callback
    // m_backupButton is not created, and StartManualBackup returns before using it.
    if (m_backup) {
        m_backupButton = new wxButton(this, 2146, wxString::FromUTF8(Tr("MANUALBK", "Manual BK")));
        row->Add(m_backupButton, 0, wxALIGN_CENTER_VERTICAL);
        m_backupButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartManualBackup(); });
    }
    if (m_restore) {
        auto* select = new wxButton(this, 2147, wxString::FromUTF8(Tr("SELECTFILE", "Select File")));
        row->Add(select, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 6);
        // The restore reads the backups of the folder shown, with the
        // method chosen, even before OK.
        select->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            auto* first = dynamic_cast<wxRadioButton*>(ControlOf("ResumeMode"));
            // Passes 0 for the first method, restoring with a backup of the current data, and 1
            // for restoring only. If the first radio button cannot be found the result is 1 as
            // well.
            m_restore(first && first->GetValue() ? 0 : 1, TextOf("SavePath"));
        });
    }
    // The duration of a backup is not known, so the gauge is only pulsed and its range of 100 has
    // no meaning as a percentage. It stays hidden until a backup runs.
    m_progress = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(180, 14));
    m_progress->Hide();
    row->Add(m_progress, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 8);
    Body()->Add(row, 0, wxTOP, 4);
    Body()->Add(new wxStaticText(this, wxID_ANY,
                                 wxString::FromUTF8(Tr("NOTICE", "A backup period of 15 to 60 days is recommended."))),
                0, wxTOP, 12);
    m_pulse = std::make_unique<wxTimer>(this);
    // Bound without an id, so a second timer owned by this page would pulse the gauge too unless
    // the handlers are told apart.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_progress->Pulse(); });
}

// Stops the pulses, then waits for the worker, which still uses this page to post its answer.
// Closing the page during a backup takes as long as the copy does, and leaving the thread unjoined
// would end the program.
CSettingBackupDlg::~CSettingBackupDlg()
{
    m_pulse->Stop();
    // A backup is one bounded copy; its answer dies with the page.
    if (m_worker.joinable())
        m_worker.join();
}

// Starts a backup into the folder shown and returns at once; the outcome arrives later as a
// message. False means that nothing was started: no callback, no usable folder, or a backup
// already under way.
bool CSettingBackupDlg::StartManualBackup()
{
    if (!m_backup)
        return false;
    // The folder the page shows, even before OK has saved it.
    const std::string folder = TextOf("SavePath");
    // Only an absolute path is accepted: "/data/backup" passes, "backup" and an empty field do
    // not. The test stands before the flag is set, so this early return leaves nothing to reset.
    if (folder.empty() || folder.front() != '/') {
        m_message(StringKey("IDS_TXT_MANUALBK_NOFOLDER", "Please choose the backup folder first."),
                  SettingsNotice::Warning);
        return false;
    }
    // From here on the method must reach the worker, because only its CallAfter handler clears the
    // flag again.
    if (m_running.exchange(true))
        return false;
    // The previous worker has finished but is still joinable, and it has to be joined before
    // m_worker can take a new thread.
    if (m_worker.joinable())
        m_worker.join();
    m_backupButton->Disable();
    m_progress->Show();
    // Showing the gauge changes what the sizer has to place, so the page is laid out again here
    // and once more after the gauge is hidden.
    Layout();
    m_pulse->Start(100);
    // The callback and the folder are copied into the thread, so the worker reads no member of the
    // page while it runs. The callback must not throw, because an exception leaving a thread
    // function ends the program.
    m_worker = std::thread([this, backup = m_backup, folder] {
        // The folder is created first, and if that fails the backup is not attempted. Both
        // failures lead to the same message.
        const bool done = MakeDirectoryPath(folder) && backup(folder);
        // Timer, gauge and button belong to the window thread, so their state is put back there
        // and not in the worker.
        CallAfter([this, done] {
            m_pulse->Stop();
            m_progress->Hide();
            m_backupButton->Enable();
            Layout();
            // Cleared after the controls are restored but before the message, so a new backup can
            // be started while the message is still open.
            m_running = false;
            m_message(done ? StringKey("IDS_TXT_361", "The database backup is made.")
                           : StringKey("IDS_TXT_MANUALBK_FAIL", "The database backup could not be made."),
                      done ? SettingsNotice::Done : SettingsNotice::Warning);
        });
    });
    return true;
}

// --------------------------------------------------------------------- print

CSettingPrintDlg::CSettingPrintDlg(wxWindow* parent, std::string programDir, SettingsMessage message)
    : CSettingsPagePanel(parent, SettingsPage::Print, "IDD_SETTING_PRINT",
                         // "A4" holds the paper: 0 is A4, anything else B5.
                         {{Kind::Radio, "A4", "Paper Type:", {"A4", "B5"}},
                          {Kind::Radio, "Print Style", "Print Type Setting:", {"Laser", "Thermal"}},
                          {Kind::Group, "", "12Leads Print"},
                          {Kind::Check, "12LeadsData", "Print Data"},
                          {Kind::Check, "12LeadsAdjust", "Scale Sign"},
                          {Kind::Check, "AutoGain", "Auto Gain"},
                          {Kind::Group, "", "12Leads Print Single"},
                          {Kind::Check, "SingleData", "Print Data"},
                          {Kind::Check, "SinglePara", "Print Para"},
                          {Kind::Check, "SignleAdjust", "Scale Sign"},
                          {Kind::Group, "", "Other"},
                          {Kind::Check, "ShowRange", "Show the reference ranges"},
                          {Kind::Check, "PrintTime", "PrintTime"},
                          {Kind::Choice, "PrintTimeType", "Time format:", {"Y/M/D H:M:S", "Y/M/D"}, 0, {"PrintTime"}},
                          {Kind::Check, "SelectPrinter", "Select printer when print"},
                          {Kind::Check, "UsePrinterPDF", "Printer Create PDF"},
                          {Kind::Group, "", "Adjust definition"},
                          {Kind::Choice, "Wave Index", "Wave:", {"1", "2", "3", "4"}},
                          {Kind::Choice, "BKNet Index", "BK Net:", {"1", "2", "3", "4"}}}),
      m_programDir(std::move(programDir)), m_message(std::move(message))
{
    // The table above covers all the stored values of this page, so it has no Load or Save of its
    // own. Its spellings, "SignleAdjust" among them, are setting names and not captions:
    // correcting one would cut the item off from its stored value.
    auto* ranges = new wxButton(this, 2272, wxString::FromUTF8(Tr("SETRANGE", "Set the reference ranges...")));
    Body()->Add(ranges);
    // The thresholds keep a file of their own, written by that dialog's OK.
    ranges->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        CDlgAbnormalParamSet dialog(this, m_programDir);
        // OK can close the dialog although writing failed, so Saved is asked as well. A cancelled
        // dialog produces no message.
        if (dialog.ShowModal() == wxID_OK && !dialog.Saved())
            m_message(StringKey("IDS_TXT_RANGES_UNSAVED", "The reference ranges could not be saved."),
                      SettingsNotice::Warning);
    });
}

// ------------------------------------------------------------------- factory

const char* SettingsPageSection(SettingsPage page)
{
    // The entries stand in the order of SettingsPage and are picked by its value without a range
    // check. This table, the title keys and the English titles must change together: Backup, at
    // position 5, is IDD_SETTING_BACKUP, IDS_TXT_366 and "Backup".
    static const char* const sections[] = {"IDD_SETTING_HOSPITAL",  "IDD_SETTING_PHYSICIAN",  "IDD_SETTING_SIGNAL",
                                           "IDD_SETTING_ANALIZE",   "IDD_SETTING_CUSTOMIZE",  "IDD_SETTING_BACKUP",
                                           "IDD_SETTING_INTERFACE", "IDD_SETTING_PRINT",      "IDD_SETTING_REPORT",
                                           "IDD_SETTING_OTHERS",    "IDD_SETTING_DOCTORSIGN", "IDD_SETTING_IMPORT"};
    return sections[static_cast<int>(page)];
}

// Returns the key under which the language file holds the page's title, not the title itself.
const char* SettingsPageTitleKey(SettingsPage page)
{
    static const char* const keys[] = {"IDS_TXT_184",
                                       "IDS_TXT_185",
                                       "IDS_TXT_186",
                                       "IDS_TXT_187",
                                       "IDS_SET_CUSTOM_TITLE",
                                       "IDS_TXT_366",
                                       "IDS_TXT_188",
                                       "IDS_SET_PRINT_TITLE",
                                       "IDS_SET_REPORT_TITLE",
                                       "IDS_SET_OTHERS_TITLE",
                                       "IDS_SET_DOCTORSIGN_TITLE",
                                       "IDS_SET_IMPORT_TITLE"};
    return keys[static_cast<int>(page)];
}

// The English titles, entry for entry in line with SettingsPageTitleKey.
const char* SettingsPageTitle(SettingsPage page)
{
    static const char* const titles[] = {"Hospital",  "Physician", "Signal", "Analysis", "Customise",        "Backup",
                                         "Interface", "Print",     "Report", "Others",   "Doctor signature", "Import"};
    return titles[static_cast<int>(page)];
}

// Creates one page as a child of parent, which owns and deletes it in the wx manner. Pages that
// need only table items are plain CSettingsPagePanel objects; the others have a class of their
// own. The staging is passed by reference to the two signature pages, so it must outlive them, and
// a picture staged on either page ends up in the same object.
CSettingsPagePanel* CreateSettingsPage(wxWindow* parent, SettingsPage page, const std::string& programDir,
                                       CSignatureStaging& staging, const SettingsMessage& message,
                                       const SettingsRestore& restore, const SettingsBackup& backup)
{
    // Used only for the plain panels. The pages with their own class repeat the section name in
    // their constructor, so renaming a section means changing both places.
    const char* section = SettingsPageSection(page);
    switch (page) {
    case SettingsPage::Hospital:
        return new CSettingsPagePanel(parent, page, section,
                                      {{Kind::Group, "", "Hospital"},
                                       {Kind::Text, "HospitalName", "Hospital Name:", {}, 70},
                                       {Kind::Text, "HospitalPhone", "Hospital Telephone:", {}, 28},
                                       {Kind::Text, "HospitalFax", "Hospital Fax:", {}, 50},
                                       {Kind::Digits, "CaseIDAdd", "Case prefix:", {}, 2}});
    case SettingsPage::Physician:
        return new CSettingPhyDlg(parent, staging, message);
    case SettingsPage::Signal:
        return new CSettingSigDlg(parent);
    case SettingsPage::Analysis: {
        // Standard 0 gives Vx, Vy, Vz, every other value X, Y, Z; the three positions stay the
        // same and only the labels differ. The standard is read when the page is made, so a later
        // choice on the signal page does not relabel a page that already exists.
        const std::vector<std::string> frank = Store::FrankStandard == 0 ? std::vector<std::string> {"Vx", "Vy", "Vz"}
                                                                         : std::vector<std::string> {"X", "Y", "Z"};
        return new CSettingsPagePanel(parent, page, section,
                                      {{Kind::Group, "", "Heart Rate Channel"},
                                       {Kind::Choice, "FilterWilsonChan12", "12 Leads:", LeadNames(12)},
                                       {Kind::Choice, "FilterWilsonChan15", "15 Leads:", LeadNames(15)},
                                       {Kind::Choice, "FilterWilsonChan18", "18 Leads:", LeadNames(18)},
                                       {Kind::Choice, "FilterFrankChan", "Frank channel:", frank},
                                       {Kind::Group, "", "Thresholds"},
                                       {Kind::Number, "FilterPerRate", "Beat Premature(%):", {}, 5},
                                       {Kind::Number, "FilterVEWidth", "VE Time(ms):", {}, 5},
                                       {Kind::Number, "FilterLongRR", "Pause Time(ms):", {}, 5},
                                       {Kind::Number, "FilterRRRefP", "RR RP(ms):", {}, 5},
                                       {Kind::Number, "Tachycardia", "Tachycardia(bpm):", {}, 5},
                                       {Kind::Number, "Bradycardia", "Bradycardia(bpm):", {}, 5},
                                       {Kind::Group, "", "Auto Option"},
                                       {Kind::Check, "SetConclusion", "Statement"},
                                       {Kind::Check, "SetAxis", "360° Axis"}});
    }
    case SettingsPage::Customise:
        return new CSettingCumDlg(parent, programDir, message);
    case SettingsPage::Backup:
        return new CSettingBackupDlg(parent, programDir, message, restore, backup);
    case SettingsPage::Interface:
        // Languages() lists the language files when the page is created, so a file added later
        // appears only on a page made after that.
        return new CSettingsPagePanel(
            parent, page, section,
            {{Kind::Named, "Language", "Language:", Languages()},
             {Kind::Check, "Smooth", "Use Smooth Algorithm"},
             {Kind::Check, "AotoRuanKeyboard", "Start the on-screen keyboard"},
             {Kind::Check, "ShowKeyboardFloatWnd", "Show float window"},
             {Kind::Radio, "MainBmp", "Main Interface:", {"Show Patient List", "Show System Icon"}},
             {Kind::Choice, "LeadSort", "Arrangement Style:", {"Smart", "Average"}},
             {Kind::Check, "Remark", "Remark associate with Diagnose"},
             {Kind::Radio, "AgePre", "Age Precision:", {"Year", "Day"}},
             {Kind::Check, "WordTreeExpand", "Expand Mode"},
             {Kind::Check, "WordTreeOrder", "Order Export"},
             {Kind::Check, "showtoolbar", "Show the task bar"},
             // Switches of other subsystems that the page keeps but never shows.
             {Kind::Check, "popsimilardlg", "Show the similar cases at start", {}, 0, {}, true},
             {Kind::Check, "getsimilarnum", "Count the similar cases of the last year", {}, 0, {}, true},
             {Kind::Check, "MarkColor", "Mark abnormal values in colour", {}, 0, {}, true},
             {Kind::Check, "SignelReview", "Single-lead preview picture", {}, 0, {}, true}});
    case SettingsPage::Print:
        return new CSettingPrintDlg(parent, programDir, message);
    case SettingsPage::Report:
        return new CSettingReportDlg(parent);
    case SettingsPage::Others:
        // The inner list at the end of an item names other items of the page by key, so renaming
        // "PrintPic" means changing each list that contains it. Pages with File or Folder items,
        // as here, hand programDir on to the base panel.
        return new CSettingsPagePanel(
            parent, page, section,
            {{Kind::Check, "UseExe1", "Call the outside program for a new patient:"},
             {Kind::File, "OutExeFile1", "Program 1:", {}, 0, {"UseExe1"}},
             {Kind::Check, "UseSmpSel", "Use the acquisition-type dialog", {}, 0, {"UseExe1"}},
             {Kind::Check, "UseExe2", "Notify the outside program after the report:"},
             {Kind::File, "OutExeFile2", "Program 2:", {}, 0, {"UseExe2"}},
             {Kind::Check, "PrintPic", "Produce an electronic report"},
             {Kind::Check, "NoPaper", "Drop the paper report", {}, 0, {"PrintPic"}},
             {Kind::Choice, "PicRptType", "Format:", {"PDF", "JPG", "BMP", "PNG"}, 0, {"PrintPic"}},
             {Kind::Folder, "PrintSavePath", "Report folder:"},
             {Kind::Radio, "FileSaveName", "File names:", {"By serial number", "By case number"}},
             {Kind::Check, "CreateaEcg", "Produce an aECG file", {}, 0, {"PrintPic"}},
             {Kind::Choice, "aEcgType", "aECG type:", {"Standard"}, 0, {"PrintPic", "CreateaEcg"}},
             {Kind::Choice, "aEcgTime", "aECG length:", {"10s", "All"}, 0, {"PrintPic", "CreateaEcg"}}},
            programDir);
    case SettingsPage::DoctorSign:
        return new CSettingDoctorSignDlg(parent, staging, message);
    case SettingsPage::Import:
        return new CSettingImportDlg(parent, programDir, message);
    }
    // Reached only for a value outside the cases above. A page added to the enum without a case
    // here gives null, which the caller must be ready for.
    return nullptr;
}
