/*
 * Repairs a raw recording after an electrode mix-up by loading the whole sample file, exchanging
 * or mirroring channels frame by frame in memory, and replacing the file in one atomic write. A
 * frame holds one little-endian 16-bit sample per channel. Frank leads derived earlier no longer
 * agree with a rewritten Wilson file, so RederiveFrankLeads belongs after a successful rewrite.
 */
#include "workstation/review/LeadSwap.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/FrankDerivation.h"
#include "workstation/core/LittleEndian.h"

#include <filesystem>

namespace {

// The largest raw file taken: an hour of 18 leads.
constexpr size_t kMaxRecordingBytes = size_t {3600} * 1000 * 18 * 2;

} // namespace

LeadSwapResult RewriteSwappedLeads(int left, int right, int channels, int midScale, const std::string& path)
{
    // Chest lead k sits in channel k + 5, so the last valid k is channels - 6: with 12 channels k
    // runs to 6, which is channel 11.
    if (channels < 6 || channels > 18 || left < 0 || right < 0 || left > channels - 6 || right > channels - 6)
        return LeadSwapResult::Refused;
    if ((left == 0) != (right == 0))
        return LeadSwapResult::Refused;
    if (left == right && left != 0)
        return LeadSwapResult::Unchanged;
    std::string data;
    if (ReadWholeFile(path, data, nullptr, kMaxRecordingBytes) != FileReadResult::Ok)
        return LeadSwapResult::ReadFailed;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const size_t frameBytes = 2 * static_cast<size_t>(channels);
    if (error || size != data.size() || data.size() < frameBytes)
        return LeadSwapResult::ReadFailed;
    data.resize(data.size() / frameBytes * frameBytes);
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    const size_t frames = data.size() / frameBytes;
    for (size_t f = 0; f < frames; ++f) {
        uint8_t* frame = bytes + f * frameBytes;
        const auto get = [&](int c) { return le::GetI16(frame, 2 * static_cast<size_t>(c)); };
        const auto put = [&](int c, int v) { le::PutI16(frame, 2 * static_cast<size_t>(c), static_cast<int16_t>(v)); };
        if (left == 0) {
            const int16_t i = get(0), ii = get(1), iii = get(2), avr = get(3), avl = get(4);
            put(0, 2 * midScale - i);
            put(1, iii);
            put(2, ii);
            put(3, avl);
            put(4, avr);
        } else {
            const int16_t a = get(left + 5), b = get(right + 5);
            put(left + 5, b);
            put(right + 5, a);
        }
    }
    return WriteFileAtomically(path, data) ? LeadSwapResult::Rewritten : LeadSwapResult::WriteFailed;
}

bool RederiveFrankLeads(int channels, const std::string& ecgPath, const std::string& vcgPath, bool frankRecorded)
{
    std::error_code error;
    if (frankRecorded || !std::filesystem::exists(vcgPath, error))
        return true;
    // Deriving beside the target keeps the old Frank file in place until the new one is complete.
    const std::string temporary = vcgPath + ".derive";
    std::filesystem::remove(temporary, error);
    if (DeriveVcgFromEcg(channels, ecgPath, temporary) != 1) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, vcgPath, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}
