/*
 * Shows a ruler measurement in three read-only fields. SetResult fills only the strings; the
 * fields change in TransferDataToWindow, which the toolkit calls when the dialog is initialised,
 * so a result has to be set before the dialog is shown.
 */
#include "workstation/review/ui/CResultOfMeasure.h"

#include "workstation/core/NumberUtils.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CResultOfMeasure::CResultOfMeasure(wxWindow* parent) : wxDialog(parent, wxID_ANY, ReviewText("IDS_TXT_MEASURERESULT"))
{
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, ReviewText("IDS_TXT_RESULT"));
    auto* grid = new wxFlexGridSizer(3, 3, 4, 6);
    const char* labels[3] = {"IDS_TXT_TIMEDISTANCE", "IDS_TXT_AMPDISTANCE", "IDS_TXT_017"};
    const char* units[3] = {"ms", "mV", "bpm"};
    for (int i = 0; i < 3; ++i) {
        // The controls are children of the static box, as the toolkit asks for controls inside a
        // static box sizer.
        grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, ReviewText(labels[i])), 0, wxALIGN_CENTER_VERTICAL);
        // The index order is fixed by TransferDataToWindow: 0 is the time, 1 the amplitude and 2
        // the rate.
        m_edits[i] =
            new wxTextCtrl(box->GetStaticBox(), 1040 + i, "0", wxDefaultPosition, wxSize(90, -1), wxTE_READONLY);
        grid->Add(m_edits[i]);
        grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, units[i]), 0, wxALIGN_CENTER_VERTICAL);
    }
    box->Add(grid, 0, wxALL, 6);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(box, 0, wxALL, 8);
    sizer->Add(CreateStdDialogButtonSizer(wxOK), 0, wxALIGN_CENTER | wxBOTTOM, 8);
    // Comes after the button sizer, because the OK button has to exist before its text can be
    // changed.
    TranslateStockButtons(this);
    SetSizerAndFit(sizer);
}

void CResultOfMeasure::SetResult(const wave::RulerResult& result)
{
    m_strTime = DoubleToText(result.time_ms, 0);
    m_strAmplitude = DoubleToText(result.amplitude_mV, 2);
    m_strHeartRate = IntToText(result.rate);
}

bool CResultOfMeasure::TransferDataToWindow()
{
    m_edits[0]->ChangeValue(m_strTime);
    m_edits[1]->ChangeValue(m_strAmplitude);
    m_edits[2]->ChangeValue(m_strHeartRate);
    return true;
}
