/*
 * Shows the pacemaker parameters in a dialog and hands the edited ones to a save callback. Both
 * constructors end in Fill, which chooses between the stored record and the defaults and then
 * builds the controls. OK runs Accept: Values lays the controls' contents over a copy of the
 * record, the check may refuse them, and the callback decides whether the dialog may close. The
 * dialog writes no file itself, so the callback has to be set before OK can succeed. Once the
 * dialog is built, m_record changes only after a successful save.
 */
#include "workstation/modules/repolarisation/ui/CPaceMaker.h"

#include "workstation/controls/ui/CCtrlEx.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/modules/repolarisation/PaceMakerCheck.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>

#include <cstring>

namespace {

// Links the field named by a failed check to its control, so that Accept can put the cursor there.
// A field without a case gives wxID_ANY, and Accept moves the focus only when a text control is
// found.
int FieldId(PaceMakerField field)
{
    switch (field) {
    case PaceMakerField::AVDelay:
        return CPaceMaker::kIdAVDelay;
    case PaceMakerField::Day:
        return CPaceMaker::kIdDay;
    case PaceMakerField::Month:
        return CPaceMaker::kIdMonth;
    case PaceMakerField::Year:
        return CPaceMaker::kIdYear;
    case PaceMakerField::PulseWidth:
        return CPaceMaker::kIdPulseWidth;
    case PaceMakerField::AtrialUpper:
        return CPaceMaker::kIdAtrialUpper;
    case PaceMakerField::AtrialLower:
        return CPaceMaker::kIdAtrialLower;
    case PaceMakerField::VentricularUpper:
        return CPaceMaker::kIdVentricularUpper;
    case PaceMakerField::VentricularLower:
        return CPaceMaker::kIdVentricularLower;
    case PaceMakerField::Mode:
        return CPaceMaker::kIdMode;
    case PaceMakerField::Type:
        return CPaceMaker::kIdType;
    default:
        return wxID_ANY;
    }
}

// A field of digits as a number; -1 for an empty or overlong one (which no
// range takes).
int NumberOf(const wxTextCtrl* field)
{
    if (field == nullptr)
        return -1;
    const std::string text = field->GetValue().utf8_string();
    // Six digits at most keep the result at 999999 or less, so the sum below cannot overflow an
    // int.
    if (text.empty() || text.size() > 6)
        return -1;
    int value = 0;
    for (char c : text) {
        // A sign, a blank or a decimal point refuses the whole text: "-5" and "1.5" both give -1.
        if (c < '0' || c > '9')
            return -1;
        // "120" grows as 1, 12, 120.
        value = value * 10 + (c - '0');
    }
    return value;
}

void CopyText(char* out, size_t size, const wxString& text)
{
    // Zeroing the whole array first removes the tail of a longer earlier text and supplies the
    // closing zero, since at most size - 1 bytes are copied. With size 4, "ABCDE" is kept as
    // "ABC". The limit counts UTF-8 bytes.
    std::memset(out, 0, size);
    const std::string bytes = text.utf8_string();
    std::memcpy(out, bytes.data(), std::min(bytes.size(), size - 1));
}

} // namespace

// A close box and Cancel: after a refused OK the dialog is still left
// without writing.
constexpr long kDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

CPaceMaker::CPaceMaker(wxWindow* parent, const std::string& path)
    : wxDialog(parent, wxID_ANY, " Pace Maker Parameters", wxDefaultPosition, wxDefaultSize, kDialogStyle), m_path(path)
{
    // The read fills m_record and its result tells Fill whether that record is whole.
    Fill(ReadPaceMakerParams(m_path, m_record));
}

CPaceMaker::CPaceMaker(wxWindow* parent, const PaceMakerParams* stored)
    : wxDialog(parent, wxID_ANY, " Pace Maker Parameters", wxDefaultPosition, wxDefaultSize, kDialogStyle)
{
    // The record is copied, so the caller's pointer is not needed after construction. A null
    // pointer means there is no stored record, and Fill then shows the defaults.
    if (stored != nullptr)
        m_record = *stored;
    Fill(stored != nullptr);
}

