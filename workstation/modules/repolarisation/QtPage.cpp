#include "workstation/modules/repolarisation/QtPage.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/modules/repolarisation/QtCaseData.h"
#include "workstation/modules/repolarisation/QtResultFile.h"

#include <algorithm>

namespace {

constexpr int kPositionLead = 10;
constexpr int64_t kStripLead_ms = 500;

} // namespace

QtPageData LoadQtPage(const CasePaths& paths, int leads)
{
    QtPageData page;
    page.leads = leads;
    QtResultFile stored;
    LoadQtResultFile(leads, paths, stored);
    CQtCaseData data(leads, paths);
    if (!data.Open())
        return page;
    page.ok = true;
    page.firstBeat = data.GetFirstBeat();
    page.result = data.Result();
    page.qt = data.QtTable();
    page.qtm = data.QtmTable();
    page.measuredBeats = data.MeasuredBeats();
    std::copy(data.Rows(), data.Rows() + CCalcQT::kBeats, page.marks);
    uint8_t record[BeatRecord::kSize] = {};
    if (ReadBeatRecords(paths.beats[kWilsonLeads], record, static_cast<uint32_t>(page.firstBeat), 1) == 1) {
        const int64_t position = BeatRecord::Decode(record).m_items[kPositionLead].m_nRPos;
        const int64_t start = std::max<int64_t>(position - kStripLead_ms, 0) * 2 * leads;
        page.stripStartByte = static_cast<uint32_t>(std::min<int64_t>(start, UINT32_MAX));
    }
    return page;
}
