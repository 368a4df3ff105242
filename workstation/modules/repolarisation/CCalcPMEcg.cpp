#include "workstation/modules/repolarisation/CCalcPMEcg.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/settings/CSystemSettingStore.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr int64_t kRecordSize = 504;
constexpr uint32_t kBlockRecords = 512;

// Byte offsets inside a beat record and its lead items.
constexpr size_t kKindOffset = 0;
constexpr size_t kItemsOffset = 8;
constexpr size_t kItemSize = 24;
constexpr size_t kItemPOn = 0;
constexpr size_t kItemRPos = 8;
constexpr size_t kItemQrsOn = 14;
constexpr size_t kItemQrsOff = 16;
constexpr size_t kWidthOffset = 440;
constexpr size_t kRROffset = 448;

// The analysis copy lags the raw recording by this many samples when it was
// filtered, which the two files' lengths reveal.
constexpr int64_t kFilterDelay_samples = 1109;
// Flagged samples closer than this belong to one pulse.
constexpr int64_t kPulseMerge_samples = 10;

struct BeatView {
    const uint8_t* record;
    size_t item;

    int32_t Kind() const { return le::GetI32(record, kKindOffset); }
    int64_t Ref() const { return le::GetI32(record, item + kItemRPos); }
    int64_t POn() const { return Ref() + le::GetI16(record, item + kItemPOn); }
    int64_t QrsOn() const { return Ref() + le::GetI16(record, item + kItemQrsOn); }
    int64_t QrsEnd() const { return Ref() + le::GetI16(record, item + kItemQrsOff); }
    int64_t Width() const { return le::GetI32(record, kWidthOffset); }
    int64_t RR() const { return le::GetI32(record, kRROffset); }
};

void CopyText(char* out, size_t size, const char* text)
{
    std::memset(out, 0, size);
    std::strncpy(out, text, size - 1);
}

} // namespace

PaceMakerParams PaceMakerParams::Defaults()
{
    PaceMakerParams p;
    p.m_nAVDelay_ms = 200;
    p.m_nAtrialUpper_ms = 500;
    p.m_nAtrialLower_ms = 1000;
    p.m_nVentricularUpper_ms = 500;
    p.m_nVentricularLower_ms = 1000;
    p.m_nPulseWidth_ms = 2;
    p.m_nPulseHeight = 1;
    CopyText(p.m_szType, kTypeSize, "DDD");
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    p.m_nImplantDay = local.tm_mday;
    p.m_nImplantMonth = local.tm_mon + 1;
    p.m_nImplantYear = local.tm_year + 1900;
    return p;
}

void PaceMakerParams::Encode(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    const int32_t words[10] = {m_nAVDelay_ms,     m_nImplantDay,     m_nImplantMonth,        m_nImplantYear,
                               m_nAtrialUpper_ms, m_nAtrialLower_ms, m_nVentricularUpper_ms, m_nVentricularLower_ms,
                               m_nPulseWidth_ms,  m_nPulseHeight};
    for (int i = 0; i < 10; ++i)
        le::PutI32(out, 4 * i, words[i]);
    std::memcpy(out + 40, m_szType, kTypeSize);
    std::memcpy(out + 51, m_szMode, kModeSize);
    std::memcpy(out + 57, m_reserved, sizeof m_reserved);
    for (int i = 0; i < 8; ++i)
        le::PutF64(out, 64 + 8 * i, m_dRatios[i]);
}