void CPaceMaker::Fill(bool whole)
{
    // A file of another length than 128 bytes is taken as none: defaults,
    // and a record of zeros under them.
    PaceMakerParams shown;
    m_fileWhole = whole;
    if (m_fileWhole) {
        shown = m_record;
    } else {
        // Drops whatever an unsuccessful read may have left, so Values later carries zeros, not
        // stray bytes, for the parts without a control.
        m_record = PaceMakerParams {};
        shown = PaceMakerParams::Defaults();
    }
    CreateControls(shown);
    // The order matters: the controls must exist before their texts are translated, translated
    // labels change the size the sizer needs, and centring needs the final size.
    TranslateDialog(this, "IDD_PM_PARAMETER");
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

wxString CPaceMaker::Text(const char* key, const char* english) const
{
    const std::string text = g_language.GetString(key);
    // A key the language lacks comes back empty, and the English text takes its place.
    return wxString::FromUTF8(text.empty() ? english : text);
}

void CPaceMaker::CreateControls(const PaceMakerParams& p)
{
    // Created in the order of the language section's keys (IDC0 ...).
    const auto label = [this](const char* text) { return new wxStaticText(this, wxID_ANY, text); };
    // The box is three average characters wider than its digits, so a four-digit field is seven
    // wide. SetMaxLength limits typing only; the range is checked in Accept.
    const auto number = [this](int id, int value, int chars) {
        auto* field = new CCtrlEx(this, id, wxString::Format("%d", value), wxDefaultPosition,
                                  wxSize(GetCharWidth() * (chars + 3), -1));
        field->SetMaxLength(static_cast<unsigned long>(chars));
        return field;
    };
    wxStaticText* date = label("Implanted Date:");
    CCtrlEx* year = number(kIdYear, p.m_nImplantYear, 4);
    wxStaticText* yearText = label("Year");
    CCtrlEx* month = number(kIdMonth, p.m_nImplantMonth, 2);
    wxStaticText* monthText = label("Month");
    CCtrlEx* day = number(kIdDay, p.m_nImplantDay, 2);
    wxStaticText* dayText = label("Day");
    wxStaticText* av = label("AV Delay:");
    CCtrlEx* avDelay = number(kIdAVDelay, p.m_nAVDelay_ms, 3);
    wxStaticText* avUnit = label("ms");
    wxStaticText* width = label("Signal Width:");
    CCtrlEx* pulseWidth = number(kIdPulseWidth, p.m_nPulseWidth_ms, 2);
    auto* spin = new wxSpinButton(this, kIdWidthSpin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    wxStaticText* widthUnit = label("ms");
    wxStaticText* typeText = label("Type:");
    // The bounded length lets a stored text that fills its array without a closing zero be read
    // without running past it.
    auto* type = new wxTextCtrl(this, kIdType, wxString::FromUTF8(std::string(p.m_szType, strnlen(p.m_szType, 11))));
    type->SetMaxLength(PaceMakerParams::kTypeSize - 1);
    wxStaticText* modeText = label("Mode:");
    auto* mode = new wxTextCtrl(this, kIdMode, wxString::FromUTF8(std::string(p.m_szMode, strnlen(p.m_szMode, 6))));
    mode->SetMaxLength(PaceMakerParams::kModeSize - 1);
    wxStaticText* atrial = label("Atrial Cycle:");
    wxStaticText* aUpperText = label("Upper:");
    CCtrlEx* aUpper = number(kIdAtrialUpper, p.m_nAtrialUpper_ms, 4);
    wxStaticText* aUpperUnit = label("ms");
    wxStaticText* aLowerText = label("Lower:");
    CCtrlEx* aLower = number(kIdAtrialLower, p.m_nAtrialLower_ms, 4);
    wxStaticText* aLowerUnit = label("ms");
    wxStaticText* ventricular = label("Ventricular Cycle:");
    wxStaticText* vUpperText = label("Upper:");
    CCtrlEx* vUpper = number(kIdVentricularUpper, p.m_nVentricularUpper_ms, 4);
    wxStaticText* vUpperUnit = label("ms");
    wxStaticText* vLowerText = label("Lower:");
    CCtrlEx* vLower = number(kIdVentricularLower, p.m_nVentricularLower_ms, 4);
    wxStaticText* vLowerUnit = label("ms");
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");

    spin->SetRange(1, 10);
    // The clamp affects the spin button alone. A stored width of 25 starts the spin at 10 while
    // the text field still shows 25, and the text field is what Values reads.
    spin->SetValue(std::clamp(p.m_nPulseWidth_ms, 1, 10));
    // Each step is written into the text field, so the spin needs no reading of its own.
    // ChangeValue sets the text without sending a text event.
    spin->Bind(wxEVT_SPIN,
               [spin, pulseWidth](wxSpinEvent&) { pulseWidth->ChangeValue(wxString::Format("%d", spin->GetValue())); });

    const int gap = 6;
    auto* grid = new wxFlexGridSizer(7, gap, gap);
    // Windows and sizers share only wxObject as a base here, so the cast picks the matching Add. A
    // null cell becomes an empty spacer, which keeps the later cells in their columns.
    const auto add = [grid](wxObject* cell) {
        if (cell == nullptr)
            grid->AddSpacer(0);
        else if (auto* sizer = dynamic_cast<wxSizer*>(cell))
            grid->Add(sizer, 0, wxALIGN_CENTRE_VERTICAL);
        else
            grid->Add(static_cast<wxWindow*>(cell), 0, wxALIGN_CENTRE_VERTICAL);
    };
    auto* widthBox = new wxBoxSizer(wxHORIZONTAL);
    widthBox->Add(pulseWidth, 0, wxALIGN_CENTRE_VERTICAL);
    widthBox->Add(spin, 0, wxALIGN_CENTRE_VERTICAL);
    // The implant date on one line; the other values in columns of label,
    // field and unit.
    auto* dateRow = new wxBoxSizer(wxHORIZONTAL);
    for (wxWindow* cell : {static_cast<wxWindow*>(date), static_cast<wxWindow*>(year), static_cast<wxWindow*>(yearText),
                           static_cast<wxWindow*>(month), static_cast<wxWindow*>(monthText),
                           static_cast<wxWindow*>(day), static_cast<wxWindow*>(dayText)})
        dateRow->Add(cell, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
    // Each row must hold exactly seven entries, matching the grid's column count. One missing
    // entry would shift every cell after it to the left.
    for (wxObject* cell : std::initializer_list<wxObject*> {
             av,          avDelay,    avUnit,  width,      widthBox,   widthUnit, nullptr,     // AV delay, pulse width
             typeText,    type,       nullptr, modeText,   mode,       nullptr,   nullptr,     // type, mode
             atrial,      aUpperText, aUpper,  aUpperUnit, aLowerText, aLower,    aLowerUnit,  // atrial cycle
             ventricular, vUpperText, vUpper,  vUpperUnit, vLowerText, vLower,    vLowerUnit}) // ventricular cycle
        add(cell);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(dateRow, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    column->Add(grid, 0, wxALL, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxRIGHT, gap);
    buttons->Add(cancel);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(column);
    ok->SetDefault();
    // The event is not skipped, so the standard OK handling does not close the dialog; after a
    // refusal it stays open with the user's entries.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (Accept())
            EndModal(wxID_OK);
    });
    // Escape and the close box are Cancel, never OK's save.
    SetEscapeId(wxID_CANCEL);
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndDialog(wxID_CANCEL); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndDialog(wxID_CANCEL); });
}

