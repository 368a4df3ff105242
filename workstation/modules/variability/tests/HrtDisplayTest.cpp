// What the HRT window and page show beside TO and TS: the beat counts of
// the case and which risk rows lie in their normal range, at the bounds.
#include "workstation/modules/variability/HrtDisplay.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"

#include <gtest/gtest.h>

TEST(HrtBeatCounts, CountTheRecordsTheirNormalAndVentricularBeats)
{
    beatfiles::Case c;
    std::vector<beatfiles::Beat> beats = beatfiles::BeatsFromIntervals(std::vector<int>(9, 800));
    beats[3].kind = 2;
    beats[6].kind = 2;
    beats[8].kind = 5; // neither
    c.Write(beats);
    const HrtBeatCounts counts = CountHrtBeats(c.paths.beats[kWilsonLeads]);
    EXPECT_EQ(counts.total, 10);
    EXPECT_EQ(counts.normal, 7);
    EXPECT_EQ(counts.ventricular, 2);
    const HrtBeatCounts none = CountHrtBeats(c.folder.Path() + "/missing.kdx");
    EXPECT_EQ(none.total + none.normal + none.ventricular, 0);
}

TEST(HrtRiskRows, EachRowAtItsBound)
{
    struct Case {
        double to, ts, deviation;
        int heartRate, age;
        bool onset, slope, rate, ageOk, deviationOk;
    };
    const Case cases[] = {
        // TO 0 is not above 0; TS 2.5 is not above 2.5; 75 bpm and 64 years are in range; 20.9 ms is 20.
        {0.0, 2.5, 20.9, 75, 64, true, false, true, true, false},
        {0.0001, 2.5001, 21.0, 76, 65, false, true, false, false, true},
        {-0.02, 8.0, 45.0, 60, 0, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        HrtResult r;
        r.to = c.to;
        r.ts = c.ts;
        r.deviation = c.deviation;
        r.heartRate = c.heartRate;
        const HrtRiskRows rows = HrtNormalRows(r, c.age);
        EXPECT_EQ(rows.onset, c.onset) << c.to;
        EXPECT_EQ(rows.slope, c.slope) << c.ts;
        EXPECT_EQ(rows.heartRate, c.rate) << c.heartRate;
        EXPECT_EQ(rows.age, c.ageOk) << c.age;
        EXPECT_EQ(rows.deviation, c.deviationOk) << c.deviation;
    }
}

// An age not entered read as 0 (LeadingInt of ""), a patient under 65.
TEST(HrtAge, AnAgeTextWithoutANumberIsNoAge)
{
    const std::pair<const char*, int> table[] = {{"", kUnknownAge}, {"   ", kUnknownAge}, {"unknown", kUnknownAge},
                                                 {"0", 0},          {"58", 58},           {" 72", 72},
                                                 {"65 years", 65}};
    for (const auto& [text, years] : table)
        EXPECT_EQ(HrtAgeYears(text), years) << '"' << text << '"';
}
