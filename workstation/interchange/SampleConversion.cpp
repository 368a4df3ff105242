#include "workstation/interchange/SampleConversion.h"

#include "platform/AtomicFile.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/interchange/AecgReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <sys/statvfs.h>
#include <unordered_set>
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

// Replaces path with the samples as 16-bit little-endian integers. On a
// little-endian machine the vector's memory is that file already and is
// written as it stands: no second copy of an hour's recording.
bool WriteSamplesAtomically(const std::string& path, const std::vector<int16_t>& samples, std::string* error = nullptr)
{
    if constexpr (std::endian::native == std::endian::little)
        return WriteFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(samples.data()), samples.size() * 2), error);
    std::string bytes(samples.size() * 2, '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<char>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(v >> 8);
    }
    return WriteFileAtomically(path, bytes, error);
}

} // namespace

namespace {

// The rule of ReduceSampleBlock on a block's end values, extremes and sum.
int16_t ReduceBlock(int first, int last, int max, int min, long long sum, uint64_t count)
{
    const int hi = std::max(first, last);
    const int lo = std::min(first, last);
    if (max == hi && min == lo)
        return static_cast<int16_t>(last);
    if (max > hi && min == lo)
        return static_cast<int16_t>(max);
    if (max == hi && min < lo)
        return static_cast<int16_t>(min);
    return static_cast<int16_t>(sum / static_cast<long long>(count));
}

// Sum of floor((a x i + b) / m) for i = 0 .. n-1 (a, b >= 0, m >= 1), in
// steps of Euclid's algorithm: a rate's interpolated stretch is summed
// without visiting its samples.
unsigned __int128 FloorSum(uint64_t n, uint64_t m, uint64_t a, uint64_t b)
{
    unsigned __int128 sum = 0;
    for (;;) {
        if (a >= m) {
            sum += static_cast<unsigned __int128>(n) * (n - 1) / 2 * (a / m);
            a %= m;
        }
        if (b >= m) {
            sum += static_cast<unsigned __int128>(n) * (b / m);
            b %= m;
        }
        const unsigned __int128 top = static_cast<unsigned __int128>(a) * n + b;
        if (top < m)
            return sum;
        n = static_cast<uint64_t>(top / m);
        b = static_cast<uint64_t>(top % m);
        std::swap(m, a);
    }
}

// One channel of a recording raised by `up` (linear interpolation between
// neighbouring frames, the last frame repeated) and lowered by `down`
// (ReduceBlock over blocks of `down` raised frames), computed from the
// source frames alone: the raised recording, `up` times the source, is
// never held.
class CRaisedChannel {
public:
    CRaisedChannel(const int16_t* samples, size_t frames, size_t channels, uint64_t up)
        : m_samples(samples), m_frames(frames), m_channels(channels), m_up(up)
    {}

    int At(uint64_t t) const
    {
        const uint64_t j = t / m_up;
        if (j + 1 >= m_frames)
            return Source(m_frames - 1);
        const long long d = Source(j + 1) - Source(j);
        return Source(j) + static_cast<int>(d * static_cast<long long>(t % m_up) / static_cast<long long>(m_up));
    }

    // The value that stands for raised frames first .. last (inclusive).
    int16_t Reduce(uint64_t first, uint64_t last) const
    {
        const int a = At(first);
        const int z = At(last);
        if (first == last)
            return static_cast<int16_t>(z);
        int max = std::max(a, z), min = std::min(a, z);
        long long sum = 0;
        for (uint64_t j = first / m_up; j <= last / m_up; ++j) {
            const uint64_t m0 = j == first / m_up ? first % m_up : 0;
            const uint64_t m1 = j == last / m_up ? last % m_up : m_up - 1;
            const uint64_t n = m1 - m0 + 1;
            const int s = Source(std::min<uint64_t>(j, m_frames - 1));
            if (j + 1 >= m_frames) {
                max = std::max(max, s);
                min = std::min(min, s);
                sum += static_cast<long long>(n) * s;
                continue;
            }
            // Between two frames the values run one way: their ends are
            // the stretch's extremes.
            const int from = At(j * m_up + m0);
            const int to = At(j * m_up + m1);
            max = std::max({max, from, to});
            min = std::min({min, from, to});
            const long long d = Source(j + 1) - s;
            const uint64_t step = static_cast<uint64_t>(d < 0 ? -d : d);
            const auto part = static_cast<long long>(FloorSum(n, m_up, step, step * m0));
            sum += static_cast<long long>(n) * s + (d < 0 ? -part : part);
        }
        return ReduceBlock(a, z, max, min, sum, last - first + 1);
    }

private:
    int Source(uint64_t frame) const { return m_samples[frame * m_channels]; }