wxTextCtrl* CPaceMaker::Field(int id) const
{
    // Gives null for an unknown id and for a control that is not a text field; NumberOf turns that
    // null into -1.
    return dynamic_cast<wxTextCtrl*>(FindWindow(id));
}

PaceMakerParams CPaceMaker::Values() const
{
    // Starting from the stored record carries over the bytes that have no control. An empty or
    // malformed number arrives as -1 and is left for Accept's check to refuse.
    PaceMakerParams p = m_record;
    p.m_nVentricularUpper_ms = NumberOf(Field(kIdVentricularUpper));
    p.m_nVentricularLower_ms = NumberOf(Field(kIdVentricularLower));
    p.m_nAtrialUpper_ms = NumberOf(Field(kIdAtrialUpper));
    p.m_nAtrialLower_ms = NumberOf(Field(kIdAtrialLower));
    p.m_nAVDelay_ms = NumberOf(Field(kIdAVDelay));
    p.m_nImplantDay = NumberOf(Field(kIdDay));
    p.m_nImplantMonth = NumberOf(Field(kIdMonth));
    p.m_nImplantYear = NumberOf(Field(kIdYear));
    p.m_nPulseWidth_ms = NumberOf(Field(kIdPulseWidth));
    // The pulse height is not offered: the file's, or the default.
    p.m_nPulseHeight = m_fileWhole ? m_record.m_nPulseHeight : PaceMakerParams::Defaults().m_nPulseHeight;
    CopyText(p.m_szType, sizeof p.m_szType, Field(kIdType)->GetValue());
    CopyText(p.m_szMode, sizeof p.m_szMode, Field(kIdMode)->GetValue());
    return p;
}

void CPaceMaker::Message(const wxString& text)
{
    // A set onMessage replaces the modal box, so the caller gets the text and nothing waits for a
    // click.
    if (onMessage)
        onMessage(text);
    else
        wxMessageBox(text, GetTitle(), wxOK | wxICON_INFORMATION, this);
}

bool CPaceMaker::Accept()
{
    // One snapshot is checked, saved and kept, so all three steps work on the same values.
    const PaceMakerParams values = Values();
    const PaceMakerCheck check = CheckPaceMakerParams(values, today);
    if (!check.Ok()) {
        wxString text;
        // A message key of the check's own comes before the length and range texts. It also serves
        // as the fallback, so a language without it shows the key itself.
        if (check.messageKey != nullptr)
            text = Text(check.messageKey, check.messageKey);
        else if (check.field == PaceMakerField::Type || check.field == PaceMakerField::Mode)
            text = Text("IDS_TXT_PM_TEXTLENGTH", "The text is too long. At most this many characters:") +
                   wxString::Format(" %d", check.max);
        else
            text = Text("IDS_TXT_455", "The value must lie in the range ") +
                   wxString::Format("%d - %d", check.min, check.max);
        Message(text);
        // Focus moves after the message box has closed, as the box would take it otherwise. With
        // the text selected, typing replaces the refused value.
        if (wxTextCtrl* field = Field(FieldId(check.field))) {
            field->SetFocus();
            field->SelectAll();
        }
        return false;
    }
    // Bytes 57 ... 127 stay as the file held them: the ratios of the last
    // classification outlive an edit of the parameters.
    // One box names what was refused and why.
    if (std::string why; !save || !save(values, why)) {
        Message(Text("IDS_TXT_PM_NOTSAVED", "The pacemaker parameters could not be saved.") +
                (why.empty() ? wxString() : "\n" + wxString::FromUTF8(why)));
        return false;
    }
    // Reached only after a successful save. The saved values become the base for the next Values
    // call, and the flag makes that call take the pulse height from the record and not from the
    // defaults.
    m_record = values;
    m_fileWhole = true;
    return true;
}
