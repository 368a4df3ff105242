#include "workstation/reportpages/CReportBoxRenderer.h"

#include "workstation/reportpages/CPrint.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <fstream>
#include <system_error>
#include <filesystem>

bool ReadEcgFrames(const std::string& path, int leads, int64_t start, int frames, EcgPageData& data, std::string& error)
{
    if (leads != 12 && leads != 15 && leads != 18) {
        error = "lead count must be 12, 15 or 18";
        return false;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read " + path;
        return false;
    }
    const int64_t frameBytes = 2 * static_cast<int64_t>(leads);
    if (start < 0 || start > static_cast<int64_t>(size)) {
        error = "start outside " + path;
        return false;
    }
    const int64_t first = start / frameBytes;
    const int64_t available = static_cast<int64_t>(size) / frameBytes - first;
    const int64_t count = std::clamp<int64_t>(available, 0, std::max(0, frames));
    data.channels = leads;
    data.frames = std::max(0, frames);
    data.samples.assign(static_cast<size_t>(data.frames) * static_cast<size_t>(leads), 2048);
    std::ifstream in(path, std::ios::binary);
    in.seekg(first * frameBytes);
    in.read(reinterpret_cast<char*>(data.samples.data()), static_cast<std::streamsize>(count * frameBytes));
    if (in.gcount() != static_cast<std::streamsize>(count * frameBytes)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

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
