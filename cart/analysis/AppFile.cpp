#include "cart/analysis/AppFile.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstring>

namespace {

void PutInt32s(std::string& out, const int32_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const auto v = static_cast<uint32_t>(values[i]);
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<char>(v >> (8 * b)));
    }
}

void PutInt16s(std::string& out, const int16_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const auto v = static_cast<uint16_t>(values[i]);
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>(v >> 8));
    }
}

void GetInt32s(const std::string& in, size_t& pos, int32_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i, pos += 4) {
        const auto* b = reinterpret_cast<const uint8_t*>(in.data() + pos);
        values[i] = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    }
}

void GetInt16s(const std::string& in, size_t& pos, int16_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i, pos += 2) {
        const auto* b = reinterpret_cast<const uint8_t*>(in.data() + pos);
        values[i] = static_cast<int16_t>(b[0] | (b[1] << 8));
    }
}

} // namespace

bool BeatLeadHoldsSignal(const int16_t* beat, int lead)
{
    int32_t low = beat[lead], high = beat[lead];
    for (int f = 1; f < kBeatWindowFrames; ++f) {
        const int32_t v = beat[f * kLeadCount + lead];
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return high - low > kNoSignalRange;
}

void WithholdUnmeasured(AppFileContents& c)
{
    for (int l = 0; l < kLeadCount; ++l)
        if (!BeatLeadHoldsSignal(c.beat, l))
            c.lead[l] = EcgLeadMeasure {};
    EcgGlobalMeasure& g = c.global;
    const bool frontal = BeatLeadHoldsSignal(c.beat, 0) && BeatLeadHoldsSignal(c.beat, 2);
    if (!frontal || g.pDuration <= 0)
        g.pAxis = -3600;
    if (!frontal || g.qrsDuration <= 0)
        g.qrsAxis = -3600;
    if (!frontal || g.tDuration <= 0)
        g.tAxis = -3600;
}

std::string EncodeAppFile(const AppFileContents& c)
{
    std::string out;
    out.reserve(kAppFileSize);
    PutInt32s(out, reinterpret_cast<const int32_t*>(c.lead), sizeof(c.lead) / 4);
    PutInt32s(out, reinterpret_cast<const int32_t*>(&c.global), sizeof(c.global) / 4);
    PutInt16s(out, c.beat, std::size(c.beat));
    PutInt16s(out, reinterpret_cast<const int16_t*>(c.leadMarks), sizeof(c.leadMarks) / 2);
    PutInt16s(out, c.beatMarks.mark, std::size(c.beatMarks.mark));
    PutInt16s(out, c.signals, std::size(c.signals));
    return out;
}

bool DecodeAppFile(const std::string& data, AppFileContents& c)
{
    std::memset(&c, 0, sizeof(c));
    if (data.size() < kAppFileSize)
        return false;
    size_t pos = 0;
    GetInt32s(data, pos, reinterpret_cast<int32_t*>(c.lead), sizeof(c.lead) / 4);
    GetInt32s(data, pos, reinterpret_cast<int32_t*>(&c.global), sizeof(c.global) / 4);
    GetInt16s(data, pos, c.beat, std::size(c.beat));
    GetInt16s(data, pos, reinterpret_cast<int16_t*>(c.leadMarks), sizeof(c.leadMarks) / 2);
    GetInt16s(data, pos, c.beatMarks.mark, std::size(c.beatMarks.mark));
    GetInt16s(data, pos, c.signals, std::size(c.signals));
    return true;
}

bool ReadAppFile(const std::string& path, AppFileContents& contents)
{
    std::string data;
    if (ReadWholeFile(path, data, nullptr, kAppFileSize) != FileReadResult::Ok) {
        std::memset(&contents, 0, sizeof(contents));
        return false;
    }
    if (!DecodeAppFile(data, contents))
        return false;
    WithholdUnmeasured(contents);
    return true;
}
