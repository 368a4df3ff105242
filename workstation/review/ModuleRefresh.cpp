#include "workstation/review/ModuleRefresh.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/modules/latepotential/VlpResultFile.h"
#include "workstation/modules/repolarisation/CCalcPMEcg.h"
#include "workstation/modules/repolarisation/QtResultFile.h"
#include "workstation/modules/repolarisation/StLevels.h"
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/modules/spectral/CCalcHFE.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/vector/CCalcVcgPara.h"
#include "workstation/modules/vector/VcgParam.h"

#include <algorithm>
#include <filesystem>

namespace {

// Long enough to hold one beat record.
bool HoldsABeat(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size >= BeatRecord::kSize;
}

} // namespace

std::string VlpResultBytes(const std::vector<int32_t>& flags)
{
    return VlpShortLayoutBytes(0, 100, flags);
}

CModuleRefresh::CModuleRefresh(int leadCount, bool paced, const CasePaths& paths)
    : m_nLeadCount(leadCount), m_paced(paced), m_paths(paths)
{}

bool CModuleRefresh::Write(const std::string& path, const std::string& bytes)
{
    if (!path.empty() && WriteFileAtomically(path, bytes))
        return true;
    m_report.failures.push_back(path);
    return false;
}

bool CModuleRefresh::Remove(const std::string& path)
{
    std::error_code error;
    if (path.empty() || std::filesystem::remove(path, error) || !error)
        return true;
    m_report.failures.push_back(path);
    return false;
}

void CModuleRefresh::RemoveAll(std::initializer_list<const std::string*> paths)
{
    for (const std::string* path : paths)
        Remove(*path);
}

int CModuleRefresh::WriteSummary(int system)
{
    const int channels = system == kFrankLeads ? 3 : m_nLeadCount;
    CCalcCom calc(channels, m_paths);
    calc.Calc(m_paths.beats[system], m_paths.filtered[system], system == kFrankLeads ? "Frank" : "Wilson");
    CaseSummary summary;
    if (!calc.SaveSummary(m_paths.summary[system]) || !ReadCaseSummary(m_paths.summary[system], summary)) {
        m_report.failures.push_back(m_paths.summary[system]);
        return -1;
    }
    return summary.m_nBeats;
}

bool CModuleRefresh::RefreshModuleResults(int leadCount)
{
    m_report = ModuleRefreshReport {};
    m_nLeadCount = leadCount;
    const CasePaths& p = m_paths;
    if (leadCount == 3) {
        if (!HoldsABeat(p.beats[kFrankLeads])) {
            RemoveAll({&p.vcgReport, &p.vlp, &p.tvcg});
            return m_report.Ok();
        }
        const int beats = m_report.beats = WriteSummary(kFrankLeads);
        if (beats > 0) {
            WriteVcgResult(p.vcgReport);
            WriteVlpResult(beats, p.vlp);
            ResetTvcgResult(beats, p.tvcg);
        }
        return m_report.Ok();
    }
    if (!HoldsABeat(p.beats[kWilsonLeads])) {
        RemoveAll({&p.hrv, &p.hfe, &p.qt, &p.hrt, &p.stle});
        return m_report.Ok();
    }
    const int beats = m_report.beats = WriteSummary(kWilsonLeads);
    if (beats > 0) {
        WriteHrvResult(p.hrv);
        WriteHfeResult(beats, p.hfe);
        if (beats >= kQtMinBeats)
            WriteQtResult(beats, p.qt);
        WriteHrtResult(p.hrt);
        ResetStleResult(p.stle);
        WriteFcgResult(leadCount);
        if (m_paced)
            RunPacemakerAnalysis();
    }
    return m_report.Ok();
}

bool CModuleRefresh::RefreshAfterBeatEdit()
{
    m_report = ModuleRefreshReport {};
    const CasePaths& p = m_paths;
    if (m_nLeadCount <= 3) {
        const int beats = m_report.beats = WriteSummary(kFrankLeads);
        // The TVCG table holds one entry a beat; it starts again from nothing.
        if (beats > 0)
            ResetTvcgResult(beats, p.tvcg);
        return m_report.Ok();
    }
    const int beats = m_report.beats = WriteSummary(kWilsonLeads);
    if (beats > 0) {
        WriteHrvResult(p.hrv);
        if (beats >= kQtMinBeats)
            WriteQtResult(beats, p.qt);
        WriteHrtResult(p.hrt);
        ResetStleResult(p.stle);
        WriteHfeResult(beats, p.hfe);
        WriteFcgResult(m_nLeadCount);
    }
    return m_report.Ok();
}

bool CModuleRefresh::WriteHrvResult(const std::string& path)
{
    if (MakeHrvFile(m_nLeadCount, path, m_paths))
        return true;
    m_report.failures.push_back(path);
    return false;
}

bool CModuleRefresh::WriteHfeResult(int /*beats*/, const std::string& path)
{
    // The physician's marks and conclusion stay when the beats still match.
    CCalcHFE calc(m_nLeadCount, path, m_paths);
    if (calc.RefreshForBeats() == 1)
        return true;
    m_report.failures.push_back(path);
    return false;
}

bool CModuleRefresh::WriteVcgResult(const std::string& path)
{
    CCalcVcgPara calc(3, m_paths);
    calc.Calculate();
    VCG_PARAM record;
    calc.GetParams(&record);
    if (SaveVcgReportFile(path, record))
        return true;
    m_report.failures.push_back(path);
    return false;
}

bool CModuleRefresh::WriteQtResult(int beats, const std::string& path)
{
    // Five beats are measured; a case with fewer keeps no QT result.
    if (beats < kQtMinBeats)
        return true;
    if (MeasureAndWriteQtResult(m_nLeadCount, m_paths, path))
        return true;
    m_report.failures.push_back(path);
    return false;
}

bool CModuleRefresh::WriteVlpResult(int beats, const std::string& path)
{
    // The SAECG module's writer keeps the band, the scale and the marks the
    // user set; the conclusion (vlp.diag) is not touched.
    if (!path.empty() && WriteVlpAfterReanalysis(m_paths, beats, path))
        return true;
    m_report.failures.push_back(path);
    return false;
}

bool CModuleRefresh::WriteHrtResult(const std::string& path)
{
    if (MakeHrtFile(m_nLeadCount, path, m_paths) != HrtFileOutcome::Failed)
        return true;
    m_report.failures.push_back(path);
    return false;
}

bool CModuleRefresh::ResetStleResult(const std::string& path)
{
    // The selected beat belonged to the old beats; the conclusion stays.
    if (!path.empty() && ResetStleSelection(path))
        return true;
    m_report.failures.push_back(path);
    return false;
}

bool CModuleRefresh::ResetTvcgResult(int beats, const std::string& path)
{
    return Write(path, std::string(static_cast<size_t>(std::max(beats, 0)) * 4, '\0'));
}

bool CModuleRefresh::WriteFcgResult(int leadCount)
{
    CCalcFcg calc(leadCount, m_paths);
    if (!calc.HasEnoughData())
        return true;
    // The scores are computed only while the parameter file exists.
    if (!calc.WriteParamHeader(FcgParamHeader::Defaults())) {
        m_report.failures.push_back(m_paths.fcgParam);
        return false;
    }
    calc.Analyse();
    // False also when the findings are switched off: nothing to report.
    calc.WriteFindings();
    return true;
}

bool CModuleRefresh::RunPacemakerAnalysis()
{
    CCalcPMEcg calc(m_nLeadCount, m_paths);
    if (calc.AnalyseAndSave())
        return true;
    m_report.failures.push_back(m_paths.pacePm);
    return false;
}