    const int16_t* m_samples;
    size_t m_frames;
    size_t m_channels;
    uint64_t m_up;
};

struct RateSteps {
    uint64_t up;
    uint64_t down;
};

RateSteps StepsOf(int sourceRate, int targetRate)
{
    const uint32_t g = Gcd(static_cast<uint32_t>(sourceRate), static_cast<uint32_t>(targetRate));
    return {static_cast<uint64_t>(targetRate) / g, static_cast<uint64_t>(sourceRate) / g};
}

} // namespace

int16_t ReduceSampleBlock(const int16_t* samples, int firstFrame, int count, int channels, int channel)
{
    const auto at = [&](int k) { return samples[static_cast<size_t>(firstFrame + k) * channels + channel]; };
    int max = at(0), min = at(0);
    long long sum = 0;
    for (int k = 0; k < count; ++k) {
        const int v = at(k);
        max = std::max(max, v);
        min = std::min(min, v);
        sum += v;
    }
    return ReduceBlock(at(0), at(count - 1), max, min, sum, static_cast<uint64_t>(count));
}

uint64_t ConvertedFrameCount(uint64_t frames, int sourceRate, int targetRate)
{
    if (sourceRate < 1 || targetRate < 1)
        return 0;
    const RateSteps steps = StepsOf(sourceRate, targetRate);
    const unsigned __int128 raised = static_cast<unsigned __int128>(frames) * steps.up;
    const unsigned __int128 out = (raised + steps.down - 1) / steps.down;
    return out > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(out);
}

std::vector<int16_t> ConvertSamples(std::vector<int16_t> source, int targetBase, int sourceBase, int targetRate,
                                    int sourceRate, double targetScale, double sourceScale, int channels)
{
    const size_t ch = static_cast<size_t>(channels);
    const size_t frames = source.size() / ch;
    std::vector<int16_t> values = std::move(source);
    values.resize(frames * ch);
    if (targetBase != sourceBase || targetScale != sourceScale) {
        const double factor = targetScale / sourceScale;
        for (int16_t& x : values)
            x = SaturateToInt16((x - sourceBase) * factor + targetBase);
    }
    const RateSteps steps = StepsOf(sourceRate, targetRate);
    if (steps.up == 1 && steps.down == 1)
        return values;
    const uint64_t total = static_cast<uint64_t>(frames) * steps.up;
    const size_t outFrames = static_cast<size_t>(ConvertedFrameCount(frames, sourceRate, targetRate));
    std::vector<int16_t> out(outFrames * ch, 0);
    for (size_t c = 0; c < ch; ++c) {
        const CRaisedChannel raised(values.data() + c, frames, ch, steps.up);
        for (size_t b = 0; b < outFrames; ++b) {
            const uint64_t first = b * steps.down;
            const uint64_t last = std::min(first + steps.down, total) - 1;
            out[b * ch + c] = raised.Reduce(first, last);
        }
    }
    return out;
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
    if (!WriteSamplesAtomically(target, out))
        return kConvertTargetNotWritten;
    if (deleteSource)
        unlink(source.c_str());
    return kConvertOk;
}

