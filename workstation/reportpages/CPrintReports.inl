// Quick-print entries: one page of a report kind from the current case's
// files alone. Included by CPrint.h only.

#include "workstation/modules/repolarisation/CCalcPMEcg.h"

#include <cstring>
#include <limits>

// The page data of the current case: samples and marks, the diagnosis
// file's measurements and conclusion (or, with adviceFallback, the text of
// Ecg_advice.txt when that file is missing or empty).
template <typename T>
bool CPrint<T>::LoadReportData(int leadCount, EcgPageData& data, bool adviceFallback)
{
    // The data and the fallback text from one state of the folder.
    CCaseFolderRead held;
    if (m_context.caseFolder.empty() || !held.Open(m_context.caseFolder))
        return false;
    std::string error;
    if (!LoadEcgPageData(m_context.caseFolder, leadCount, data, error, false))
        return false;
    data.patient = m_context.currentCase;
    if (GetFileLength(held.Paths().diagnose[0]) == 0 && adviceFallback) {
        std::string advice;
        if (ReadWholeFile(m_context.caseFolder + "/Ecg_advice.txt", advice, nullptr, size_t {1} << 20) ==
            FileReadResult::Ok)
            data.conclusion = advice.substr(0, std::strlen(advice.c_str()));
    }
    return true;
}

namespace cprint_detail {
// The strip's start: ecgpos.kdx holds its byte offset in the sample file.
inline int ReportStartFrame(const std::string& caseFolder, int leadCount)
{
    std::string bytes;
    CCaseFolderRead held;
    if (!held.Open(caseFolder) || ReadWholeFile(held.Paths().ecgPos, bytes, nullptr, 64) != FileReadResult::Ok ||
        bytes.size() < 4)
        return 0;
    int32_t offset = 0;
    std::memcpy(&offset, bytes.data(), 4);
    return offset > 0 ? offset / 2 / leadCount : 0;
}
} // namespace cprint_detail

template <typename T>
void CPrint<T>::PrintEcgReport(T* dc, const ReportRect& page, int leadCount)
{
    EcgPageData data;
    if (!LoadReportData(leadCount, data, true))
        return;
    EcgPageOptions options;
    options.pageMode = 1;
    options.startFrame = cprint_detail::ReportStartFrame(m_context.caseFolder, leadCount);
    options.waveStyle = WaveStyle {};
    options.waveStyle.ROW = leadCount;
    DrawEcgPage(dc, page, data, options);
}

template <typename T>
void CPrint<T>::PrintPmecgReport(T* dc, const ReportRect& page, int leadCount)
{
    EcgPageData data;
    if (!LoadReportData(leadCount, data, false))
        return;
    EcgPageOptions options;
    options.pageMode = 2;
    options.startFrame = cprint_detail::ReportStartFrame(m_context.caseFolder, leadCount);
    options.waveStyle = WaveStyle {};
    options.waveStyle.ROW = leadCount;
    // The ratios of pacepm.kdx as its one reader checks them; a record whose
    // ratios cannot be had shows none ("- --"), never a value it holds.
    CCaseFolderRead held;
    held.Open(m_context.caseFolder);
    const CasePaths& paths = held.Paths();
    PaceMakerParams record;
    if (ReadPaceMakerParams(paths.pacePm, record)) {
        options.hasPaceStats = true;
        if (!ReadPacingRatios(paths, options.paceStats.data()))
            options.paceStats.fill(std::numeric_limits<double>::quiet_NaN());
    }
    DrawEcgPage(dc, page, data, options);
}

template <typename T>
void CPrint<T>::PrintTwaReport(T* dc, const ReportRect& page)
{
    (void)dc;
    (void)page;
}
