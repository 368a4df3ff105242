/*
 * Looks for a quiet ten-second stretch with steady QRS energy. The samples are band-passed and
 * each second gets an energy score; runs of ten seconds that stay above a share of the mean score
 * become candidates, and the one with the least noise in the unfiltered input wins.
 * FindStripPosition repeats this block by block through a file and turns the result into a byte
 * offset, which EnsureStripPosition writes when no position file exists.
 */
#include "workstation/review/BestSegment.h"

#include "workstation/core/CaseDataReads.h"
#include "workstation/review/ReviewModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// A second-order recursive filter run over each channel on its own, starting from zero state.
// Input enters only as the difference of x and x2, so a constant level adds nothing once two
// samples have passed.
void BandPass(const int16_t* in, int16_t* out, int channels, int n, int rateFlag)
{
    for (int c = 0; c < channels; ++c) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (int j = 0; j < n; ++j) {
            const double x = in[static_cast<size_t>(j) * channels + c] - 2048.0;
            double y = 0, stored = 0;
            if (rateFlag != 0) {
                y = 0.01910810568915 * x + 1.950306438271 * y1 - 0.9617837886217 * y2 - 0.01910810568915 * x2;
                stored = y;
            } else {
                y = x - x2 + 1.87635 * y1 - 0.9216 * y2;
                // Only the stored value is scaled down; the feedback through y1 and y2 needs the
                // unscaled y.
                stored = y / 13.0;
            }
            out[static_cast<size_t>(j) * channels + c] =
                static_cast<int16_t>(std::clamp(std::trunc(stored), -32768.0, 32767.0));
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
        }
    }
}

// Takes every tenth sample, so n points span the ten windows of a candidate. The score is the mean
// distance from the mean, over the first two channels at most.
int NoiseScore(const int16_t* samples, int channels, int n, int start)
{
    double sum = 0;
    int used = 0;
    for (int c = 0; c < std::min(channels, 2); ++c) {
        std::vector<int> points(static_cast<size_t>(n));
        long long total = 0;
        for (int i = 0; i < n; ++i) {
            points[static_cast<size_t>(i)] = samples[static_cast<size_t>(start + i * 10) * channels + c];
            total += points[static_cast<size_t>(i)];
        }
        const int mean = static_cast<int>(total / n);
        const int hi = *std::max_element(points.begin(), points.end());
        const int lo = *std::min_element(points.begin(), points.end());
        const int quarter = std::abs(hi - lo) / 4;
        double s = 0;
        int count = 0;
        for (int v : points) {
            // Large swings such as the QRS are left out: with a range of 800 and a mean of 2048,
            // only 1849 ... 2247 count. A flat channel has a quarter of 0 and counts nothing; if
            // no channel counts, the score is 30000.
            if (v > mean - quarter && v < mean + quarter) {
                s += std::abs(v - mean);
                ++count;
            }
        }
        if (count > 0) {
            sum += s / count;
            ++used;
        }
    }
    return used == 0 ? 30000 : static_cast<int>(sum / used);
}

} // namespace