bool ResampleMarkFile(const std::string& path, int entryBytes, MarkKind kind, int sourceRate, int targetRate)
{
    if (entryBytes < 1 || entryBytes > 8 || sourceRate < 1 || targetRate < 1)
        return false;
    if (sourceRate == targetRate)
        return true;
    std::string bytes;
    if (ReadWholeFile(path, bytes, nullptr, kMaxSampleFileBytes) != FileReadResult::Ok)
        return false;
    const size_t width = static_cast<size_t>(entryBytes);
    const uint64_t entries = bytes.size() / width;
    // The converter's frame arithmetic: frame i of the source is raised to
    // i x up and falls into block i x up / down.
    const uint32_t g = Gcd(static_cast<uint32_t>(sourceRate), static_cast<uint32_t>(targetRate));
    const uint64_t up = static_cast<uint64_t>(targetRate) / g;
    const uint64_t down = static_cast<uint64_t>(sourceRate) / g;
    const uint64_t frames = (entries * up + down - 1) / down;
    std::string out(frames * width, '\0');
    if (kind == MarkKind::States) {
        for (uint64_t o = 0; o < frames; ++o)
            out.replace(o * width, width, bytes, std::min(entries - 1, o * down / up) * width, width);
    } else {
        for (uint64_t i = 0; i < entries; ++i) {
            if (bytes.compare(i * width, width, std::string(width, '\0')) == 0)
                continue;
            out.replace(std::min(frames - 1, i * up / down) * width, width, bytes, i * width, width);
        }
    }
    return WriteFileAtomically(path, out);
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
    if (!WriteSamplesAtomically(target, combined))
        return -3;
    if (deleteInputs)
        for (const std::string& file : files)
            unlink(file.c_str());
    return 0;
}

std::string DescribeWriteFailure(const std::string& folder, uint64_t bytes, const std::string& error)
{
    struct statvfs fs {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 &&
        static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < bytes)
        return "the disk is full";
    return error.empty() ? std::string("the file cannot be written") : error;
}

int ImportAecgFile(const std::string& sourcePath, const std::string& wilsonTarget, const std::string& frankTarget,
                   int targetBase, int targetRate, float targetUnitsPerMv, int* wilsonLeads, int* frankLeads,
                   std::string* why, std::vector<std::string>* leftOut)
{
    CAecgDocument document;
    document.Load(sourcePath);
    return ImportAecgFile(document, wilsonTarget, frankTarget, targetBase, targetRate, targetUnitsPerMv, wilsonLeads,
                          frankLeads, why, leftOut);
}

