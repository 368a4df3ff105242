#pragma once

// What the FCG window does with the mouse and its lead popups, kept apart
// from the window so that it is tested without a display: the zoom steps
// of the spectrum scale, the fundamental under the dragged marker, the
// lead and sign chosen in a popup, the lit columns of a score bar, and the
// view parameters taken back from FcgParam.kdx when the module opens.

#include "workstation/modules/spectral/CCalcFcg.h"

namespace fcg_view {

// The scale grows by 1.2 while it is at most 1000 and shrinks by 1.2 while
// it is at least 0.1 (so the last steps reach about 1200 and 0.083).
double ZoomIn(double scale);
double ZoomOut(double scale);

// The scale the spectrum plots open with: `scale`, zoomed out step by step
// (as ZoomOut) while the largest power of any lead of the case would rise
// above plotHeight_px; at most as far as the zoom goes.
double FitScaleToPlot(const CCalcFcg& calc, int plotHeight_px, double scale);

// The 103-bin spectrum's bin under x in a plot of plotWidth pixels from
// markerLeft; -1 left of the plot.
int BinAt(int x, int markerLeft, int plotWidth);

// Commands of the two lead popups: 244 .. 255 I, -I, II, -II ... -aVF, 256
// .. 267 V1, -V1 ... -V6.
inline constexpr int kFirstLeadCommand = 244;
inline constexpr int kLeadCommandCount = 24;

struct LeadChoice {
    int item = 0; // 0 .. 11 within its popup: 2 x lead + sign
    int lead = 0; // 0 .. 11
    bool inverted = false;
    bool limb = true; // limb popup (lead B) or chest popup (lead A)
};

// Results: false for a command outside the popups.
bool ChooseLead(int command, LeadChoice& choice);

// Makes the chosen lead lead B (limb) or lead A (chest) of the pair with the
// chosen sign; the pair's full spectra are loaded again only when the lead
// or its sign changes. Results: true when they were loaded again and read.
bool ApplyLeadChoice(CCalcFcg& calc, const LeadChoice& choice);

// Columns 0 .. 444 of a score bar, every fourth one drawn: those lit are
// i < score x 208 / 50 (in floating point: 51 lights column 212).
// Results: how many of the drawn columns are lit.
int LitColumns(int score);

// Takes back what the window saved in FcgParam.kdx: a fundamental the
// calculation accepts (scores recomputed), a finite scale within the zoom
// range, and a pair of a limb lead (B) and a chest lead (A) of the case.
// Results: true when anything was taken.
bool RestoreSavedView(CCalcFcg& calc, const FcgParamHeader& header);

} // namespace fcg_view
