/*
 * Turns an interleaved 12-lead sample file into a three-channel vector file, block by block, so
 * memory use does not grow with the recording. The checks come first and each failure returns 0.
 * Then every block is read, decoded, multiplied by the 3 x 8 matrix, limited, encoded and written.
 * The output counts only once Commit succeeds after the last block.
 */
#include "workstation/analysis/FrankDerivation.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/AnalysisUnits.h"
#include "workstation/analysis/LittleEndian.h"
#include "platform/AtomicFile.h"
#include "workstation/core/CaseMemberFiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kMinSamples = 3000;
constexpr int kBlockSamples = 5000;
constexpr double kLimit = 2048.0;

// Channel of each coefficient column: V1 ... V6, I, II.
const int kColumns[8] = {6, 7, 8, 9, 10, 11, 0, 1};
// X and Y are the published inverse Dower rows; Z is the published row
// with every sign inverted.
const double kDower[3][8] = {
    {-0.172, -0.074, 0.122, 0.231, 0.239, 0.194, 0.156, -0.010},
    {0.057, -0.019, -0.106, -0.022, 0.041, 0.048, -0.227, 0.887},
    {0.229, 0.310, 0.246, 0.063, -0.055, -0.108, -0.022, -0.102},
};

// Truncates toward zero and limits in double precision before narrowing.
int16_t ToFrankSample(double v)
{
    // Limiting must precede the cast, because converting a double outside the int16 range is
    // undefined. For example, -3.9 becomes -3 and 2500.7 becomes 2048.
    const double t = std::trunc(v);
    return static_cast<int16_t>(std::clamp(t, -kLimit, kLimit));
}

} // namespace

int DeriveVcgFromEcg(int channels, const std::filesystem::path& ecgPath, const std::filesystem::path& vcgPath)
{
    if (ecgPath.empty() || vcgPath.empty())
        return 0;
    // Twelve is the least that works, as kColumns reads up to channel 11.
    if (channels < 12 || channels > analysis::kMaxChannels || ecgPath.empty() || vcgPath.empty())
        return 0;
    const int64_t length = analysis::FileLength(ecgPath);
    if (length < 0)
        return 0;
    // Division drops an incomplete last sample: 72010 bytes of 12 channels are 36005 values, hence
    // 3000 whole samples, just enough to go on.
    const int64_t samples = length / 2 / channels;
    if (samples < kMinSamples)
        return 0;
    std::error_code ec;
    // An error while checking counts like an existing file, so a doubtful state never leads to
    // writing.
    if (std::filesystem::exists(vcgPath, ec) || ec)
        return 0;

    analysis::CReadOnlyFile in;
    if (!in.Open(ecgPath))
        return 0;
    CAtomicFileWriter out(vcgPath.string());
    if (!out.Open(0644))
        return 0;

    std::vector<uint8_t> inBytes(static_cast<size_t>(kBlockSamples) * channels * 2);
    std::vector<int16_t> block(static_cast<size_t>(kBlockSamples) * channels);
    std::vector<int16_t> xyz(static_cast<size_t>(kBlockSamples) * 3);
    std::vector<uint8_t> outBytes(xyz.size() * 2);
    int64_t done = 0;
    while (done < samples) {
        // The last block may be shorter: 12000 samples run as 5000, 5000 and 2000.
        const int n = static_cast<int>(std::min<int64_t>(kBlockSamples, samples - done));
        const size_t size = static_cast<size_t>(n) * channels * 2;
        // A short read ends the run before Commit, so no partial result is published.
        if (in.ReadAt(done * channels * 2, inBytes.data(), size) != static_cast<int64_t>(size))
            return 0;
        le::DecodeSamples(inBytes.data(), block.data(), static_cast<size_t>(n) * channels);
        for (int i = 0; i < n; ++i) {
            const int16_t* s = &block[static_cast<size_t>(i) * channels];
            for (int row = 0; row < 3; ++row) {
                double v = 0.0;
                // The mid-scale must be taken off each lead first. The coefficients of a row do
                // not sum to zero (X: 0.686), so an offset left in would shift the whole output
                // lead.
                for (int col = 0; col < 8; ++col)
                    v += kDower[row][col] * (s[kColumns[col]] - analysis::kWilsonMidScale);
                xyz[static_cast<size_t>(i) * 3 + row] = ToFrankSample(v);
            }
        }
        le::EncodeSamples(xyz.data(), outBytes.data(), static_cast<size_t>(n) * 3);
        if (!out.Write(std::string_view(reinterpret_cast<const char*>(outBytes.data()), static_cast<size_t>(n) * 6)))
            return 0;
        done += n;
    }
    // A Frank recording that appeared meanwhile is kept as well.
    return out.Commit(false) ? 1 : 0;
}