int FindBestEcgSegment(const int16_t* samples, int channels, int samplesPerChannel, int16_t* filteredOut, int rateFlag)
{
    if (samples == nullptr || channels < 1 || channels > 18 || samplesPerChannel <= 0)
        return 0;
    // One window is one second at either rate; an incomplete last second is not scored.
    const int n = rateFlag != 0 ? 1000 : 500;
    const size_t total = static_cast<size_t>(channels) * samplesPerChannel;
    std::vector<int16_t> filtered(total);
    BandPass(samples, filtered.data(), channels, samplesPerChannel, rateFlag);

    const int windows = samplesPerChannel / n;
    std::vector<int> scores(static_cast<size_t>(std::max(windows, 0)));
    long long scoreSum = 0;
    for (int w = 0; w < windows; ++w) {
        long long contribution = 0;
        int contributing = 0;
        for (int c = 0; c < channels; ++c) {
            const auto at = [&](int j) { return filtered[static_cast<size_t>(w * n + j) * channels + c]; };
            int hi = at(0), lo = at(0);
            for (int j = 1; j < n; ++j) {
                const int v = at(j);
                if (v > hi)
                    hi = v;
                else if (v < lo)
                    lo = v;
            }
            const int mid = (hi + lo) / 2;
            const int third = static_cast<int16_t>(std::abs(hi - lo)) / 3;
            long long sum = 0;
            int count = 0;
            for (int j = 0; j < n; ++j) {
                const int v = at(j);
                // Only values outside the middle band count, which favours QRS peaks. With hi 600
                // and lo -300, mid is 150 and third 300, so values above 450 or below -150 are
                // averaged by size.
                if (v > mid + third || v < mid - third) {
                    sum += std::abs(v);
                    ++count;
                }
            }
            if (count > 0) {
                contribution += sum / count;
                ++contributing;
            }
        }
        scores[static_cast<size_t>(w)] = contributing > 0 ? static_cast<int>(contribution / contributing) : 0;
        scoreSum += scores[static_cast<size_t>(w)];
    }
    const long long base = scoreSum / std::max(windows, 1);

    std::vector<int> candidates;
    // The demand falls from 90 % of the mean score to 10 % until four starts are found. With a
    // mean of 500, the first level asks for more than 450 in all ten windows. Starts found at a
    // higher level stay in the list and are not added twice.
    for (int level = 9; level >= 1; --level) {
        for (int j = 0; j < windows - 10; ++j) {
            bool qualifies = true;
            for (int k = j; k < j + 10 && qualifies; ++k)
                qualifies = scores[static_cast<size_t>(k)] > base * level / 10;
            if (qualifies && std::find(candidates.begin(), candidates.end(), j) == candidates.end())
                candidates.push_back(j);
        }
        if (candidates.size() >= 4)
            break;
    }
    if (candidates.empty())
        return 0;
    int best = candidates.front(), bestScore = NoiseScore(samples, channels, n, best * n);
    for (size_t i = 1; i < candidates.size(); ++i) {
        const int score = NoiseScore(samples, channels, n, candidates[i] * n);
        // On equal scores the earlier candidate stays, which is the one that met the higher level
        // or began sooner.
        if (score < bestScore) {
            bestScore = score;
            best = candidates[i];
        }
    }
    if (filteredOut != nullptr)
        std::copy(filtered.begin(), filtered.end(), filteredOut);
    return best * n;
}

uint32_t FindStripPosition(const std::string& filteredPath, int leadCount)
{
    if (leadCount < 1 || leadCount > 18)
        return 0;
    // 40000 bytes a lead are 20000 samples, 20 s at the rate flag of 1 used below.
    const uint32_t blockBytes = static_cast<uint32_t>(leadCount) * 40000;
    std::vector<int16_t> block(blockBytes / 2);
    for (uint32_t offset = 0;; offset += blockBytes) {
        const uint32_t read = ReadSampleBlock(filteredPath, block.data(), offset, blockBytes, leadCount);
        if (read == 0)
            return 0;
        const int perLead = static_cast<int>(read / static_cast<uint32_t>(leadCount) / 2);
        const int start = FindBestEcgSegment(block.data(), leadCount, perLead, nullptr, 1);
        // Starts are multiples of 1000, so the first one accepted is 2000; 0 and 1000 send the
        // search to the next block. With 12 leads, start 3000 in the second block gives 480000 +
        // 72000 = 552000.
        if (start > 1000)
            return offset + static_cast<uint32_t>(start) * static_cast<uint32_t>(leadCount) * 2;
        // A short read marks the last block.
        if (read < blockBytes)
            return 0;
    }
}

bool EnsureStripPosition(const std::string& ecgPosPath, const std::string& filteredPath, int leadCount)
{
    std::error_code error;
    if (std::filesystem::exists(ecgPosPath, error) || !std::filesystem::exists(filteredPath, error))
        return true;
    // A search without a result is written too, as position 0.
    return WriteStripPosition(ecgPosPath, FindStripPosition(filteredPath, leadCount));
}
