/*
 * Builds a scrolling settings page from a list of PageItem descriptions and moves values between
 * its controls and a CSettingsCopy. The constructor fills m_bound, which pairs each item with its
 * controls, and Build creates those controls; Load, Save, UpdateEnabled and the lookups by field
 * name then all work from that list. Load also records the folder text it displayed, and
 * TypedFolderRefusalOf checks only folders that differ from it. Layout and WrapNotes run as a
 * pair, because the notes under folder fields are wrapped to widths that the layout has just set.
 */
#include "workstation/settings/ui/CSettingsPagePanel.h"

#include "workstation/controls/ui/CColorPicker.h"
#include "workstation/core/AppStartup.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/TypedFolder.h"
#include "workstation/core/ui/Choosers.h"
#include "workstation/core/ui/DrawingUtils.h"
#include "workstation/core/ui/WheelPassing.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <algorithm>

using Kind = PageItem::Kind;

std::string FolderFieldText(const std::string& chosen)
{
    return chosen;
}

// Turns a stored folder into one to show on this computer. An empty or absolute path, or an empty
// programDir, passes through with `replaced` false; anything else sets `replaced`, even when
// ResolveBackupFolder finds a folder for it.
std::string LocalFolderOf(const std::string& stored, const std::string& programDir, bool& replaced)
{
    replaced = false;
    if (stored.empty() || stored.front() == '/' || programDir.empty())
        return stored;
    std::string folder = ResolveBackupFolder(stored, programDir);
    if (folder.empty()) {
        // With nothing resolved, the program folder stands in without its final slash: "/opt/app/"
        // becomes "/opt/app". The size test keeps the root "/" from becoming empty.
        folder = programDir;
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
    }
    replaced = true;
    return folder;
}

CSettingsPagePanel::CSettingsPagePanel(wxWindow* parent, SettingsPage page, std::string section,
                                       std::vector<PageItem> items, std::string programDir)
    : wxScrolled<wxPanel>(parent), m_page(page), m_section(std::move(section)), m_programDir(std::move(programDir))
{
    // m_bound and m_section must be complete before Build, which walks the one and looks up its
    // labels in the other.
    for (PageItem& item : items)
        m_bound.push_back({std::move(item), {}});
    Build();
}

// wxWidgets calls this as each child is created, so controls added to the page later are covered
// too. Lists, combo boxes and spin controls have their own use for the wheel; for them the turn is
// handed to ScrollByWheel instead.
void CSettingsPagePanel::AddChild(wxWindowBase* child)
{
    wxScrolled<wxPanel>::AddChild(child);
    auto* control = dynamic_cast<wxWindow*>(child);
    if (dynamic_cast<wxChoice*>(child) == nullptr && dynamic_cast<wxComboBox*>(child) == nullptr &&
        dynamic_cast<wxSpinCtrl*>(child) == nullptr)
        return;
    PassWheelOn(control, [this](int rotation, int linesPerNotch) { ScrollByWheel(rotation, linesPerNotch); });
}

void CSettingsPagePanel::ScrollByWheel(int rotation, int linesPerNotch)
{
    constexpr int kNotch = 120;
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    if (unitY <= 0)
        return;
    // Fine-grained wheels report parts of a notch, so the remainder is carried over. Three turns
    // of 50 add up to 150: one notch is scrolled and 30 stays for the next event. Division
    // truncates toward zero, so downward turns work alike with negative remainders.
    m_wheelRotation += rotation;
    const int notches = m_wheelRotation / kNotch;
    m_wheelRotation -= notches * kNotch;
    if (notches == 0)
        return;
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    // The last start position, in scroll units and rounded up so the bottom of the page can be
    // reached: a 1000 pixel page in a 395 pixel window with units of 10 gives (605 + 9) / 10 = 61.
    // A page that fits gives 0.
    const int last = std::max(0, (GetVirtualSize().y - GetClientSize().y + unitY - 1) / unitY);
    // A turn away from the user (a positive rotation) goes up the page.
    Scroll(x, std::clamp(y - notches * linesPerNotch, 0, last));
}

// A key found with an empty text keeps it; the fallback serves only a key that Lookup does not
// find.
std::string CSettingsPagePanel::Tr(const std::string& key, const std::string& fallback) const
{
    std::string text;
    if (g_language.Lookup(m_section, key, text) >= 0)
        return text;
    return fallback;
}

