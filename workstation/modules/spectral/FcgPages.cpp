#include "workstation/modules/spectral/FcgPages.h"

#include "workstation/core/LeadNames.h"
#include "workstation/core/NumberUtils.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBin_Hz = 1000.0 / CCalcFcg::kBlockSamples; // 0.244140625
constexpr int kDefaultLeadA = 10;                            // V5
constexpr int kDefaultLeadB = 1;                             // II

bool Exists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

bool IsLimbLead(int lead)
{
    return lead >= 0 && lead < 6;
}

bool IsChestLead(int lead)
{
    return lead >= 6 && lead < kFcgPageLeads;
}

} // namespace

FcgPageData ComputeFcgPage(const CasePaths& paths, int leads, bool pageB)
{
    FcgPageData page;
    page.leads = leads;
    page.parameterFile = Exists(paths.fcgParam);
    page.findingsText = ReadFcgFindingText(paths.fcgDiag);
    // The text ends at its first zero byte, as every reader takes it.
    page.findingsText = page.findingsText.substr(0, page.findingsText.find('\0'));

    CCalcFcg calc(leads, paths);
    page.axisAngle_rad = calc.ReadMeasureAngle() * kPi / 180.0;
    FcgParamHeader header;
    const bool headerRead = calc.ReadParamHeader(header);
    if (headerRead && IsChestLead(header.m_nLeadA) && IsLimbLead(header.m_nLeadB) && header.m_nLeadA < leads) {
        calc.m_nLeadA = header.m_nLeadA;
        calc.m_nLeadB = header.m_nLeadB;
        page.pairFromFile = true;
    } else {
        calc.m_nLeadA = kDefaultLeadA;
        calc.m_nLeadB = kDefaultLeadB;
    }
    if (headerRead && std::isfinite(header.m_dScale) && header.m_dScale > 0.0)
        page.scale = header.m_dScale;
    calc.Analyse();
    if (headerRead)
        calc.ApplySavedFundamental(header);

    // Page B's curves need the pair's full spectra only.
    if (pageB)
        page.spectraRead = calc.LoadPairSpectra();
    FillFcgPage(page, calc, pageB && page.spectraRead);
    return page;
}

void FillFcgPage(FcgPageData& page, CCalcFcg& calc, bool curves)
{
    page.fundamental = calc.m_nFundamental;
    const int shown = std::min(std::max(calc.m_nLeads, 0), kFcgPageLeads);
    for (int l = 0; l < kFcgPageLeads; ++l) {
        const bool inside = l < shown;
        page.scored[l] = inside && calc.m_bScored[l];
        page.scores[l] = page.scored[l] ? std::clamp(calc.m_nScore[l], 0, 100) : 0;
        page.spectra[l] = inside ? calc.m_fPower[l] : std::array<float, CCalcFcg::kPowerBins> {};
        page.peakValues[l] = inside ? calc.m_fHarmonic[l][0] : 0.0f;
    }
    page.leadA = calc.m_nLeadA;
    page.leadB = calc.m_nLeadB;
    const auto inverted = [&](int lead) {
        return lead >= 0 && lead < CCalcFcg::kMaxLeads && calc.m_bInverted[static_cast<size_t>(lead)] ? 1 : 0;
    };
    page.limbIndex = IsLimbLead(page.leadB) ? 2 * page.leadB + inverted(page.leadB) : -1;
    page.chestIndex = IsChestLead(page.leadA) ? 2 * (page.leadA - 6) + inverted(page.leadA) : -1;
    page.phase.clear();
    page.logGain.clear();
    page.coherence.clear();
    page.crossCorrelation.clear();
    page.impulseResponse.clear();
    if (!curves)
        return;
    calc.CalcCrossSpectrum();
    page.phase.assign(calc.m_fPhase.begin(), calc.m_fPhase.begin() + calc.m_nPhaseCount);
    page.logGain.assign(calc.m_fLogMag.begin(), calc.m_fLogMag.begin() + calc.m_nLogMagCount);
    page.coherence.assign(calc.m_fCoherence.begin(), calc.m_fCoherence.begin() + calc.m_nCoherenceCount);
    page.crossCorrelation.assign(calc.m_fCrossCorr.begin(), calc.m_fCrossCorr.begin() + calc.m_nCrossCorrCount);
    if (calc.m_pImpulse)
        page.impulseResponse.assign(calc.m_pImpulse.get(), calc.m_pImpulse.get() + calc.m_nImpulseCount);
}

FcgPrintInputs MakeFcgPrintInputs(const FcgPageData& page)
{
    FcgPrintInputs in;
    in.parameterFile = page.parameterFile;
    in.scores = page.scores;
    in.scored = page.scored;
    in.axisAngle_rad = page.axisAngle_rad;
    in.findingsText = page.findingsText;
    in.spectra = page.spectra;
    in.peakValues = page.peakValues;
    in.phase = page.phase;
    in.logGain = page.logGain;
    in.coherence = page.coherence;
    in.crossCorrelation = page.crossCorrelation;
    in.impulseResponse = page.impulseResponse;
    in.limbIndex = page.limbIndex;
    in.chestIndex = page.chestIndex;
    return in;
}

CaseResultPairs FcgCaseResults(const CasePaths& paths, int leads)
{
    const FcgPageData page = ComputeFcgPage(paths, leads, false);
    const double fundamental_Hz = page.fundamental * kBin_Hz;
    CaseResultPairs pairs = {
        {"fundamental_bin", IntToText(page.fundamental)},
        {"fundamental_Hz", page.fundamental > 0 ? DoubleToText(fundamental_Hz, 3) : "--"},
        {"heart_rate_bpm", page.fundamental > 0 ? DoubleToText(fundamental_Hz * 60.0, 1) : "--"},
        {"axis_deg", DoubleToText(page.axisAngle_rad * 180.0 / kPi, 1)},
    };
    std::string abnormal;
    bool anyScore = false;
    const int shown = std::min(std::max(leads, 0), kFcgPageLeads);
    for (int l = 0; l < kFcgPageLeads; ++l) {
        const bool scored = l < shown && page.scored[l];
        pairs.emplace_back(std::string("score_") + g_leadNames[l], scored ? IntToText(page.scores[l]) : "--");
        anyScore = anyScore || scored;
        if (scored && page.scores[l] > CCalcFcg::kAbnormalScore)
            abnormal.append(abnormal.empty() ? "" : " ").append(g_leadNames[l]);
    }
    pairs.emplace_back("abnormal_leads", !anyScore ? "--" : abnormal.empty() ? "none" : abnormal);
    pairs.emplace_back("pair", std::string(g_leadNames[page.leadB]) + "/" + g_leadNames[page.leadA]);
    return pairs;
}
