#pragma once

// The pacemaker ECG module's wave pane: the review's wave view showing the
// analysis copy one lead a row in one column, with a strip of the detected
// pacemaker pulses under the waves when the patient has a pacemaker. The
// strip takes the bottom 40 pixels: the pulses in its upper 20, a margin
// below.

#include "workstation/review/ui/CWaveView.h"

class CPMWaveView : public CWaveView {
public:
    static constexpr int kPaceStripHeight = 20;
    static constexpr int kPaceBand = 40; // what the strip takes from the waves

    CPMWaveView(wxWindow* parent, wxWindowID id = wxID_ANY);

    // The case as the window read it; `paced`: the case's pace field is "1".
    void SetupCase(std::shared_ptr<CCaseReadState> state, int leadCount, bool paced);
    bool Paced() const { return m_paced; }

    // Height of the waves' area (below the label band, above the strip).
    int WaveAreaHeight() const override;
    // The columns of the pane that the strip marks with a pulse now.
    std::vector<int> PaceColumns() const;
    // Byte offset of the first shown frame in the analysis copy.
    uint64_t StartOffset() const { return GetStartOffset(); }
    // Shown flags (per lead) and the lead offsets as the page takes them.
    std::vector<int> ShownLeads() const;
    std::vector<double> LeadOffsets() const;

private:
    void OnPaintPaced(wxPaintEvent& event);

    bool m_paced = false;
};