// Creates the controls in item order, two grid cells per visible item. The order in which they
// enter bound.controls is a contract: Load and Save cast controls[0] to the class made here for
// the item's kind, and radio buttons are numbered by position.
void CSettingsPagePanel::Build()
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 4));
    grid->AddGrowableCol(1, 1);
    int index = 0;
    for (Bound& bound : m_bound) {
        const PageItem& item = bound.item;
        // The text key comes from the item's position, and headings and hidden items use up a
        // number too. Inserting or moving an item therefore shifts the keys of those after it.
        const std::string key = CLanguage::ControlKey(index++);
        const wxString label = wxString::FromUTF8(Tr(key, item.label));
        const auto choiceText = [&](std::size_t i) {
            return wxString::FromUTF8(Tr(key + "_" + std::to_string(i), item.choices[i]));
        };
        // A hidden item of another kind gets no control at all, so Load and Save skip it and the
        // copy keeps its value. A hidden check box still takes part in both and can enable other
        // items.
        if (item.hidden) {
            // Kept for its value only: a control that is never shown.
            if (item.kind == Kind::Check) {
                auto* box = new wxCheckBox(this, wxID_ANY, label);
                box->Hide();
                bound.controls.push_back(box);
            }
            continue;
        }
        switch (item.kind) {
        case Kind::Group: {
            auto* heading = new wxStaticText(this, wxID_ANY, label);
            heading->SetFont(heading->GetFont().Bold());
            grid->Add(heading, 0, wxTOP, 6);
            grid->AddSpacer(0);
            break;
        }
        case Kind::Check: {
            auto* box = new wxCheckBox(this, wxID_ANY, label);
            // The empty first cell puts the box in the field column; without it the later cells
            // would shift by one.
            grid->AddSpacer(0);
            grid->Add(box);
            bound.controls.push_back(box);
            break;
        }
        case Kind::Radio: {
            grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            for (std::size_t i = 0; i < item.choices.size(); ++i) {
                // wxRB_GROUP on the first button starts a new group. Without it, the buttons of
                // two neighbouring radio items could exclude one another.
                auto* radio = new wxRadioButton(this, wxID_ANY, choiceText(i), wxDefaultPosition, wxDefaultSize,
                                                i == 0 ? wxRB_GROUP : 0);
                row->Add(radio, 0, wxRIGHT, 10);
                bound.controls.push_back(radio);
            }
            grid->Add(row);
            break;
        }
        case Kind::Choice:
        case Kind::Named: {
            grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
            // A name list (languages) shows its entries as they are.
            wxArrayString choices;
            for (std::size_t i = 0; i < item.choices.size(); ++i)
                choices.Add(item.kind == Kind::Named ? wxString::FromUTF8(item.choices[i]) : choiceText(i));
            auto* choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices);
            grid->Add(choice, 0, wxEXPAND);
            bound.controls.push_back(choice);
            break;
        }
        case Kind::Colour: {
            grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
            auto* picker = new CColorPicker(this, wxID_ANY);
            grid->Add(picker);
            bound.controls.push_back(picker);
            break;
        }
        case Kind::Text:
        case Kind::Password:
        case Kind::Digits:
        case Kind::Number:
        case Kind::ReadOnly:
        case Kind::Folder:
        case Kind::File: {
            grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
            long style = 0;
            if (item.kind == Kind::Password)
                style |= wxTE_PASSWORD;
            // A folder is typed or chosen (a read-only folder field took the
            // focus and showed a caret, and ignored the keys); OK checks it.
            if (item.kind == Kind::ReadOnly)
                style |= wxTE_READONLY;
            auto* text = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(220, -1), style);
            if (item.maxLength > 0)
                text->SetMaxLength(item.maxLength);
            // The filter lets only digits be typed, so a minus sign cannot be entered.
            if (item.kind == Kind::Digits || item.kind == Kind::Number)
                text->SetValidator(wxTextValidator(wxFILTER_DIGITS));
            // The text field must stay controls[0] and the Browse button controls[1]: WrapNotes
            // measures from one to the other, and UpdateEnabled greys both.
            bound.controls.push_back(text);
            if (item.kind != Kind::Folder && item.kind != Kind::File) {
                grid->Add(text, 0, wxEXPAND);
                break;
            }
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(text, 1, wxEXPAND);
            auto* browse = new wxButton(this, wxID_ANY, wxString::FromUTF8(Tr("BROWSE", "Browse...")));
            row->Add(browse, 0, wxLEFT, 4);
            bound.controls.push_back(browse);
            if (item.kind == Kind::Folder) {
                auto* column = new wxBoxSizer(wxVERTICAL);
                column->Add(row, 0, wxEXPAND);
                bound.note = new wxStaticText(this, wxID_ANY, "");
                bound.note->SetForegroundColour(wxColour(160, 80, 0));
                // As wide as the field and its button, never wider: WrapNotes
                // sets its lines.
                bound.note->SetMinSize(wxSize(0, -1));
                bound.note->Hide();
                column->Add(bound.note, 0, wxTOP | wxEXPAND, 2);
                grid->Add(column, 0, wxEXPAND);
            } else {
                grid->Add(row, 0, wxEXPAND);
            }
            // The handler below captures these plain copies rather than `bound` or `item`, which
            // are references local to the loop.
            wxStaticText* note = bound.note;
            const bool folder = item.kind == Kind::Folder;
            // The chooser is titled as its field is labelled.
            wxString title = label;
            title.Trim();
            // EndsWith writes the shortened text back only on a match, so "Backup folder:" becomes
            // "Backup folder" and a title without a colon stays as it is.
            for (const char* colon : {":", "\xEF\xBC\x9A"}) // ASCII and full-width
                title.EndsWith(wxString::FromUTF8(colon), &title);
            browse->Bind(wxEVT_BUTTON, [this, text, folder, note, title](wxCommandEvent&) {
                // A cancelled choice keeps what the field held.
                if (folder) {
                    wxDirDialog dialog(this, title, text->GetValue());
                    PrepareChooser(dialog, text->GetValue().utf8_string());
                    if (dialog.ShowModal() == wxID_OK) {
                        text->ChangeValue(wxString::FromUTF8(FolderFieldText(dialog.GetPath().utf8_string())));
                        // Records the chosen folder as shown, so TypedFolderRefusalOf does not
                        // treat it as typed. This has to follow ChangeValue, since MarkShown reads
                        // the field.
                        MarkShown(text);
                        // The note speaks of the folder that was replaced on loading, which no
                        // longer applies once another one is chosen.
                        if (note && note->IsShown()) {
                            note->Hide();
                            Layout();
                        }
                    }
                } else {
                    wxFileDialog dialog(this, title, wxEmptyString, text->GetValue(),
                                        wxString::FromUTF8(Tr("EXEFILTER", "Executable files")) + "|*",
                                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
                    PrepareChooser(dialog);
                    if (dialog.ShowModal() == wxID_OK)
                        text->ChangeValue(dialog.GetPath());
                }
            });
            break;
        }
        }
    }
    // Check box events travel up from the children, so one handler serves the whole page. Skip
    // lets handlers further on see them too.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        UpdateEnabled();
        event.Skip();
    });
    outer->Add(grid, 0, wxALL | wxEXPAND, 10);
    m_body = new wxBoxSizer(wxVERTICAL);
    outer->Add(m_body, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    SetSizer(outer);
    // The first Layout sets the field widths that WrapNotes measures; a second is needed only if a
    // note changed its lines or height.
    Bind(wxEVT_SIZE, [this](wxSizeEvent&) {
        Layout();
        if (WrapNotes())
            Layout();
    });
}

