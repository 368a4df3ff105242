// The name/value pairs the module tool prints for a case folder.
#include "workstation/modules/variability/VariabilityCaseResults.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using beatfiles::Beat;
using beatfiles::Case;

namespace {

// Keeps the order and any repeated name, both of which the maps used to look up the values would
// lose.
std::vector<std::string> Names(const CaseResultPairs& pairs)
{
    std::vector<std::string> names;
    for (const auto& pair : pairs)
        names.push_back(pair.first);
    return names;
}

} // namespace

TEST(VariabilityCaseResults, HrvPairsOfAnAlternatingSeries)
{
    // 800, 860, ... with one ventricular beat: its two intervals excluded,
    // every other difference +-60 ms.
    std::vector<int> rr;
    for (int i = 0; i < 200; ++i)
        rr.push_back(i % 2 == 0 ? 800 : 860);
    // 200 intervals lie between 201 beats, which is the beat count expected below.
    std::vector<Beat> beats = beatfiles::BeatsFromIntervals(rr);
    // The intervals into and out of this beat drop out. They are neighbours, so the 800/860
    // alternation carries on across the gap and the differences stay at 60 ms on either side.
    beats[100].kind = 2;
    Case c;
    c.Write(beats);
    const CaseResultPairs pairs = HrvCaseResults(MakeCasePaths(c.folder.Path()), 12);
    EXPECT_EQ(Names(pairs),
              (std::vector<std::string> {
                  "beats",     "duration_s",     "NN_count",  "excluded_count", "mean_NN_ms", "SDNN_ms",   "RMSSD_ms",
                  "SDSD_ms",   "pNN10_pct",      "pNN20_pct", "pNN30_pct",      "pNN40_pct",  "pNN50_pct", "pNN60_pct",
                  "pNN70_pct", "TotalPower_ms2", "VLF_ms2",   "LF_ms2",         "HF_ms2",     "LF_HF",     "caveats"}));
    const std::map<std::string, std::string> values(pairs.begin(), pairs.end());
    EXPECT_EQ(values.at("beats"), "201");
    // 100 x 800 + 100 x 860 = 166 000 ms: the excluded intervals still count towards the duration.
    EXPECT_EQ(values.at("duration_s"), "166.000");
    EXPECT_EQ(values.at("NN_count"), "198");
    EXPECT_EQ(values.at("excluded_count"), "2");
    EXPECT_EQ(values.at("RMSSD_ms"), "60.000");
    EXPECT_EQ(values.at("pNN50_pct"), "100.000");
    // Only differences above the limit count, not those equal to it: 60 ms is over 50 but not over
    // 60.
    EXPECT_EQ(values.at("pNN60_pct"), "0.000");
    EXPECT_EQ(values.at("caveats"), "IDS_TXT_HRV_CAVEAT_VLF");
    // Reading leaves no result file behind.
    EXPECT_FALSE(std::filesystem::exists(c.paths.hrv));
}

TEST(VariabilityCaseResults, HrtPairsWithAndWithoutEvents)
{
    Case c;
    std::vector<Beat> beats;
    int position = 0;
    // Three normal beats before the premature one and twenty after it are the least that makes an
    // event. These are 24 records, and the event's window is records 1 .. 23, so RR[4] and RR[5]
    // are records 5 and 6.
    const std::string kinds = "NNNV" + std::string(20, 'N');
    for (size_t i = 0; i < kinds.size(); ++i) {
        // RR[0], RR[1] 1000; coupling 600; pause 1400; RR[4], RR[5] 980.
        const int rr = i == 3 ? 600 : i == 4 ? 1400 : (i == 5 || i == 6) ? 980 : 1000;
        position += rr;
        beats.push_back({kinds[i] == 'V' ? 2 : 1, position, rr});
    }
    c.Write(beats);
    CaseResultPairs pairs = HrtCaseResults(MakeCasePaths(c.folder.Path()), 12);
    EXPECT_EQ(Names(pairs), (std::vector<std::string> {"events_used", "events_excluded", "TO_pct", "TS_ms_per_RR",
                                                       "heart_rate_bpm"}));
    std::map<std::string, std::string> values(pairs.begin(), pairs.end());
    EXPECT_EQ(values.at("events_used"), "1");
    // 980 ms lies within 20 % of the 1000 ms reference and the sinus intervals change by only 20
    // ms, so no filter leaves the event out.
    EXPECT_EQ(values.at("events_excluded"), "0");
    EXPECT_EQ(values.at("TO_pct"), "-2.000"); // (1960 - 2000) / 2000
    EXPECT_FALSE(std::filesystem::exists(c.paths.hrt));

    // The second call builds a new calculator and so meets the case without its beat file: the
    // event count is 0 and the averaged values turn into n/a rather than zeros.
    std::filesystem::remove(c.paths.beats[kWilsonLeads]);
    pairs = HrtCaseResults(MakeCasePaths(c.folder.Path()), 12);
    values = std::map<std::string, std::string>(pairs.begin(), pairs.end());
    EXPECT_EQ(values.at("events_used"), "0");
    EXPECT_EQ(values.at("TO_pct"), "n/a");
    EXPECT_EQ(values.at("TS_ms_per_RR"), "n/a");
}
