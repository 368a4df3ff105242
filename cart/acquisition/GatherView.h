// The acquisition screen's state and its drawing. The screen feeds display
// entries and messages into the view from the GUI thread; the paint handler
// draws the whole screen from the view, so a repaint always shows the same
// trace.
#pragma once

#include "cart/acquisition/SampleThread.h"
#include "cart/gui/Gui.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kGatherWidth = 1006;
inline constexpr int kGatherHeight = 600;

struct GatherView {
    int nSpeed = 4;
    int nGain = 2;
    int nLeads = 12;
    int nAnalyLead = 1;
    int nWaveTop = 65;
    int nWaveBottom = 479;
    int nHeartRate = -100;
    int nStatus = 0;
    int printerState = 0;   // the recorder's last state (2 paper out, 3 no answer)
    int nWait = -1;         // "Please wait" dots while the filters fill; -1 when running
    uint16_t leadState = 0; // A | B << 8
    // Electrode names of the lead-off labels: "LA", "V1" ... (the factory
    // switch indicate 1) or "L", "C1" ...
    bool aamiNames = false;
    bool demo = false;
    bool recgCase = false;
    bool paced = false;
    int nSweepX = 0;
    // The group of leads shown in the 3- and 6-lead layouts (page nPage,
    // from lead nFirstLead) and the first lead of the group of six whose
    // names stand out (nHiLead); all twelve are shown in the 12-lead one.
    int nPage = 0;
    int nFirstLead = 0;
    int nHiLead = 0;
    // The control the arrows left the focus on (its id; 0 before the first).
    int nFocusId = 0;
    // The patient line above the waves (showpatientinfo): the wave area
    // gives up its top rows to it.
    bool patientInfo = false;
    std::string patientLine;
    // Per lead and pixel column: the sample drawn there; kNoSample where the
    // trace has not come yet.
    static constexpr int16_t kNoSample = INT16_MIN;
    std::vector<int16_t> trace[kLeads];
    std::vector<uint8_t> paceMarks;

    GatherView();
    int ColumnWidth() const { return nLeads == 12 ? 457 : 960; }
    void Restart();
    void SetPatientInfo(bool shown);
    // Another layout (3, 6 or 12 leads): from its first group.
    void SetLeads(int leads);
    // Left (false) or Right (true): the previous or next group of leads.
    // Results: true when other leads are shown (the trace starts anew).
    bool StepLeadGroup(bool right);
    bool LeadShown(int lead) const;
    // One display entry at the sweep position.
    void AddEntry(const DisplayEntry& entry);
    int Baseline(int lead) const;
    int SampleY(int lead, int sample) const;
};

// The whole screen but its controls.
void DrawGatherView(HDC hdc, const GatherView& view);

// What a tick of the patient line repaints.
inline constexpr RECT kPatientLineBox {5, 60, 1009, 80};