// Rewraps each visible folder note to the width of its field and button. Returns true when a label
// or a minimum height changed, which tells the caller to lay the page out again.
bool CSettingsPagePanel::WrapNotes()
{
    bool changed = false;
    for (Bound& bound : m_bound) {
        if (bound.note == nullptr || !bound.note->IsShown() || bound.controls.size() < 2)
            continue;
        const wxWindow* field = bound.controls[0];
        // A field squeezed below its own minimum is a passing size (a window
        // is mapped at the size of its frame alone for a moment): lines
        // wrapped to it would ask the dialog for the screen's height when
        // it takes its size again.
        if (field->GetSize().x < field->GetMinSize().x)
            continue;
        // The field and its Browse button.
        const int width = bound.controls[1]->GetRect().GetRight() + 1 - field->GetRect().x;
        if (width <= 0)
            continue;
        wxClientDC dc(bound.note);
        dc.SetFont(bound.note->GetFont());
        // The label asks a pixel or so more than the text's measure: the
        // lines are wrapped narrower until it fits.
        wxString text;
        // With 300 pixels available and a label that asks for 302, the next round wraps at 298.
        // The excess is measured against the full width each time, and after three rounds the last
        // result stands.
        for (int wrapWidth = width, round = 0; round < 3; ++round) {
            text.clear();
            // Wraps from noteText, not from the label, which already holds line breaks from the
            // last pass; this way lines join up again when the page grows wider.
            for (const wxString& line : WrapTextToWidth(dc, bound.noteText, wrapWidth))
                text += (text.empty() ? "" : "\n") + line;
            if (text != bound.note->GetLabelText()) {
                bound.note->SetLabelText(text);
                changed = true;
            }
            const int excess = bound.note->GetBestSize().x - width;
            if (excess <= 0)
                break;
            wrapWidth -= excess;
        }
        // Its height follows its lines; its width is the column's, so the
        // note never widens the page.
        const wxSize size(0, bound.note->GetBestSize().y);
        if (size != bound.note->GetMinSize()) {
            bound.note->SetMinSize(size);
            changed = true;
        }
    }
    return changed;
}

