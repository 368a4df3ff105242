#include "workstation/review/ModuleRefresh.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/LittleEndian.h"

#include <bit>
#include <filesystem>

namespace {

class ByteWriter {
public:
    void I32(int32_t v)
    {
        uint8_t b[4];
        le::PutI32(b, 0, v);
        m_bytes.append(reinterpret_cast<const char*>(b), 4);
    }
    void U32(uint32_t v)
    {
        uint8_t b[4];
        le::PutU32(b, 0, v);
        m_bytes.append(reinterpret_cast<const char*>(b), 4);
    }
    void I16(int16_t v)
    {
        uint8_t b[2];
        le::PutI16(b, 0, v);
        m_bytes.append(reinterpret_cast<const char*>(b), 2);
    }
    void F64(double v)
    {
        uint8_t b[8];
        le::PutF64(b, 0, v);
        m_bytes.append(reinterpret_cast<const char*>(b), 8);
    }
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    template <size_t N>
    void Bytes(const std::array<uint8_t, N>& block)
    {
        m_bytes.append(reinterpret_cast<const char*>(block.data()), N);
    }
    void PatchI32(size_t offset, int32_t v) { le::PutI32(reinterpret_cast<uint8_t*>(m_bytes.data()), offset, v); }
    size_t Size() const { return m_bytes.size(); }
    std::string Take() { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

// Long enough to hold one beat record.
bool HoldsABeat(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size >= BeatRecord::kSize;
}

} // namespace

std::string QtResultBytes(int leadCount, const std::array<uint8_t, 80>& record, const std::vector<int16_t>& first,
                          const std::vector<int16_t>& second)
{
    const int table = leadCount * 10; // 5 beats x leads x 2 bytes
    ByteWriter out;
    out.I32(0);
    out.I32(32);
    out.I32(80);
    out.I32(112);
    out.I32(table);
    out.I32(table + 112);
    out.I32(table);
    out.I32(2 * table + 112);
    out.Bytes(record);
    const size_t values = static_cast<size_t>(leadCount) * 5;
    for (const std::vector<int16_t>* marks : {&first, &second})
        for (size_t i = 0; i < values; ++i)
            out.I16(i < marks->size() ? (*marks)[i] : 0);
    out.I32(0);
    out.PatchI32(0, static_cast<int32_t>(out.Size()));
    return out.Take();
}

std::string HrvResultBytes(const HrvResultParts& parts)
{
    ByteWriter out;
    for (int32_t v : parts.header)
        out.I32(v);
    for (double v : parts.params)
        out.F64(v);
    for (float v : parts.spectrum)
        out.F32(v);
    for (int16_t v : parts.rr)
        out.I16(v);
    for (int16_t v : parts.rrDifferences)
        out.I16(v);
    for (int32_t v : parts.rrHistogram)
        out.I32(v);
    for (int32_t v : parts.diffHistogram)
        out.I32(v);
    out.PatchI32(0, static_cast<int32_t>(out.Size()));
    return out.Take();
}

std::string HrtResultBytes(const HrtResultParts& parts)
{
    ByteWriter out;
    out.I32(parts.currentEvent);
    out.I32(parts.eventCount);
    out.Bytes(parts.current);
    out.Bytes(parts.all);
    for (const auto* intervals :
         {&parts.currentIntervals, &parts.maxIntervals, &parts.meanIntervals, &parts.minIntervals})
        for (uint32_t v : *intervals)
            out.U32(v);
    return out.Take();
}

std::string VlpResultBytes(const std::vector<int32_t>& flags)
{
    ByteWriter out;
    out.I32(0);
    out.I32(100);
    for (int32_t v : flags)
        out.I32(v);
    return out.Take();
}

std::string FcgDefaultParamBytes()
{
    ByteWriter out;
    out.I32(-1);
    out.I32(0); // reserved: written as 0, never left to chance
    out.F64(10.0);
    out.I32(10);
    out.I32(1);
    return out.Take();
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

bool CModuleRefresh::WriteHrvResult(const std::string& /*path*/)
{
    return true;
}

bool CModuleRefresh::WriteHfeResult(int /*beats*/, const std::string& /*path*/)
{
    return true;
}

bool CModuleRefresh::WriteVcgResult(const std::string& /*path*/)
{
    return true;
}

bool CModuleRefresh::WriteQtResult(int beats, const std::string& /*path*/)
{
    if (beats < kQtMinBeats)
        return true;
    return true;
}

bool CModuleRefresh::WriteVlpResult(int /*beats*/, const std::string& /*path*/)
{
    return true;
}

bool CModuleRefresh::WriteHrtResult(const std::string& /*path*/)
{
    return true;
}

bool CModuleRefresh::ResetStleResult(const std::string& path)
{
    return Write(path, std::string(4, '\0'));
}

bool CModuleRefresh::ResetTvcgResult(int beats, const std::string& path)
{
    return Write(path, std::string(static_cast<size_t>(std::max(beats, 0)) * 4, '\0'));
}

bool CModuleRefresh::WriteFcgResult(int /*leadCount*/)
{
    return true;
}
