#include "workstation/interchange/SampleConversion.h"

#include "platform/AtomicFile.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgReader.h"

#include <algorithm>
#include <unistd.h>

namespace {

std::vector<int16_t> BytesToSamples(const std::string& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return samples;
}

std::string SamplesToBytes(const std::vector<int16_t>& samples)
{
    std::string bytes(samples.size() * 2, '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<char>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(v >> 8);
    }
    return bytes;
}

// Sample files of a case are a few megabytes; this bounds a wrong path.
constexpr size_t kMaxSampleFileBytes = size_t {512} << 20;

} // namespace

int16_t ReduceSampleBlock(const int16_t* samples, int firstFrame, int count, int channels, int channel)
{
    const auto at = [&](int k) { return samples[static_cast<size_t>(firstFrame + k) * channels + channel]; };
    const int first = at(0);
    const int last = at(count - 1);
    const int hi = std::max(first, last);
    const int lo = std::min(first, last);
    int max = first, min = first;
    long long sum = 0;
    for (int k = 0; k < count; ++k) {
        const int v = at(k);
        max = std::max(max, v);
        min = std::min(min, v);
        sum += v;
    }
    if (max == hi && min == lo)
        return static_cast<int16_t>(last);
    if (max > hi && min == lo)
        return static_cast<int16_t>(max);
    if (max == hi && min < lo)
        return static_cast<int16_t>(min);
    return static_cast<int16_t>(sum / count);
}

std::vector<int16_t> ConvertSamples(const std::vector<int16_t>& source, int targetBase, int sourceBase, int targetRate,
                                    int sourceRate, double targetScale, double sourceScale, int channels)
{
    const size_t ch = static_cast<size_t>(channels);
    const size_t frames = source.size() / ch;
    std::vector<int16_t> values(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(frames * ch));
    if (targetBase != sourceBase || targetScale != sourceScale) {
        const double factor = targetScale / sourceScale;
        for (int16_t& x : values)
            x = SaturateToInt16((x - sourceBase) * factor + targetBase);
    }
    const uint32_t g = Gcd(static_cast<uint32_t>(sourceRate), static_cast<uint32_t>(targetRate));
    const uint64_t lcm = static_cast<uint64_t>(sourceRate) / g * static_cast<uint64_t>(targetRate);
    const size_t up = static_cast<size_t>(lcm / static_cast<uint64_t>(sourceRate));
    const size_t down = static_cast<size_t>(lcm / static_cast<uint64_t>(targetRate));

    std::vector<int16_t> raised;
    if (up == 1) {
        raised = std::move(values);
    } else {
        raised.assign(frames * up * ch, 0);
        for (size_t c = 0; c < ch; ++c) {
            if (frames < 2)
                continue; // a channel of one frame has nothing to interpolate
            size_t o = 0;
            for (size_t j = 0; j + 1 < frames; ++j) {
                const int s = values[j * ch + c];
                const int d = values[(j + 1) * ch + c] - s;
                raised[(o++) * ch + c] = static_cast<int16_t>(s);
                for (size_t m = 1; m < up; ++m)
                    raised[(o++) * ch + c] = static_cast<int16_t>(s + d * static_cast<int>(m) / static_cast<int>(up));
            }
            for (size_t m = 0; m < up; ++m)
                raised[(o++) * ch + c] = values[(frames - 1) * ch + c];
        }
    }
    if (down == 1)
        return raised;
    const size_t total = raised.size() / ch;
    const size_t outFrames = (total + down - 1) / down;
    std::vector<int16_t> lowered(outFrames * ch);
    for (size_t c = 0; c < ch; ++c)
        for (size_t b = 0; b < outFrames; ++b) {
            const size_t first = b * down;
            const size_t count = std::min(down, total - first);
            lowered[b * ch + c] = ReduceSampleBlock(raised.data(), static_cast<int>(first), static_cast<int>(count),
                                                    channels, static_cast<int>(c));
        }
    return lowered;
}

int ConvertSampleFile(const std::string& source, const std::string& target, int targetBase, int sourceBase,
                      int targetRate, int sourceRate, double targetScale, double sourceScale, int channels,
                      bool deleteSource)
{
    if (targetRate < 1 || sourceRate < 1 || channels < 1 || !(targetScale > 0) || !(sourceScale > 0))
        return kConvertBadArguments;
    std::string bytes;
    const FileReadResult read = ReadWholeFile(source, bytes, nullptr, kMaxSampleFileBytes);
    if (read == FileReadResult::Missing)
        return kConvertNoSource;
    if (read != FileReadResult::Ok)
        return kConvertTargetNotWritten;
    const std::vector<int16_t> out = ConvertSamples(BytesToSamples(bytes), targetBase, sourceBase, targetRate,
                                                    sourceRate, targetScale, sourceScale, channels);
    if (!WriteFileAtomically(target, SamplesToBytes(out)))
        return kConvertTargetNotWritten;
    if (deleteSource)
        unlink(source.c_str());
    return kConvertOk;
}

