/*
 * Gathers what the QT report page needs into one QtPageData. MakeQtPage copies the measured values
 * out of a CQtCaseData and looks up where the signal strip starts. LoadQtPage first builds and
 * opens such data from the case files, for callers that have none.
 */
#include "workstation/modules/repolarisation/QtPage.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/modules/repolarisation/QtCaseData.h"
#include "workstation/modules/repolarisation/QtResultFile.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kPositionLead = 10;
constexpr int64_t kStripLead_ms = 500;

} // namespace

std::array<double, 10> QtResultValues(const QtResult& r, int measuredBeats)
{
    // NaN marks the values as absent, since a zero could be taken for a measurement.
    if (measuredBeats <= 0) {
        std::array<double, 10> none;
        none.fill(std::numeric_limits<double>::quiet_NaN());
        return none;
    }
    // The values are told apart by position alone, so readers of the array depend on this order.
    return {r.m_dMaxQT,  r.m_dMinQT,  r.m_dMeanQT, r.m_dQTd, r.m_dQTcd,
            r.m_dMaxQTc, r.m_dMinQTc, r.m_dQTc,    r.m_dJTd, r.m_dJTcd};
}

QtPageData MakeQtPage(const CQtCaseData& data, const CasePaths& paths)
{
    QtPageData page;
    page.leads = data.GetLeadCount();
    page.ok = true;
    page.firstBeat = data.GetFirstBeat();
    page.result = data.Result();
    page.qt = data.QtTable();
    page.qtm = data.QtmTable();
    page.measuredBeats = data.MeasuredBeats();
    page.sampleFile = paths.filtered[kWilsonLeads];
    page.beatFile = paths.beats[kWilsonLeads];
    std::copy(data.Rows(), data.Rows() + CCalcQT::kBeats, page.marks);
    uint8_t record[BeatRecord::kSize] = {};
    // If the beat record cannot be read, stripStartByte keeps its default and the page is still
    // returned as ok.
    if (ReadBeatRecords(paths.beats[kWilsonLeads], record, static_cast<uint32_t>(page.firstBeat), 1) == 1) {
        const int64_t position = BeatRecord::Decode(record).m_items[kPositionLead].m_nRPos;
        // For a beat at frame 1200 in a 12-lead case, the strip starts at (1200 - 500) x 24 = byte
        // 16800. A beat within the first 500 frames starts it at 0.
        const int64_t start = std::max<int64_t>(position - kStripLead_ms, 0) * 2 * page.leads;
        page.stripStartByte = static_cast<uint32_t>(std::min<int64_t>(start, UINT32_MAX));
    }
    return page;
}

QtPageData MakeQtPage(const CQtCaseData& data, const CCaseReadState& state)
{
    return MakeQtPage(data, CCaseReadStateDoor::Paths(state));
}

QtPageData LoadQtPage(const CasePaths& paths, int leads)
{
    QtResultFile stored;
    LoadQtResultFile(leads, paths, stored);
    CQtCaseData data(leads, paths);
    std::string why;
    // On failure the page carries only the lead count and the reason, and ok is not set.
    if (!data.Open(&why)) {
        QtPageData page;
        page.leads = leads;
        page.why = why;
        return page;
    }
    return MakeQtPage(data, paths);
}