// Enables an item only when every field named in its enabledBy has a ticked check box. A name
// without a control, or with one of another class, leaves the item disabled. Items with an empty
// enabledBy are not touched.
void CSettingsPagePanel::UpdateEnabled()
{
    for (const Bound& bound : m_bound) {
        if (bound.item.enabledBy.empty())
            continue;
        bool enabled = true;
        for (const std::string& field : bound.item.enabledBy) {
            // Only the tick counts: a box that is itself disabled but ticked still enables what
            // depends on it.
            auto* box = dynamic_cast<wxCheckBox*>(ControlOf(field));
            enabled = enabled && box && box->GetValue();
        }
        for (wxWindow* control : bound.controls)
            control->Enable(enabled);
    }
}

// Fills the controls from the copy. Setting values from code sends no check box or text events, so
// the enabled states are brought up to date explicitly at the end.
void CSettingsPagePanel::Load(const CSettingsCopy& copy)
{
    for (Bound& bound : m_bound) {
        const PageItem& item = bound.item;
        if (bound.controls.empty())
            continue;
        switch (item.kind) {
        case Kind::Group:
            break;
        case Kind::Check:
            static_cast<wxCheckBox*>(bound.controls[0])->SetValue(copy.Number(item.field) != 0);
            break;
        case Kind::Radio: {
            const int value = copy.Number(item.field);
            for (std::size_t i = 0; i < bound.controls.size(); ++i)
                static_cast<wxRadioButton*>(bound.controls[i])->SetValue(static_cast<int>(i) == value);
            break;
        }
        case Kind::Choice: {
            auto* choice = static_cast<wxChoice*>(bound.controls[0]);
            const int value = copy.Number(item.field);
            // An index outside the list selects nothing, and Save then leaves the number alone: a
            // stored 5 in a list of three entries survives an OK.
            choice->SetSelection(value >= 0 && value < static_cast<int>(choice->GetCount()) ? value : wxNOT_FOUND);
            break;
        }
        case Kind::Named: {
            auto* choice = static_cast<wxChoice*>(bound.controls[0]);
            // Exact, case-sensitive: a stored name that matches no entry selects none.
            choice->SetSelection(wxNOT_FOUND);
            for (unsigned i = 0; i < choice->GetCount(); ++i) {
                if (choice->GetString(i).utf8_string() == copy.Text(item.field)) {
                    choice->SetSelection(static_cast<int>(i));
                    break;
                }
            }
            break;
        }
        case Kind::Number:
            static_cast<wxTextCtrl*>(bound.controls[0])->ChangeValue(std::to_string(copy.Number(item.field)));
            break;
        case Kind::Colour:
            static_cast<CColorPicker*>(bound.controls[0])->SetColor(static_cast<ColourRef>(copy.Number(item.field)));
            break;
        case Kind::Folder: {
            bool replaced = false;
            const std::string stored = copy.Text(item.field);
            const std::string folder = LocalFolderOf(stored, m_programDir, replaced);
            static_cast<wxTextCtrl*>(bound.controls[0])->ChangeValue(wxString::FromUTF8(folder));
            // The baseline for TypedFolderRefusalOf: as long as the field still holds this text,
            // it is not checked as typed input.
            bound.shown = wxString::FromUTF8(folder);
            if (bound.note) {
                if (replaced) {
                    // The stored text goes in by replacement, never as a format.
                    std::string text = g_language.GetString("IDS_TXT_FOLDER_REPLACED");
                    if (text.empty())
                        text = "The stored folder %s does not exist on this computer; the folder shown is used when "
                               "you press OK.";
                    // Only the first %s is filled in; a translation without one is shown as it
                    // stands.
                    if (const std::size_t at = text.find("%s"); at != std::string::npos)
                        text.replace(at, 2, stored);
                    bound.noteText = wxString::FromUTF8(text);
                }
                bound.note->Show(replaced);
            }
            break;
        }
        // The remaining kinds hold plain text. Digits belongs here and Number does not, so a
        // Digits value of "007" keeps its zeros.
        default:
            static_cast<wxTextCtrl*>(bound.controls[0])->ChangeValue(wxString::FromUTF8(copy.Text(item.field)));
            break;
        }
    }
    // Runs after the loop because an item may depend on a check box that comes later in the list.
    UpdateEnabled();
    Layout();
    if (WrapNotes())
        Layout();
}

