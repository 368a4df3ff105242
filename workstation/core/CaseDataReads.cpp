/*
 * Reads slices of a case's sample and beat-record files, reduces a run of samples to one drawn
 * value and moves a marker to the sharpest bend of a channel. The file readers share ReadAt, which
 * reports how many bytes really arrived, and each caller turns that count into its own result or
 * limit. The functions keep no state between calls; PickColumnSample works purely on memory the
 * caller has already filled.
 */
#include "workstation/core/CaseDataReads.h"

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/LittleEndian.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr int kSharpnessHalfWidth_frames = 25;

// Results: the number of bytes read at `position` into `to`.
uint64_t ReadAt(std::ifstream& in, uint64_t position, char* to, uint64_t count)
{
    // A seek does nothing on a stream whose fail bit is set, so state left by an earlier operation
    // is dropped first.
    in.clear();
    in.seekg(static_cast<std::streamoff>(position));
    if (!in)
        return 0;
    in.read(to, static_cast<std::streamsize>(count));
    // A read cut short by the end of the file sets the fail bit, yet gcount still tells how many
    // bytes were delivered, which is why the stream state is not tested here.
    return static_cast<uint64_t>(in.gcount());
}

bool FilesExist(std::initializer_list<const std::string*> paths)
{
    for (const std::string* path : paths) {
        if (!PathExists(*path))
            return false;
    }
    return true;
}

} // namespace

uint32_t ReadSampleBlock(const std::string& path, void* buffer, uint32_t offset, uint32_t count, int channelCount)
{
    if (channelCount < 1 || (buffer == nullptr && count > 0))
        return 0;
    const uint32_t frameBytes = 2u * static_cast<uint32_t>(channelCount);
    // Integer division drops the part of a frame: with 12 channels a frame is 24 bytes, so offset
    // 50 becomes 50 / 24 * 24 = 48.
    const uint32_t aligned = offset / frameBytes * frameBytes;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    return static_cast<uint32_t>(ReadAt(in, aligned, static_cast<char*>(buffer), count));
}

uint32_t ReadBeatRecords(const std::string& path, void* buffer, uint32_t first, uint32_t count)
{
    const uint64_t length = GetFileLength(path);
    if (length == 0)
        return 0;
    // A trailing piece shorter than a record is not counted: a length of 1100 bytes gives 2
    // records.
    const uint64_t records = length / kBeatRecordBytes;
    if (first >= records || buffer == nullptr)
        return 0;
    // The subtraction cannot wrap because first is below records here. With 10 records, first 8
    // and count 5, two records are read.
    const uint64_t wanted = std::min<uint64_t>(count, records - first);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    // The byte position is computed in 64 bits, since first times 504 can exceed 32 bits.
    const uint64_t bytes =
        ReadAt(in, uint64_t {first} * kBeatRecordBytes, static_cast<char*>(buffer), wanted * kBeatRecordBytes);
    return static_cast<uint32_t>(bytes / kBeatRecordBytes);
}

int16_t PickColumnSample(const int16_t* samples, const uint8_t* paceMarks, int first, int n, int channelCount,
                         int channel)
{
    if (samples == nullptr || first < 0 || n < 1 || channelCount < 1 || channel < 0 || channel >= channelCount)
        return 0;
    const auto stride = static_cast<size_t>(channelCount);
    const auto at = [&](size_t frame) { return samples[static_cast<size_t>(channel) + stride * frame]; };
    const auto begin = static_cast<size_t>(first);
    const auto end = begin + static_cast<size_t>(n);

    const int firstValue = at(begin);
    const int lastValue = at(end - 1);
    int maximum = firstValue;
    int minimum = firstValue;
    int64_t sum = 0;
    bool paced = false;
    // One pass gathers the extremes, the sum and the pace flag, and the choice is made afterwards.
    // A single marked frame anywhere in the run is enough to switch to the paced rule.
    for (size_t i = begin; i < end; ++i) {
        const int v = at(i);
        if (v >= maximum)
            maximum = v;
        else if (v <= minimum)
            minimum = v;
        sum += v;
        if (paceMarks != nullptr && paceMarks[i] == 1)
            paced = true;
    }

    if (paced) {
        const int baseline = channelCount > 3 ? 2048 : 0;
        // With 12 channels, a maximum of 2100 and a minimum of 1900 lie 52 and 148 from the
        // baseline, so 1900 is drawn and the pulse keeps its visible height.
        return static_cast<int16_t>(std::abs(maximum - baseline) >= std::abs(minimum - baseline) ? maximum : minimum);
    }
    const int high = std::max(firstValue, lastValue);
    const int low = std::min(firstValue, lastValue);
    const bool aboveHigh = maximum > high;
    const bool belowLow = minimum < low;
    // The values 5, 9, 1, 6 give high 6 and low 5; 9 and 1 leave that band on both sides, so the
    // result is 21 / 4 = 5.
    if (aboveHigh && belowLow)
        return static_cast<int16_t>(sum / n);
    if (aboveHigh)
        return static_cast<int16_t>(maximum);
    if (belowLow)
        return static_cast<int16_t>(minimum);
    return static_cast<int16_t>(lastValue);
}

