#include "workstation/modules/spectral/FcgViewState.h"

#include <algorithm>
#include <cmath>

namespace fcg_view {

namespace {

constexpr double kZoomStep = 1.2;
constexpr double kLargestScale = 1000.0;
constexpr double kSmallestScale = 0.1;
constexpr int kBarColumns = 445;

} // namespace

double ZoomIn(double scale)
{
    return scale <= kLargestScale ? scale * kZoomStep : scale;
}

double ZoomOut(double scale)
{
    return scale >= kSmallestScale ? scale / kZoomStep : scale;
}

double FitScaleToPlot(const CCalcFcg& calc, int plotHeight_px, double scale)
{
    double largest = 0.0;
    for (int lead = 0; lead < std::min(calc.m_nLeads, CCalcFcg::kMaxLeads); ++lead)
        for (float v : calc.m_fPower[static_cast<size_t>(lead)])
            if (std::isfinite(v))
                largest = std::max(largest, static_cast<double>(v));
    if (plotHeight_px <= 0 || !(largest > 0.0))
        return scale;
    for (double smaller = ZoomOut(scale); largest * scale > plotHeight_px && smaller < scale; smaller = ZoomOut(scale))
        scale = smaller;
    return scale;
}

int BinAt(int x, int markerLeft, int plotWidth)
{
    if (x < markerLeft || plotWidth <= 0)
        return -1;
    return (x - markerLeft) * CCalcFcg::kPowerBins / plotWidth;
}

bool ChooseLead(int command, LeadChoice& choice)
{
    const int item = command - kFirstLeadCommand;
    if (item < 0 || item >= kLeadCommandCount)
        return false;
    choice.limb = item < 12;
    choice.item = choice.limb ? item : item - 12;
    choice.lead = item / 2;
    choice.inverted = item % 2 == 1;
    return true;
}

bool ApplyLeadChoice(CCalcFcg& calc, const LeadChoice& choice)
{
    if (choice.lead < 0 || choice.lead >= 12 || choice.lead >= calc.m_nLeads)
        return false;
    bool& inverted = calc.m_bInverted[static_cast<size_t>(choice.lead)];
    int32_t& pairLead = choice.lead < 6 ? calc.m_nLeadB : calc.m_nLeadA;
    if (inverted == choice.inverted && pairLead == choice.lead)
        return false;
    inverted = choice.inverted;
    pairLead = choice.lead;
    return calc.LoadPairSpectra();
}

int LitColumns(int score)
{
    int lit = 0;
    for (int i = 0; i < kBarColumns; i += 4)
        if (i < score * 208 / 50.0)
            ++lit;
    return lit;
}

bool RestoreSavedView(CCalcFcg& calc, const FcgParamHeader& header)
{
    bool taken = calc.ApplySavedFundamental(header);
    if (std::isfinite(header.m_dScale) && header.m_dScale >= kSmallestScale / kZoomStep &&
        header.m_dScale <= kLargestScale * kZoomStep) {
        calc.m_dScale = header.m_dScale;
        taken = true;
    }
    const int usable = std::min(calc.m_nLeads, 12);
    if (header.m_nLeadB >= 0 && header.m_nLeadB < 6 && header.m_nLeadA >= 6 && header.m_nLeadA < usable) {
        calc.m_nLeadB = header.m_nLeadB;
        calc.m_nLeadA = header.m_nLeadA;
        taken = true;
    }
    return taken;
}

} // namespace fcg_view
