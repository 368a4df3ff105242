// Analysis files left short by a run cut off part-way are told from whole
// ones by their lengths; a write that fails fails the re-analysis instead
// of leaving a part of the recording as the analysis copy.
#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

void WriteZeros(const std::string& path, size_t bytes)
{
    testfiles::WriteBytes(path, std::vector<uint8_t>(bytes, 0));
}

} // namespace

// The chain writes one output per input from the 3000th input on, in whole
// blocks of 1000 samples.
TEST(AnalysisFileCheck, TheChainCopyLengthFollowsFromTheRecording)
{
    struct Case {
        int64_t rawBytes;
        int channels;
        int64_t copyBytes;
    } cases[] = {
        {900000LL * 24, 12, 897000LL * 24},  // 900 s: 897001 outputs, 897 blocks
        {3999LL * 24, 12, 1000LL * 24},      // exactly one block of outputs
        {3998LL * 24, 12, 0},                // 999 outputs: no block
        {3999LL * 24 + 23, 12, 1000LL * 24}, // a part sample at the end is no sample
        {10000LL * 36, 18, 7000LL * 36},
        {65000LL * 6, 3, 62000LL * 6},
        {0, 12, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChainCopyBytes(c.rawBytes, c.channels), c.copyBytes) << c.rawBytes << " bytes, " << c.channels;
}

TEST(AnalysisFileCheck, ShortFilesAreToldFromWholeOnes)
{
    TempFolder temp;
    const CasePaths paths = MakeCasePaths(temp.Path());
    const size_t raw = 20000 * 24; // 20 s of 12 leads: 17 blocks of the chain
    const size_t chain = 17000 * 24;
    struct Case {
        const char* what;
        int64_t raw, copy, index, beats; // -1: no such file
        bool cut;
    } cases[] = {
        {"a copy the chain made", raw, chain, 28 * 20, 504 * 18, false},
        {"a byte copy of the recording", raw, raw, 28 * 20, 504 * 18, false},
        {"never analysed", raw, -1, -1, -1, false},
        {"no recording to judge the copy by", -1, 5000, 28, 504, false},
        {"the copy a block short", raw, chain - 24000, 28 * 20, 504 * 18, true},
        {"the copy cut mid-block", raw, 6144 * 24, 28 * 20, 504 * 18, true},
        {"an empty copy", raw, 0, 28 * 20, 504 * 18, true},
        {"a copy longer than the chain makes", raw, chain + 24000, 28 * 20, 504 * 18, true},
        {"a recording shorter than its copy: the recording is amiss", 1000, chain, 28 * 20, 504 * 18, false},
        {"the beat index ends in part of an entry", raw, chain, 28 * 20 + 9, 504 * 18, true},
        {"the beat records end in part of a record", raw, chain, 28 * 20, 504 * 18 - 100, true},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        for (const std::string* path : {&paths.raw[0], &paths.filtered[0], &paths.beatIndex[0], &paths.beats[0]})
            std::filesystem::remove(*path, ec);
        if (c.raw >= 0)
            WriteZeros(paths.raw[0], static_cast<size_t>(c.raw));
        if (c.copy >= 0)
            WriteZeros(paths.filtered[0], static_cast<size_t>(c.copy));
        if (c.index >= 0)
            WriteZeros(paths.beatIndex[0], static_cast<size_t>(c.index));
        if (c.beats >= 0)
            WriteZeros(paths.beats[0], static_cast<size_t>(c.beats));
        const std::string why = CutAnalysisFile(paths, kWilsonLeads, 12);
        EXPECT_EQ(!why.empty(), c.cut) << c.what << ": " << why;
        // The Frank files are another lead system's.
        EXPECT_EQ(CutAnalysisFile(paths, kFrankLeads, 3), "") << c.what;
    }
    // The reason names the file, what it holds and what it must hold.
    WriteZeros(paths.filtered[0], 6144 * 24);
    EXPECT_EQ(CutAnalysisFile(paths, kWilsonLeads, 12),
              "tmpecg.kdx holds 147456 bytes where the recording ecg.kdx of 12 channels makes 408000 (or 480000 "
              "unfiltered)");
}

// The files a whole re-analysis writes pass the check, through the filter
// chain on the caller's thread and on a thread of its own (a minute or more).
TEST(AnalysisFileCheck, WholeReanalysesPass)
{
    for (const int duration_ms : {20000, 75000}) {
        TempFolder temp;
        synth::Options options;
        options.duration_ms = duration_ms;
        options.beats = synth::RegularBeats(400, 800, duration_ms - 300);
        ASSERT_TRUE(synth::WriteCase(synth::Generate(options), temp.Path()));
        const CasePaths paths = MakeCasePaths(temp.Path());
        LeadSystemAnalysis result;
        ASSERT_TRUE(ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, result)) << duration_ms;
        EXPECT_FALSE(result.writeFailed);
        // (duration - 2999) outputs in whole blocks of 1000, 24 bytes each.
        EXPECT_EQ(std::filesystem::file_size(paths.filtered[0]), (duration_ms - 2999) / 1000 * 1000 * 24u);
        EXPECT_EQ(CutAnalysisFile(paths, kWilsonLeads, 12), "") << duration_ms;
    }
}

// A file the run cannot write fails the run and says it was a write.
TEST(AnalysisFileCheck, AWriteThatFailsFailsTheReanalysis)
{
    synth::Options options;
    options.duration_ms = 20000;
    options.beats = synth::RegularBeats(400, 800, 19700);
    const synth::Recording recording = synth::Generate(options);
    // A folder where a file must go: no file can be written under its name.
    const auto blocked = [](const CasePaths& p) {
        return std::vector<const std::string*> {&p.filtered[0], &p.beatIndex[0], &p.beats[0], &p.summary[0]};
    };
    for (size_t k = 0; k < 4; ++k) {
        TempFolder temp;
        ASSERT_TRUE(synth::WriteCase(recording, temp.Path()));
        const CasePaths paths = MakeCasePaths(temp.Path());
        const std::string& path = *blocked(paths)[k];
        std::filesystem::create_directories(path + "/in the way");
        LeadSystemAnalysis result;
        EXPECT_FALSE(ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, result)) << path;
        EXPECT_TRUE(result.writeFailed) << path;
    }
}