int CombineLeadFiles(const std::vector<std::string>& files, const std::string& target, bool deleteInputs)
{
    std::vector<std::vector<int16_t>> leads;
    size_t frames = SIZE_MAX;
    for (const std::string& file : files) {
        std::string bytes;
        const FileReadResult read = ReadWholeFile(file, bytes, nullptr, kMaxSampleFileBytes);
        if (read == FileReadResult::Missing)
            return -1;
        if (read != FileReadResult::Ok)
            return -2;
        leads.push_back(BytesToSamples(bytes));
        frames = std::min(frames, leads.back().size());
    }
    if (leads.empty())
        frames = 0;
    const size_t n = leads.size();
    std::vector<int16_t> combined(frames * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < frames; ++j)
            combined[j * n + i] = leads[i][j];
    if (!WriteFileAtomically(target, SamplesToBytes(combined)))
        return -3;
    if (deleteInputs)
        for (const std::string& file : files)
            unlink(file.c_str());
    return 0;
}

int ImportAecgFile(const std::string& sourcePath, const std::string& wilsonTarget, const std::string& frankTarget,
                   int targetBase, int targetRate, float targetUnitsPerMv, int* wilsonLeads, int* frankLeads)
{
    // The leads are combined in memory: no work file can be left behind,
    // collide with another import or be named by the document.
    AecgWaveforms waves;
    const int r = ReadAecgLeads(sourcePath, targetBase, targetUnitsPerMv / 1000.0, waves);
    if (r != 0)
        return r;
    std::vector<const AecgLead*> wilson(kWilsonLeadCodeCount, nullptr), frank(kFrankLeadCodeCount, nullptr);
    for (const AecgLead& lead : waves.leads) {
        const int w = WilsonLeadIndex(lead.code);
        const int f = FrankLeadIndex(lead.code);
        // A code outside the tables, or one given twice, is not a document
        // we can take apart channel by channel.
        if (w >= 0 && !wilson[static_cast<size_t>(w)])
            wilson[static_cast<size_t>(w)] = &lead;
        else if (f >= 0 && !frank[static_cast<size_t>(f)])
            frank[static_cast<size_t>(f)] = &lead;
        else
            return -11;
    }
    if (waves.rate < 1)
        return -12;
    const auto convert = [&](std::vector<const AecgLead*> list, const std::string& target, int convertBase,
                             int* count) {
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        if (list.empty())
            return 0;
        if (target.empty()) {
            *count = static_cast<int>(list.size());
            return 0;
        }
        size_t frames = SIZE_MAX;
        for (const AecgLead* lead : list)
            frames = std::min(frames, lead->samples.size());
        const size_t n = list.size();
        std::vector<int16_t> combined(frames * n);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < frames; ++j)
                combined[j * n + i] = list[i]->samples[j];
        const std::vector<int16_t> out = ConvertSamples(combined, targetBase, targetBase, targetRate, waves.rate,
                                                        targetUnitsPerMv, targetUnitsPerMv, static_cast<int>(n));
        if (!WriteFileAtomically(target, SamplesToBytes(out)))
            return convertBase + kConvertTargetNotWritten;
        *count = static_cast<int>(n);
        return 0;
    };
    int wilsonCount = 0, frankCount = 0;
    if (const int w = convert(wilson, wilsonTarget, -30, &wilsonCount))
        return w;
    if (const int f = convert(frank, frankTarget, -50, &frankCount))
        return f;
    if (wilsonCount && wilsonLeads)
        *wilsonLeads = wilsonCount;
    if (frankCount && frankLeads)
        *frankLeads = frankCount;
    return 0;
}

int ImportOtherDeviceFile(int dataType, int subType, const std::string& sourcePath, const std::string& wilsonTarget,
                          const std::string& frankTarget, int targetBase, int targetRate, float targetUnitsPerMv,
                          int* wilsonLeads, int* frankLeads)
{
    if (dataType != 0 || subType != 0)
        return -100;
    return ImportAecgFile(sourcePath, wilsonTarget, frankTarget, targetBase, targetRate, targetUnitsPerMv, wilsonLeads,
                          frankLeads);
}
