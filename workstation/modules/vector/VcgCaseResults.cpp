/*
 * Gathers the VCG values of a case's averaged Frank beat, either for the printed page or as name
 * and value text. Both roads go through ComputeBeat, which runs CCalcVcgPara and collects its
 * loops, boundaries, shares and parameters. ComputeVcgPage then lets a stored report record
 * replace the parameters. VcgCaseResults ignores such a record and, when the beat file did not
 * load, repeats the computation on an analysis made in a scratch folder.
 */
#include "workstation/modules/vector/VcgCaseResults.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/FrankDerivation.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/modules/vector/CCalcVcgPara.h"
#include "platform/AtomicFile.h"
#include "platform/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// The Frank leads of a case that was never analysed for them, analysed
// in `scratch` as the Reanalyse command would. Results: true when the
// scratch folder holds a Frank diagnosis file.
bool AnalyseFrankLeads(const CasePaths& paths, int wilsonLeads, const std::string& scratch)
{
    const CasePaths work = MakeCasePaths(scratch);
    // A Frank file with any content wins over derivation from the Wilson leads. Either way the
    // samples land in the scratch paths, and the analysis below works on those alone.
    if (analysis::FileLength(paths.raw[kFrankLeads]) > 0) {
        if (!CopyFileAtomically(paths.raw[kFrankLeads], work.raw[kFrankLeads], false))
            return false;
    } else if (DeriveVcgFromEcg(wilsonLeads, paths.raw[kWilsonLeads], work.raw[kFrankLeads]) != 1) {
        return false;
    }
    LeadSystemAnalysis r;
    if (!ReanalyseLeadSystem(work, kFrankLeads, 3, AnalysisSettings {}, nullptr, r))
        return false;
    QrsShapes shapes;
    std::string conclusion;
    return SaveDiagnosisFile(work.diagnose[kFrankLeads], r.averageBeat.data(), CWaveDiagnose::kBeatSamples, 3,
                             r.meanRR_ms, r.leadMeasures.data(), r.global, r.leadPoints.data(), shapes, conclusion,
                             InterpretationSettings {}) == 1;
}

// code and plane must mean the same plane: code picks the values, plane only builds the names. The
// frontal plane has an empty suffix, giving QRS_max_uV where the horizontal one gives
// QRS_max_horizontal_uV.
void AddPlane(CaseResultPairs& out, const VcgPageData& page, int code, const std::string& plane)
{
    const VCG_PARAM& p = page.params;
    const std::string suffix = plane == "frontal" ? "" : "_" + plane;
    const auto uV = [](float mV) { return DoubleToText(1000.0 * mV, 0); };
    const auto deg = [](float angle) { return DoubleToText(angle, 1); };
    out.push_back({"QRS_max" + suffix + "_uV", uV(p.fQrsMax[code])});
    out.push_back({"P_max" + suffix + "_uV", uV(p.fPMax[code])});
    out.push_back({"T_max" + suffix + "_uV", uV(p.fTMax[code])});
    out.push_back({"QRS_" + plane + "_deg", deg(p.fQrsMaxAngle[code])});
    out.push_back({"P_" + plane + "_deg", deg(p.fPMaxAngle[code])});
    out.push_back({"T_" + plane + "_deg", deg(p.fTMaxAngle[code])});
    out.push_back({"QRS_T_angle" + suffix + "_deg", deg(p.fQrsTAngle[code])});
    out.push_back({"QRS_T_ratio" + suffix, DoubleToText(p.fQrsTRatio[code], 2)});
    out.push_back({"QRS_rotation" + suffix, p.szQrsRotation[code]});
    out.push_back({"P_rotation" + suffix, p.szPRotation[code]});
    out.push_back({"T_rotation" + suffix, p.szTRotation[code]});
    static const char* const kQuadrants[4] = {"I", "II", "III", "IV"};
    // Each plane owns four consecutive shares, so the horizontal plane (code 2) and quadrant III
    // (k = 2) read index 4 * 2 + 2 = 10.
    for (int k = 0; k < 4; ++k)
        out.push_back({"QRS_area_" + plane + "_" + kQuadrants[k] + "_pct", DoubleToText(page.shares[4 * code + k], 1)});
}

} // namespace

