/*
 * Calculates the signal-averaged ECG page of one case and turns it into printable pairs. The pairs
 * are built from the same page data a print uses, read against the cut-offs, then formatted as
 * text. The selection must be in the analysis before it runs, and the page data is taken last.
 */
#include "workstation/modules/latepotential/SaecgCaseResults.h"

#include "workstation/core/NumberUtils.h"
#include "workstation/modules/latepotential/VlpResultFile.h"

SaecgPageData ComputeSaecgPage(const CasePaths& paths, bool writeDefault)
{
    CVlpAnalysis analysis(3, paths);
    // Without a saved selection, filter, gain and beat flags come from the page's rules instead;
    // marks are not set here.
    if (!analysis.LoadSelection()) {
        const VlpPageSelection selection = LoadVlpPageSelection(paths, writeDefault);
        analysis.m_nFilter = selection.filter;
        analysis.m_nGain = selection.gain;
        analysis.m_beatFlags = selection.flags;
    }
    analysis.LoadDiagnosis();
    analysis.RunAnalysis();
    return analysis.PageData();
}

CaseResultPairs SaecgCaseResults(const CasePaths& paths)
{
    const SaecgPageData page = ComputeSaecgPage(paths, false);
    const SaecgCriteria criteria = EvaluateSaecg(page.measures, page.band);
    // Without averaged beats the measures are zeros, not results: an RMS40 of 0 lies below 20 uV
    // and would count as one criterion met, so "n/a" replaces them.
    const bool measured = page.beatsAveraged > 0;
    const auto measure = [measured](const std::string& value) { return measured ? value : std::string("n/a"); };
    std::string late = "n/a";
    if (measured && page.band.consensus)
        late = criteria.latePotentials ? "yes" : "no";
    return {
        {"beats_total", IntToText(page.beatsTotal)},
        {"beats_selected", IntToText(page.beatsSelected)},
        {"beats_averaged", IntToText(page.beatsAveraged)},
        {"filter_Hz", IntToText(page.band.highPass_Hz)},
        {"band", SaecgBandText(page.band)},
        {"consensus_filter", page.band.consensus ? "yes" : "no"},
        {"noise_uV", measure(DoubleToText(page.measures.noise_uV, 2))},
        {"QRSd_ms", measure(IntToText(page.qrsLimits[1] - page.qrsLimits[0]))},
        {"fQRSd_ms", measure(IntToText(page.measures.fqrsd_ms))},
        {"RMS40_uV", measure(DoubleToText(page.measures.rms40_uV, 1))},
        {"LAS40_ms", measure(IntToText(page.measures.las40_ms))},
        {"criteria_met", measure(IntToText(criteria.met))},
        {"late_potentials", late},
    };
}
