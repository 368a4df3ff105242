/*
 * Judges from file lengths alone whether a lead system's analysis files were cut short. The
 * filtered copy is checked first, then the beat index, then the beat records, and the first fault
 * found is the one reported.
 */
#include "workstation/analysis/AnalysisFileCheck.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatIndexEntry.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CWaveAnalyze.h"

#include <filesystem>

namespace {

std::string NameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// Rule 2.
std::string CutRecords(const std::string& path, int64_t recordBytes)
{
    const int64_t length = analysis::FileLength(path);
    // A missing file (-1) and an empty one both pass; 60 bytes of 28-byte entries leave 4 over and
    // are reported.
    if (length < 0 || length % recordBytes == 0)
        return {};
    return NameOf(path) + " holds " + std::to_string(length) + " bytes, not a whole number of " +
           std::to_string(recordBytes) + "-byte records";
}

} // namespace

int64_t ChainCopyBytes(int64_t rawBytes, int channels)
{
    if (channels < 1 || rawBytes <= 0)
        return 0;
    const int64_t frameBytes = 2LL * channels;
    // With the start at input 3000 and blocks of 1000, 10500 frames of 12 channels (252000 bytes)
    // give 7501 outputs, so 7 whole blocks, or 168000 bytes, are expected.
    const int64_t outputs = rawBytes / frameBytes - (CWaveAnalyze::kCopyStartInput - 1);
    if (outputs < CWaveAnalyze::kBlock)
        return 0;
    return outputs / CWaveAnalyze::kBlock * CWaveAnalyze::kBlock * frameBytes;
}

std::string CutAnalysisFile(const CasePaths& paths, int leadSystem, int channels)
{
    const int ls = leadSystem == kFrankLeads ? kFrankLeads : kWilsonLeads;
    const int64_t copy = analysis::FileLength(paths.filtered[ls]);
    const int64_t raw = analysis::FileLength(paths.raw[ls]);
    // A missing recording has length -1, so this test fails and the copy goes unjudged. An empty
    // copy passes if the recording is too short for one block, as the expected length is then 0
    // too.
    if (copy >= 0 && copy < raw) {
        const int64_t chain = ChainCopyBytes(raw, channels);
        if (copy != chain)
            return NameOf(paths.filtered[ls]) + " holds " + std::to_string(copy) + " bytes where the recording " +
                   NameOf(paths.raw[ls]) + " of " + std::to_string(channels) + " channels makes " +
                   std::to_string(chain) + " (or " + std::to_string(raw) + " unfiltered)";
    }
    std::string cut = CutRecords(paths.beatIndex[ls], static_cast<int64_t>(BeatIndexEntry::kSize));
    if (cut.empty())
        cut = CutRecords(paths.beats[ls], static_cast<int64_t>(BeatRecord::kSize));
    return cut;
}