PaceMakerParams PaceMakerParams::Decode(const uint8_t* in)
{
    PaceMakerParams p;
    int32_t* words[10] = {&p.m_nAVDelay_ms,          &p.m_nImplantDay,          &p.m_nImplantMonth,
                          &p.m_nImplantYear,         &p.m_nAtrialUpper_ms,      &p.m_nAtrialLower_ms,
                          &p.m_nVentricularUpper_ms, &p.m_nVentricularLower_ms, &p.m_nPulseWidth_ms,
                          &p.m_nPulseHeight};
    for (int i = 0; i < 10; ++i)
        *words[i] = le::GetI32(in, 4 * i);
    std::memcpy(p.m_szType, in + 40, kTypeSize);
    std::memcpy(p.m_szMode, in + 51, kModeSize);
    // A damaged file may lack the terminators; the texts stay C strings.
    p.m_szType[kTypeSize - 1] = '\0';
    p.m_szMode[kModeSize - 1] = '\0';
    std::memcpy(p.m_reserved, in + 57, sizeof p.m_reserved);
    for (int i = 0; i < 8; ++i)
        p.m_dRatios[i] = le::GetF64(in, 64 + 8 * i);
    return p;
}

PacingSettings PacingSettings::FromStore()
{
    PacingSettings s;
    s.FilterWilsonChan12 = CSystemSettingStore::FilterWilsonChan12.load();
    s.FilterWilsonChan15 = CSystemSettingStore::FilterWilsonChan15.load();
    s.FilterWilsonChan18 = CSystemSettingStore::FilterWilsonChan18.load();
    s.FilterVEWidth = CSystemSettingStore::FilterVEWidth.load();
    return s;
}

int PacingSettings::AnalysisLead(int leadCount) const
{
    if (leadCount == 15)
        return FilterWilsonChan15;
    if (leadCount == 18)
        return FilterWilsonChan18;
    return FilterWilsonChan12;
}

bool ReadPaceMakerParams(const std::string& path, PaceMakerParams& params)
{
    analysis::CReadOnlyFile file;
    uint8_t bytes[PaceMakerParams::kSize];
    if (!file.Open(path) || file.Length() != static_cast<int64_t>(sizeof bytes))
        return false;
    if (file.ReadAt(0, bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes))
        return false;
    params = PaceMakerParams::Decode(bytes);
    return true;
}