// Writes the controls back to the copy and refuses nothing itself; the check of typed folders is
// TypedFolderRefusalOf. Items without controls, and lists with no selection, leave their stored
// values as they were.
void CSettingsPagePanel::Save(CSettingsCopy& copy) const
{
    for (const Bound& bound : m_bound) {
        const PageItem& item = bound.item;
        if (bound.controls.empty())
            continue;
        switch (item.kind) {
        case Kind::Group:
            break;
        case Kind::Check:
            copy.SetNumber(item.field, static_cast<wxCheckBox*>(bound.controls[0])->GetValue() ? 1 : 0);
            break;
        case Kind::Radio:
            // The position of the button that is on becomes the value; if none is on, the copy
            // keeps its number.
            for (std::size_t i = 0; i < bound.controls.size(); ++i) {
                if (static_cast<wxRadioButton*>(bound.controls[i])->GetValue())
                    copy.SetNumber(item.field, static_cast<int>(i));
            }
            break;
        case Kind::Choice: {
            const int selection = static_cast<wxChoice*>(bound.controls[0])->GetSelection();
            if (selection != wxNOT_FOUND)
                copy.SetNumber(item.field, selection);
            break;
        }
        case Kind::Named: {
            auto* choice = static_cast<wxChoice*>(bound.controls[0]);
            if (choice->GetSelection() != wxNOT_FOUND)
                copy.SetText(item.field, choice->GetStringSelection().utf8_string());
            break;
        }
        case Kind::Number:
            break; // the dialog checks the numbers of a page as a whole
        case Kind::Colour:
            copy.SetNumber(item.field, static_cast<int32_t>(static_cast<CColorPicker*>(bound.controls[0])->GetColor()));
            break;
        // A folder that Load replaced is stored in its replaced form, even when the user never
        // touched the field.
        case Kind::Folder:
            copy.SetText(item.field,
                         TypedFolderText(static_cast<wxTextCtrl*>(bound.controls[0])->GetValue().utf8_string()));
            break;
        default:
            copy.SetText(item.field, static_cast<wxTextCtrl*>(bound.controls[0])->GetValue().utf8_string());
            break;
        }
    }
}

// Returns the first control of the first item with this field, or null when there is none. For a
// radio item that is only its first button.
wxWindow* CSettingsPagePanel::ControlOf(const std::string& field) const
{
    for (const Bound& bound : m_bound) {
        if (bound.item.field == field && !bound.controls.empty())
            return bound.controls[0];
    }
    return nullptr;
}

// Expects the text control of a folder row: the match is by pointer against controls[0], and the
// cast relies on that class.
void CSettingsPagePanel::MarkShown(wxWindow* field)
{
    for (Bound& bound : m_bound)
        if (!bound.controls.empty() && bound.controls[0] == field)
            bound.shown = static_cast<wxTextCtrl*>(field)->GetValue();
}

// Returns the first refusal in page order and points *field at its control, so the caller can lead
// the user there. An empty result means nothing was refused, and *field is then left unset.
// `field` may be null.
std::string CSettingsPagePanel::TypedFolderRefusalOf(wxWindow** field) const
{
    for (const Bound& bound : m_bound) {
        // Disabled folder fields are passed over, so a bad path in a switched-off option does not
        // hold up the page.
        if (bound.item.kind != Kind::Folder || bound.controls.empty() || !bound.controls[0]->IsEnabled())
            continue;
        const wxString typed = static_cast<wxTextCtrl*>(bound.controls[0])->GetValue();
        // What Load or the chooser put there is taken as it is.
        if (typed == bound.shown)
            continue;
        const std::string refusal = TypedFolderRefusal(TypedFolderText(typed.utf8_string()));
        if (refusal.empty())
            continue;
        if (field != nullptr)
            *field = bound.controls[0];
        return refusal;
    }
    return {};
}

// Returns the note as displayed, including the line breaks WrapNotes put in. A hidden or absent
// note gives an empty string.
std::string CSettingsPagePanel::FolderNoteOf(const std::string& field) const
{
    for (const Bound& bound : m_bound) {
        if (bound.item.field == field && bound.note && bound.note->IsShown())
            return bound.note->GetLabelText().utf8_string();
    }
    return "";
}

// An unknown field or a control that is not a text field gives an empty string, the same as an
// empty field.
std::string CSettingsPagePanel::TextOf(const std::string& field) const
{
    auto* text = dynamic_cast<wxTextCtrl*>(ControlOf(field));
    return text ? text->GetValue().utf8_string() : std::string();
}