uint32_t FindSharpestSample(const std::string& path, uint32_t offset, int channel, int n, int channelCount)
{
    if (channelCount < 1 || channel < 0 || channel >= channelCount || n < 1)
        return offset;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return offset;
    // The stream was opened at its end, so the first position told is the file length.
    const auto endPosition = static_cast<int64_t>(in.tellg());
    if (endPosition <= 0)
        return offset;
    const int64_t frameBytes = 2 * int64_t {channelCount};
    const int64_t fileFrames = endPosition / frameBytes; // whole frames only
    const int64_t half = kSharpnessHalfWidth_frames;

    // Window frame t lies at file frame base + t. Candidates whose whole
    // window lies past the file's end see only repeated samples (sharpness
    // 0) and cannot win, so they are not read.
    const int64_t base = int64_t {offset} / frameBytes - half;
    // For offset 0, n 100 and a file of 1000 frames, base is -25 and candidates is min(200, 1026)
    // = 200. The window then spans 250 frames, of which file frames 0 to 224 are read.
    const int64_t candidates = std::min<int64_t>(2 * int64_t {n}, std::max<int64_t>(0, fileFrames - base) + 1);
    const int64_t windowFrames = candidates + 2 * half;
    const int64_t readFirst = std::max<int64_t>(base, 0);
    const int64_t readEnd = std::min<int64_t>(base + windowFrames, fileFrames);
    if (readFirst >= readEnd)
        return offset;

    std::vector<uint8_t> bytes(static_cast<size_t>((readEnd - readFirst) * frameBytes));
    const uint64_t got =
        ReadAt(in, static_cast<uint64_t>(readFirst * frameBytes), reinterpret_cast<char*>(bytes.data()), bytes.size());
    const int64_t gotFrames = static_cast<int64_t>(got) / frameBytes;
    if (gotFrames == 0)
        return offset;

    std::vector<int> x(static_cast<size_t>(windowFrames));
    for (int64_t t = 0; t < windowFrames; ++t) {
        // Clamping repeats the edge frames: with base -25, entries 0 to 25 all take file frame 0.
        // The upper limit uses gotFrames, not the frames asked for, so a short read never reaches
        // bytes that were not filled.
        const int64_t frame = std::clamp<int64_t>(base + t, readFirst, readFirst + gotFrames - 1) - readFirst;
        x[static_cast<size_t>(t)] = le::GetI16(bytes.data(), static_cast<size_t>(frame * frameBytes + 2 * channel));
    }

    int64_t best = 0;
    // Starting at 0 and demanding a strictly greater value leaves best at 0 for a flat channel,
    // which returns the offset unchanged.
    int bestSharpness = 0;
    for (int64_t i = 0; i < candidates; ++i) {
        const auto c = static_cast<size_t>(i + half);
        // Candidate i sits at x[i + 25], so the neighbours are x[i] and x[i + 50]; the 2 * half
        // extra window entries keep the last one in range.
        const int sharpness = std::abs(2 * x[c] - x[c - static_cast<size_t>(half)] - x[c + static_cast<size_t>(half)]);
        if (sharpness > bestSharpness) {
            bestSharpness = sharpness;
            best = i;
        }
    }
    return static_cast<uint32_t>(int64_t {offset} + best * frameBytes);
}

int HasWilsonAnalysisFiles(const CasePaths& paths)
{
    return FilesExist({&paths.filtered[kWilsonLeads], &paths.beats[kWilsonLeads], &paths.diagnose[kWilsonLeads]}) ? 1
                                                                                                                  : 0;
}

int HasFrankAnalysisFiles(const CasePaths& paths)
{
    return FilesExist({&paths.filtered[kFrankLeads], &paths.beats[kFrankLeads], &paths.diagnose[kFrankLeads]}) ? 1 : 0;
}
