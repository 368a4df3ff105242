/*
 * Shows each measurement as one grid row with a lower and an upper edit for each sex, and moves
 * the values between those edits and CAbnormalParams as plain strings. The constructor loads the
 * values and fills m_edits; OnOk reads the same array back and saves it. The constructor and Edit
 * both compute the index as 2 * measurement + bound, the order in which CAbnormalParams keeps its
 * values, so the two must change together.
 */
#include "workstation/settings/ui/CDlgAbnormalParamSet.h"

#include "workstation/core/CLanguage.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// A negative Lookup result selects the fallback; a key found with an empty text yields that empty
// text.
std::string Tr(const std::string& key, const std::string& fallback)
{
    std::string text;
    return g_language.Lookup("IDD_DLG_ABNORMALPARAM", key, text) >= 0 ? text : fallback;
}

wxString W(const std::string& text)
{
    return wxString::FromUTF8(text);
}

} // namespace

CDlgAbnormalParamSet::CDlgAbnormalParamSet(wxWindow* parent, std::string programDir)
    : wxDialog(parent, wxID_ANY, W(Tr("CAPTION", "Set"))), m_programDir(std::move(programDir))
{
    CAbnormalParams params;
    params.Load(m_programDir); // a file that cannot be read shows the defaults

    // Eight columns: label, male lower, arrow, male upper, gap, female lower, arrow, female upper.
    // The sizer places its children purely by count, so the heading row needs its spacers to fill
    // all eight cells.
    auto* grid = new wxFlexGridSizer(8, wxSize(6, 4));
    const auto heading = [&](const std::string& key, const char* english) {
        auto* text = new wxStaticText(this, wxID_ANY, W(Tr(key, english)));
        text->SetFont(text->GetFont().Bold());
        return text;
    };
    grid->Add(heading("PARAMETERS", "Parameters"));
    grid->Add(heading("MALE", "Male"));
    grid->AddSpacer(0);
    grid->AddSpacer(0);
    grid->Add(heading("FEMALE", "Female"));
    for (int i = 0; i < 3; ++i)
        grid->AddSpacer(0);
    for (int m = 0; m < CAbnormalParams::kMeasurementCount; ++m) {
        const CAbnormalParams::Measurement& measurement = CAbnormalParams::kMeasurements[m];
        // The one unit that is a word: the other interface language has its own.
        const std::string unit =
            std::string(measurement.unit) == "degrees" ? Tr("DEGREES", measurement.unit) : measurement.unit;
        const std::string label = Tr(measurement.lowKey, measurement.label) + " [" + unit + "]:";
        grid->Add(new wxStaticText(this, wxID_ANY, W(label)), 0, wxALIGN_CENTER_VERTICAL);
        for (int sex = 0; sex < 2; ++sex) {
            for (int bound = 0; bound < 2; ++bound) {
                const int control = sex == 0 ? measurement.maleControls[bound] : measurement.femaleControls[bound];
                auto* edit = new wxTextCtrl(this, control, W(params.m_values[sex][2 * m + bound]), wxDefaultPosition,
                                            wxSize(64, -1));
                // The lower bound takes the even index and the upper the odd one: measurement 3
                // has its bounds at 6 and 7.
                m_edits[sex][2 * m + bound] = edit;
                grid->Add(edit);
                if (bound == 0)
                    grid->Add(new wxStaticText(this, wxID_ANY, "--->"), 0, wxALIGN_CENTER_VERTICAL);
            }
            if (sex == 0)
                grid->AddSpacer(16);
        }
    }

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, W(Tr("IDOK", "OK")));
    ok->SetDefault();
    buttons->Add(ok);
    buttons->Add(new wxButton(this, wxID_CANCEL, W(Tr("IDCANCEL", "Cancel"))), 0, wxLEFT, 40);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxALL, 12);
    sizer->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 12);
    SetSizerAndFit(sizer);
    // Closes with wxID_OK whatever OnOk returns, so the caller learns from Saved() whether the
    // file was written.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            OnOk();
            EndModal(wxID_OK);
        },
        wxID_OK);
}

wxTextCtrl* CDlgAbnormalParamSet::Edit(int sex, int measurement, int bound) const
{
    return m_edits[sex][2 * measurement + bound];
}

bool CDlgAbnormalParamSet::OnOk()
{
    CAbnormalParams params;
    for (int sex = 0; sex < 2; ++sex)
        for (int key = 0; key < CAbnormalParams::kKeyCount; ++key)
            params.m_values[sex][key] = m_edits[sex][key]->GetValue().utf8_string();
    m_saved = params.Save(m_programDir);
    return m_saved;
}
