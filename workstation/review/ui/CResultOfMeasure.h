#pragma once

// The result of a ruler measurement: time distance, amplitude distance and
// the heart rate that the time distance gives.

#include "workstation/review/WaveViewModel.h"

#include <wx/dialog.h>

class CResultOfMeasure : public wxDialog {
public:
    explicit CResultOfMeasure(wxWindow* parent);

    void SetResult(const wave::RulerResult& result);

    wxString m_strTime = "0";
    wxString m_strAmplitude = "0";
    wxString m_strHeartRate = "0";

    bool TransferDataToWindow() override;

private:
    class wxTextCtrl* m_edits[3] = {};
};