namespace {

// The averaged beat's loops and results, nothing read from vcgrpt.kdx;
// beatFile, when given, says what DiagnoseF.kdx held.
VcgPageData ComputeBeat(const CasePaths& paths, CCalcVcgPara::BeatFile* beatFile = nullptr)
{
    VcgPageData page;
    CCalcVcgPara calc(3, paths);
    // Calculate has to come first, because the getters below report what it produced.
    calc.Calculate(false);
    if (beatFile != nullptr)
        *beatFile = calc.GetBeatFile();
    page.sampleCount = calc.GetSampleCount();
    // GetLoops gets bare pointers without a length, so the three vectors must already have the
    // sample count reported by the same object.
    page.x.assign(static_cast<size_t>(page.sampleCount), 0.0f);
    page.y.assign(static_cast<size_t>(page.sampleCount), 0.0f);
    page.z.assign(static_cast<size_t>(page.sampleCount), 0.0f);
    calc.GetLoops(page.x.data(), page.y.data(), page.z.data(), page.boundaries, page.shares);
    calc.GetParams(&page.params);
    return page;
}

} // namespace

VcgPageData ComputeVcgPage(const CasePaths& paths)
{
    VcgPageData page = ComputeBeat(paths);
    VCG_PARAM stored;
    std::string prompt;
    // Only the parameters and the prompt are replaced; loops, boundaries and shares remain those
    // just computed. Loading into locals keeps a failed read from touching the page.
    if (LoadVcgReportFile(paths.vcgReport, stored, prompt)) {
        page.params = stored;
        page.prompt = prompt;
        page.storedRecord = true;
    }
    return page;
}

CaseResultPairs VcgCaseResults(const CasePaths& paths, int wilsonLeads)
{
    // The values of the beat itself, never a record a window saved. A
    // damaged DiagnoseF.kdx counts as none: the Frank leads are analysed
    // again, as for a case never analysed for them.
    CCalcVcgPara::BeatFile beatFile = CCalcVcgPara::BeatFile::Missing;
    VcgPageData page = ComputeBeat(paths, &beatFile);
    std::optional<ScratchFolder> scratch;
    if (beatFile != CCalcVcgPara::BeatFile::Loaded) {
        scratch.emplace("corvella-vcg-");
        // If no folder could be made or the analysis fails, the page computed from the case's own
        // files stays in use.
        if (!scratch->Path().empty() && AnalyseFrankLeads(paths, wilsonLeads, scratch->Path()))
            page = ComputeBeat(MakeCasePaths(scratch->Path()));
    }

    static const char* const kBoundaryNames[6] = {"P_onset_ms",    "P_offset_ms", "QRS_onset_ms",
                                                  "QRS_offset_ms", "T_onset_ms",  "T_offset_ms"};
    CaseResultPairs out;
    out.push_back({"beat_samples", IntToText(page.sampleCount)});
    for (int i = 0; i < 6; ++i)
        out.push_back({kBoundaryNames[i], IntToText(page.boundaries[i])});
    // The output order is not the code order: horizontal is code 2 and sagittal code 1.
    AddPlane(out, page, 0, "frontal");
    AddPlane(out, page, 2, "horizontal");
    AddPlane(out, page, 1, "sagittal");
    // Starting at 1 keeps beat_samples as 0; every later entry becomes n/a, so the zeros of an
    // absent beat are not taken for measurements.
    if (page.sampleCount == 0)
        for (size_t i = 1; i < out.size(); ++i)
            out[i].second = "n/a";
    return out;
}
