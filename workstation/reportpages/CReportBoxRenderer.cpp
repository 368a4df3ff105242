#include "workstation/reportpages/CReportBoxRenderer.h"

#include "workstation/reportpages/CPrint.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <fstream>
#include <system_error>
#include <filesystem>

PrintContext BoxPrintContext()
{
    return PrintContextFromStore();
}

void CReportBoxRenderer::DrawBoxContent(int kind, CReportDC& dc, const ReportRect& box, CDrawBox& source)
{
    const WavePrintInfo& info = source.m_waveInfo;
    CPrint<CReportDC> renderer(BoxPrintContext());
    bool drawn = false;
    if (kind == 0) {
        ReportRect rects[19];
        const int leads = std::clamp(info.leadCount, 0, 18);
        const bool labels = (CSystemSettingStore::_12LeadsData != 0 && info.layoutFlag == 1) ||
                            (CSystemSettingStore::SingleData != 0 && info.layoutFlag == 0);
        if (labels && leads > 0) {
            renderer.SplitWaveArea(1, &dc, box, rects, leads);
            // Records the view did not hand over print as "--".
            const bool measured = info.amplitudeRecords.size() >= static_cast<size_t>(leads);
            renderer.DrawAmplitudeLabels(&dc, rects, leads, measured ? info.amplitudeRecords.data() : nullptr,
                                         info.amplitudeLabelValue);
        } else {
            renderer.SplitWaveArea(0, &dc, box, rects, 0);
        }
        drawn = renderer.DrawEcgWaves(&dc, rects[0], info.leadCount, info.leadShown, info.start, info.sampleFile,
                                      info.beatFile, info.speedIndex, info.gain, info.leadPositions, info.layout,
                                      info.layoutFlag, info.singleLead);
    } else if (kind == 12) {
        std::vector<int> flags(18, 0);
        flags[1] = 1; // II
        flags[6] = 1; // V1
        drawn = renderer.DrawRhythmStrips(&dc, box.left, box.top, box.right, box.bottom, flags, info.sampleFile, 2,
                                          info.start, info.speedIndex, info.gain, info.leadCount);
    } else if (kind == 13) {
        const int lines[3] = {3, 0, 0};
        drawn = renderer.DrawLongLeadLines(&dc, box, info.leadCount, info.leadShown, info.start, info.sampleFile,
                                           info.beatFile, info.speedIndex, info.gain, lines, info.layout);
    }
    if (!drawn)
        m_emptyKinds.push_back(kind);
}