namespace {

// A rate within this fraction of a whole number of samples per second is
// taken as that number: an increment written to a few digits (0.0033333 s
// for 300 a second) is off by less, while one off by more would stretch
// the recording visibly (0.003 s is 333.3 a second; taken as 333, 10 s
// would become 10.01 s).
constexpr double kWholeRateTolerance = 1e-4;

// The whole number of samples per second a rate stands for; 0 when none.
int WholeRate(double rate_Hz)
{
    const double whole = std::round(rate_Hz);
    return whole >= 1 && std::fabs(rate_Hz - whole) <= kWholeRateTolerance * whole ? static_cast<int>(whole) : 0;
}

std::string RateText(double rate_Hz)
{
    char text[32];
    // Rates past a million are told in full, not as 2e+06.
    std::snprintf(text, sizeof text, rate_Hz >= 1e6 && rate_Hz < 1e15 ? "%.0f" : "%.6g", rate_Hz);
    return text;
}

// The one whole sampling rate the document's increments give. Results: 0
// with `rate`; -12 no increment, or one that is no time interval; -15 more
// than one rate; -16 a rate that is no whole number of samples per second;
// -18 a rate above kMaxAecgRate; `detail` names the increments at fault.
int SamplingRate(const std::vector<AecgIncrement>& increments, int& rate, std::string& detail)
{
    // The first increment of each rate, the first few of them kept to be
    // named. A rate is found among those seen in the time of a look-up,
    // not of a walk over them: a document of many sets costs the time of
    // its sets, not of their pairs.
    constexpr size_t kNamedRates = 6;
    std::vector<const AecgIncrement*> named;
    size_t rates = 0;
    std::unordered_set<int> wholeSeen; // of rates that are whole numbers a second
    std::set<double> otherSeen;        // of the others
    for (const AecgIncrement& increment : increments) {
        if (increment.rate_Hz <= 0) {
            detail = "the increment \"" + increment.written + "\" " +
                     (increment.problem.empty() ? std::string("is no time interval") : increment.problem);
            return -12;
        }
        if (increment.rate_Hz > kMaxAecgRate) {
            detail = "the increment \"" + increment.written + "\" gives " +
                     (std::isfinite(increment.rate_Hz) ? RateText(increment.rate_Hz)
                                                       : std::string("more than ") + RateText(kMaxAecgRate)) +
                     " samples a second, above the " + RateText(kMaxAecgRate) + " the import reads";
            return -18;
        }
        // The same as a rate seen: of its whole number when that is one,
        // else within the tolerance of it. Rates that are not whole numbers
        // and lie within the tolerance of this one lie in a narrow window
        // of the ordered set; each seen is more than the tolerance from the
        // others, so the window holds a few at most.
        const double r = increment.rate_Hz;
        const int whole = WholeRate(r);
        bool same = whole != 0 && wholeSeen.contains(whole);
        for (auto at = otherSeen.lower_bound(r / (1 + kWholeRateTolerance) * (1 - 1e-12));
             !same && at != otherSeen.end() && *at <= r / (1 - kWholeRateTolerance) * (1 + 1e-12); ++at)
            same = std::fabs(*at - r) <= kWholeRateTolerance * *at;
        if (same)
            continue;
        if (whole != 0)
            wholeSeen.insert(whole);
        else
            otherSeen.insert(r);
        if (++rates <= kNamedRates)
            named.push_back(&increment);
    }
    if (rates == 0)
        return -12;
    const auto text = [](const AecgIncrement& increment) {
        return RateText(increment.rate_Hz) + " a second (increment " + increment.written + ")";
    };
    if (rates > 1) {
        for (size_t k = 0; k < named.size(); ++k)
            detail += (k == 0 ? "" : k + 1 == named.size() && named.size() == rates ? " and " : ", ") + text(*named[k]);
        if (rates > named.size())
            detail += " and " + std::to_string(rates - named.size()) + " more";
        return -15;
    }
    rate = WholeRate(named.front()->rate_Hz);
    if (rate == 0) {
        detail = "the increment " + named.front()->written + " gives " + RateText(named.front()->rate_Hz) +
                 " samples a second";
        return -16;
    }
    return 0;
}

// Names the leads whose length differs from that of most leads; "" when
// all are of one length.
std::string UnequalLengths(const std::vector<const AecgLead*>& leads)
{
    std::map<size_t, size_t> lengths;
    for (const AecgLead* lead : leads)
        ++lengths[lead->samples.size()];
    if (lengths.size() < 2)
        return {};
    const size_t common = std::max_element(lengths.begin(), lengths.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first;
    std::string named;
    size_t count = 0;
    constexpr size_t kNamed = 6;
    for (const AecgLead* lead : leads) {
        if (lead->samples.size() == common || ++count > kNamed)
            continue;
        named += (named.empty() ? "lead " : ", lead ") + lead->code.substr(0, 40) + " has " +
                 std::to_string(lead->samples.size()) + " samples";
    }
    if (count > kNamed)
        named += " and " + std::to_string(count - kNamed) + " more leads differ";
    return named + ", the other leads " + std::to_string(common);
}

// What ImportAecgFile does; with `write` false it checks everything and
// writes nothing (the targets count only for being empty or not).
int ImportAecgDocument(const CAecgDocument& document, const std::string& wilsonTarget, const std::string& frankTarget,
                       int targetBase, int targetRate, float targetUnitsPerMv, int* wilsonLeads, int* frankLeads,
                       std::string* why, std::vector<std::string>* leftOut, bool write)
{
    const auto fail = [&](int code, const std::string& detail) {
        if (why)
            *why = AecgImportResultText(code) + (detail.empty() ? std::string() : ": " + detail);
        return code;
    };
    // The leads are combined in memory: no work file can be left behind,
    // collide with another import or be named by the document.
    AecgWaveforms waves;
    const int r = ReadAecgLeads(document, targetBase, targetUnitsPerMv / 1000.0, waves);
    if (r != 0)
        return fail(r, waves.problem);
    std::vector<AecgLead*> wilson(kWilsonLeadCodeCount, nullptr), frank(kFrankLeadCodeCount, nullptr);
    for (AecgLead& lead : waves.leads) {
        const int w = WilsonLeadIndex(lead.code);
        const int f = FrankLeadIndex(lead.code);
        // A code outside the tables, or one given twice, is not a document
        // we can take apart channel by channel.
        if (w >= 0 && !wilson[static_cast<size_t>(w)])
            wilson[static_cast<size_t>(w)] = &lead;
        else if (f >= 0 && !frank[static_cast<size_t>(f)])
            frank[static_cast<size_t>(f)] = &lead;
        else
            return fail(-11, "lead " + lead.code.substr(0, 40));
    }
    int rate = 0;
    std::string detail;
    if (const int r = SamplingRate(waves.increments, rate, detail); r != 0)
        return fail(r, detail);
    // A case holds the 12 standard leads, then V3R to V5R (15), then V7 to
    // V9 (18), in table order: leads past the largest of these the document
    // fills are left out, or the case would read them as the next layout's
    // leads, or its channels interleaved wrong.
    const auto filled = [&](int from, int to) {
        return std::all_of(wilson.begin() + from, wilson.begin() + to, [](const AecgLead* l) { return l != nullptr; });
    };
    const int layout = !filled(0, 12) ? 0 : !filled(12, 15) ? 12 : !filled(15, 18) ? 15 : 18;
    std::vector<std::string> dropped;
    for (int i = layout; layout > 0 && i < kWilsonLeadCodeCount; ++i)
        if (AecgLead*& lead = wilson[static_cast<size_t>(i)]; lead != nullptr) {
            dropped.push_back(lead->code);
            lead = nullptr;
        }
    if (frankTarget.empty())
        for (const AecgLead* lead : frank)
            if (lead)
                dropped.push_back(lead->code);
    // The leads of one sequence set share one time base: of unequal length
    // they would be cut or padded without a word.
    std::vector<const AecgLead*> stored;
    for (const auto& [list, target] : {std::pair {&wilson, &wilsonTarget}, std::pair {&frank, &frankTarget}})
        for (const AecgLead* lead : target->empty() ? std::vector<AecgLead*>() : *list)
            if (lead)
                stored.push_back(lead);
    if (std::string unequal = UnequalLengths(stored); !unequal.empty())
        return fail(-17, unequal);
    // A rate far below the target's multiplies the samples: the converted
    // recording must stay a case's sample file.
    for (const auto& [list, target] : {std::pair {&wilson, &wilsonTarget}, std::pair {&frank, &frankTarget}}) {
        size_t frames = SIZE_MAX, n = 0;
        for (const AecgLead* lead : target->empty() ? std::vector<AecgLead*>() : *list)
            if (lead) {
                frames = std::min(frames, lead->samples.size());
                ++n;
            }
        if (n == 0)
            continue;
        const uint64_t out = ConvertedFrameCount(frames, rate, targetRate);
        if (out > kMaxSampleFileBytes / 2 / n)
            return fail(-13, "at " + std::to_string(rate) + " samples per second its " + std::to_string(frames) +
                                 " samples a lead would become " + std::to_string(out) + " at " +
                                 std::to_string(targetRate) + ", over the " +
                                 std::to_string(kMaxSampleFileBytes >> 20) + " MiB of a case's sample file");
    }
    const auto convert = [&](std::vector<AecgLead*> list, const std::string& target, int convertBase, int* count) {
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        if (list.empty())
            return 0;
        if (target.empty() || !write) {
            *count = static_cast<int>(list.size());
            return 0;
        }
        size_t frames = SIZE_MAX;
        for (const AecgLead* lead : list)
            frames = std::min(frames, lead->samples.size());
        const size_t n = list.size();
        // The conversion goes channel by channel: each lead is converted on
        // its own in place of its samples, and the frames are interleaved
        // into the file a piece at a time. The recording is held once, not
        // a second time interleaved.
        for (AecgLead* lead : list) {
            lead->samples.resize(frames);
            lead->samples = ConvertSamples(std::move(lead->samples), targetBase, targetBase, targetRate, rate,
                                           targetUnitsPerMv, targetUnitsPerMv, 1);
        }
        const size_t outFrames = list.front()->samples.size();
        std::string error;
        bool written = false;
        {
            CAtomicFileWriter file(target);
            written = file.Open(0644, &error);
            std::string piece;
            constexpr size_t kPieceBytes = size_t {1} << 20;
            for (size_t k = 0; written && k < outFrames; ++k) {
                for (const AecgLead* lead : list) {
                    const uint16_t v = static_cast<uint16_t>(lead->samples[k]);
                    piece += static_cast<char>(v & 0xFF);
                    piece += static_cast<char>(v >> 8);
                }
                if (piece.size() >= kPieceBytes || k + 1 == outFrames) {
                    written = file.Write(piece, &error);
                    piece.clear();
                }
            }
            written = written && file.Commit(true, &error);
        }
        if (!written ||
            (waves.filters.Any() ? !WriteSampleFilters(target, waves.filters) : !RemoveSampleFilters(target))) {
            const size_t slash = target.find_last_of('/');
            return fail(convertBase + kConvertTargetNotWritten,
                        DescribeWriteFailure(slash == std::string::npos ? "." : target.substr(0, slash),
                                             outFrames * n * 2, error));
        }
        for (AecgLead* lead : list)
            std::vector<int16_t>().swap(lead->samples);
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
    if (leftOut)
        *leftOut = std::move(dropped);
    return 0;
}

} // namespace

namespace {

int GuardedImport(const CAecgDocument& document, const std::string& wilsonTarget, const std::string& frankTarget,
                  int targetBase, int targetRate, float targetUnitsPerMv, int* wilsonLeads, int* frankLeads,
                  std::string* why, std::vector<std::string>* leftOut, bool write)
{
    try {
        return ImportAecgDocument(document, wilsonTarget, frankTarget, targetBase, targetRate, targetUnitsPerMv,
                                  wilsonLeads, frankLeads, why, leftOut, write);
    } catch (const std::bad_alloc&) {
        // The samples are given back as the exception leaves.
        if (why)
            *why = AecgImportResultText(kAecgNoMemory);
        return kAecgNoMemory;
    }
}

} // namespace

int ImportAecgFile(const CAecgDocument& document, const std::string& wilsonTarget, const std::string& frankTarget,
                   int targetBase, int targetRate, float targetUnitsPerMv, int* wilsonLeads, int* frankLeads,
                   std::string* why, std::vector<std::string>* leftOut)
{
    return GuardedImport(document, wilsonTarget, frankTarget, targetBase, targetRate, targetUnitsPerMv, wilsonLeads,
                         frankLeads, why, leftOut, true);
}

int CheckAecgImport(const CAecgDocument& document, bool wilsonTarget, bool frankTarget, int targetBase, int targetRate,
                    float targetUnitsPerMv, int* wilsonLeads, int* frankLeads, std::string* why,
                    std::vector<std::string>* leftOut)
{
    // Any text names a target: nothing is written.
    return GuardedImport(document, wilsonTarget ? "ecg" : "", frankTarget ? "vcg" : "", targetBase, targetRate,
                         targetUnitsPerMv, wilsonLeads, frankLeads, why, leftOut, false);
}

int ImportOtherDeviceFile(int dataType, int subType, const std::string& sourcePath, const std::string& wilsonTarget,
                          const std::string& frankTarget, int targetBase, int targetRate, float targetUnitsPerMv,
                          int* wilsonLeads, int* frankLeads, std::string* why, std::vector<std::string>* leftOut)
{
    CAecgDocument document;
    if (dataType == 0 && subType == 0)
        document.Load(sourcePath);
    return ImportOtherDeviceFile(dataType, subType, document, wilsonTarget, frankTarget, targetBase, targetRate,
                                 targetUnitsPerMv, wilsonLeads, frankLeads, why, leftOut);
}

int ImportOtherDeviceFile(int dataType, int subType, const CAecgDocument& document, const std::string& wilsonTarget,
                          const std::string& frankTarget, int targetBase, int targetRate, float targetUnitsPerMv,
                          int* wilsonLeads, int* frankLeads, std::string* why, std::vector<std::string>* leftOut)
{
    if (dataType != 0 || subType != 0) {
        if (why)
            *why = "no converter for this kind of file";
        return -100;
    }
    return ImportAecgFile(document, wilsonTarget, frankTarget, targetBase, targetRate, targetUnitsPerMv, wilsonLeads,
                          frankLeads, why, leftOut);
}