bool WritePaceMakerParams(const std::string& path, const PaceMakerParams& params)
{
    uint8_t bytes[PaceMakerParams::kSize];
    params.Encode(bytes);
    return WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

CCalcPMEcg::CCalcPMEcg(int leadCount, const CasePaths& paths)
    : CCalcPMEcg(leadCount, PacingSettings::FromStore(), paths)
{}

CCalcPMEcg::CCalcPMEcg(int leadCount, const PacingSettings& settings, const CasePaths& paths)
    : m_nLeads(leadCount), m_settings(settings), m_paths(paths)
{}

CCalcPMEcg::CCalcPMEcg() = default;

CCalcPMEcg::~CCalcPMEcg() = default;

bool CCalcPMEcg::AnalyseAndSave()
{
    PaceMakerParams record;
    if (!ReadPaceMakerParams(m_paths.pacePm, record))
        record = PaceMakerParams::Defaults();
    m_params = record;
    std::fill(m_dRatios, m_dRatios + PacingClass::kCount, 0.0);
    if (!ClassifyPacedBeats(record))
        return false;
    std::copy(m_dRatios, m_dRatios + PacingClass::kCount, m_params.m_dRatios);
    return !m_paths.pacePm.empty() && WritePaceMakerParams(m_paths.pacePm, m_params);
}

void CCalcPMEcg::ComputePacingStatistics(int beatCount, int markCount, const int* labels, double ratios[8])
{
    for (int c = 0; c < PacingClass::kCount; ++c)
        ratios[c] = 0.0;
    if (markCount <= 0 || labels == nullptr)
        return;
    for (int c = 0; c < PacingClass::kCount; ++c) {
        int count = 0;
        for (int i = 0; i < beatCount; ++i)
            count += labels[i] == PacingClass::kFirst + c ? 1 : 0;
        ratios[c] = static_cast<double>(count) / static_cast<double>(markCount);
    }
}

bool CCalcPMEcg::ClassifyPacedBeats(PaceMakerParams params)
{
    const std::string& beatPath = m_paths.beats[kWilsonLeads];
    analysis::CReadOnlyFile beats;
    if (!beats.Open(beatPath))
        return true;
    const int64_t fileLength = beats.Length();
    const int64_t recordCount = fileLength / kRecordSize;
    if (recordCount <= 0 || recordCount > INT32_MAX)
        return true;
    const auto N = static_cast<uint32_t>(recordCount);
    const size_t item =
        kItemsOffset + kItemSize * static_cast<size_t>(std::clamp(m_settings.AnalysisLead(m_nLeads), 0, 17));

    uint8_t first[kRecordSize];
    uint8_t last[kRecordSize];
    if (beats.ReadAt(0, first, kRecordSize) != kRecordSize ||
        beats.ReadAt((recordCount - 1) * kRecordSize, last, kRecordSize) != kRecordSize)
        return true;

    const int64_t o =
        analysis::FileLength(m_paths.filtered[kWilsonLeads]) == analysis::FileLength(m_paths.raw[kWilsonLeads])
            ? 0
            : kFilterDelay_samples;

    // The pulses between the first and the last beat's P onset.
    std::vector<int64_t> marks;
    {
        const int64_t scanBegin = BeatView {first, item}.POn() + o;
        const int64_t scanEnd = BeatView {last, item}.POn() + o;
        analysis::CReadOnlyFile pace;
        if (scanEnd > scanBegin && pace.Open(m_paths.pace[kWilsonLeads])) {
            const int64_t from = std::max<int64_t>(scanBegin, 0);
            const int64_t to = std::min(scanEnd, pace.Length());
            std::vector<uint8_t> flags(static_cast<size_t>(std::max<int64_t>(to - from, 0)), 0);
            if (!flags.empty() && pace.ReadAt(from, flags.data(), flags.size()) < 0)
                flags.assign(flags.size(), 0);
            for (size_t i = 0; i < flags.size(); ++i) {
                if (flags[i] != 1)
                    continue;
                const int64_t s = from + static_cast<int64_t>(i) - o;
                if (marks.empty() || s - marks.back() > kPulseMerge_samples)
                    marks.push_back(s);
            }
        }
    }
    if (marks.empty())
        return true;

    const int M = static_cast<int>(std::min<size_t>(marks.size(), INT32_MAX));
    std::vector<int> labels(N, 0);
    const char type = params.m_szType[0];
    const double AV = params.m_nAVDelay_ms;
    const double Vu = params.m_nVentricularUpper_ms;
    const double Vl = params.m_nVentricularLower_ms;
    const double VE = m_settings.FilterVEWidth;
    const bool knownType = type == 'D' || type == 'V' || type == 'A';

    std::vector<uint8_t> block(static_cast<size_t>(kBlockRecords) * kRecordSize);
    int j = 0;
    bool ended = !knownType;
    for (uint32_t blockStart = 0; !ended;) {
        uint32_t n = std::min(kBlockRecords, N - blockStart);
        if (n < 2)
            break;
        const int64_t got = beats.ReadAt(static_cast<int64_t>(blockStart) * kRecordSize, block.data(), n * kRecordSize);
        n = got > 0 ? static_cast<uint32_t>(std::min<int64_t>(got / kRecordSize, n)) : 0;
        if (n < 2)
            break;
        auto beat = [&](int k) { return BeatView {block.data() + static_cast<size_t>(k) * kRecordSize, item}; };
        auto classify = [&](int k, int cls) {
            labels[blockStart + k] = cls;
            le::PutI32(block.data() + static_cast<size_t>(k) * kRecordSize, kKindOffset, cls);
        };
        auto markAt = [&](int index) { return marks[static_cast<size_t>(std::max(index, 0))]; };

        for (int k = 0; k <= static_cast<int>(n) - 2;) {
            const BeatView b = beat(k);
            if (b.Kind() == 7 || (k > 0 && beat(k - 1).Kind() == 7)) {
                ++k;
                continue;
            }
            const int64_t m = marks[static_cast<size_t>(j)];
            const int64_t ref = b.Ref();
            if (m >= ref + 160) {
                ++k;
                continue;
            }
            bool consume = false;
            bool keep = false;
            if (type == 'D') {
                if (m > b.QrsEnd() + 30) {
                    const double I = k > 0 ? static_cast<double>(beat(k + 1).Ref() - beat(k - 1).Ref()) : 600.0;
                    if (Vu * 1.1 < I && I < Vl * 0.9)
                        classify(k, PacingClass::kVUS);
                } else if (m + AV + 200 <= ref) {
                    consume = keep = true;
                } else if (m + 150 <= ref) {
                    classify(k, PacingClass::kAP);
                    consume = keep = true;
                } else {
                    const int64_t p = markAt(j - 1);
                    if (m - p <= AV + 50)
                        classify(k, PacingClass::kDD);
                    else if (b.Width() > VE && ref >= m + 40)
                        classify(k, b.RR() > Vu * 1.4 ? PacingClass::kVP : PacingClass::kAOS);
                    else
                        classify(k, ref <= m + 20 ? PacingClass::kVO : PacingClass::kVFB);
                    consume = true;
                }
            } else if (type == 'V') {
                if (m > b.QrsEnd() + 30) {
                    const int64_t s1 = j > 0 ? m - marks[static_cast<size_t>(j - 1)] : 0;
                    const int64_t s2 = k > 0 ? m - beat(k - 1).QrsOn() : 0;
                    const double x = static_cast<double>(std::min(s1, s2));
                    if (Vu * 1.2 < x && x <= Vl * 0.8)
                        classify(k, PacingClass::kVUS);
                } else if (m + 150 > ref) {
                    int cls = 0;
                    if (b.Width() >= VE && ref >= m + 40)
                        cls = PacingClass::kVP;
                    else
                        cls = ref <= m + 20 ? PacingClass::kVO : PacingClass::kVFB;
                    if (b.RR() >= Vl * 1.3)
                        cls = PacingClass::kVOS;
                    classify(k, cls);
                    consume = true;
                } else {
                    consume = keep = true;
                }
            } else { // 'A'
                if (m + AV + 200 > ref && m < ref)
                    classify(k, PacingClass::kAP);
                consume = keep = true;
            }

            if (consume && ++j >= M) {
                ended = true;
                break;
            }
            if (type == 'D') {
                // A ventricular beat after a long pause while pulses kept
                // coming was over-sensed.
                const int at = keep ? k - 1 : k;
                if (at >= 0) {
                    int& label = labels[blockStart + at];
                    if ((label == PacingClass::kVP || label == PacingClass::kDD) && beat(at).RR() >= Vl * 1.4) {
                        const int64_t now = marks[static_cast<size_t>(j)];
                        const int64_t before = markAt(label == PacingClass::kVP ? j - 1 : j - 2);
                        if (now - before >= Vl * 1.2)
                            classify(at, PacingClass::kVOS);
                    }
                }
            }
            if (!keep)
                ++k;
        }
        blockStart += n - 1;
    }

    ComputePacingStatistics(static_cast<int>(N), M, labels.data(), m_dRatios);

    // Copy qrs.kdx into its replacement with the new kinds.
    bool changed = false;
    CAtomicFileWriter writer(beatPath);
    if (!writer.Open(0644))
        return false;
    for (int64_t offset = 0; offset < fileLength;) {
        const int64_t want = std::min<int64_t>(static_cast<int64_t>(block.size()), fileLength - offset);
        const int64_t got = beats.ReadAt(offset, block.data(), static_cast<size_t>(want));
        if (got != want)
            return false;
        for (int64_t r = offset / kRecordSize; (r + 1) * kRecordSize <= offset + got; ++r) {
            const int label = labels[static_cast<size_t>(r)];
            uint8_t* record = block.data() + (r * kRecordSize - offset);
            if (label != 0 && le::GetI32(record, kKindOffset) != label) {
                le::PutI32(record, kKindOffset, label);
                changed = true;
            }
        }
        if (!writer.Write(std::string_view(reinterpret_cast<const char*>(block.data()), static_cast<size_t>(got))))
            return false;
        offset += got;
    }
    return !changed || writer.Commit(true);
}
