#include "workstation/reportpages/CReportBoxRenderer.h"

#include "workstation/reportpages/CPrint.h"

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

void CReportBoxRenderer::DrawBoxContent(int kind, CReportDC& dc, const ReportRect& box, CDrawBox& source)
{
    const WavePrintInfo& info = source.m_waveInfo;
    if (kind != 0 || info.sampleFile.empty()) {
        m_emptyKinds.push_back(kind);
        return;
    }
    EcgPageOptions options;
    options.speedIndex = info.speedIndex;
    options.gain = info.gain == 5 || info.gain == 20 ? info.gain : 10;
    const int leads = info.leadCount == 15 || info.leadCount == 18 ? info.leadCount : 12;
    const EcgPageLayout layout = LayoutEcgBox(box, options, 1.0, leads);
    EcgPageData data;
    std::string error;
    if (!ReadEcgFrames(info.sampleFile, leads, info.start, leads / 3 * layout.framesPerColumn, data, error)) {
        m_emptyKinds.push_back(kind);
        return;
    }
    CPrint<CReportDC> renderer;
    renderer.DrawEcgWaves(&dc, box, data, options);
}
