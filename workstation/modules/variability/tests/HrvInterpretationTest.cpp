// The interpretation texts of HRVResult.ini and the placeholders of the
// user's own HRV report templates.
#include "workstation/modules/variability/CCalcHRV.h"
#include "workstation/modules/variability/HrvInterpretation.h"
#include "platform/IniFile.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Every section's CONTEXTn says which section and band it is.
std::string WriteResultIni(const TempFolder& folder)
{
    std::string text;
    // The counts are the numbers of bands per section: 0..4 for LF and HF, 0..2 for LF/HF, 0..6
    // for SDNN. Every band named in the bound table below must find its key here, so a new band
    // needs a higher count.
    const std::pair<const char*, int> sections[] = {{"LF", 5}, {"HF", 5}, {"LF/HF", 3}, {"SDNN", 7}};
    for (const auto& [section, count] : sections) {
        text += std::string("[") + section + "]\r\n";
        for (int i = 0; i < count; ++i)
            text += "CONTEXT" + std::to_string(i) + "=" + section + " " + std::to_string(i) + "\r\n";
    }
    const std::string path = folder / "HRVResult.ini";
    TempFolder::WriteFile(path, text);
    return path;
}

} // namespace

TEST(HrvInterpretation, EveryBoundBelongsToTheBandNearerNormal)
{
    // The bands of HRVResult.ini, each bound with a value on it, just below
    // and just above. On a bound the value takes the band on the normal
    // side: the normal band holds both its bounds.
    const double e = 0.01;
    const struct {
        int kind;
        double bound;
        int below, on, above;
    } table[] = {
        // LF: <338 2 | 338..754 1 | 754..1586 0 | 1586..2002 3 | >2002 4
        {kHrvJudgeLF, 338, 2, 1, 1},
        {kHrvJudgeLF, 754, 1, 0, 0},
        {kHrvJudgeLF, 1586, 0, 0, 3},
        {kHrvJudgeLF, 2002, 3, 3, 4},
        // HF: <356 2 | 356..772 1 | 772..1178 0 | 1178..1381 3 | >1381 4
        {kHrvJudgeHF, 356, 2, 1, 1},
        {kHrvJudgeHF, 772, 1, 0, 0},
        {kHrvJudgeHF, 1178, 0, 0, 3},
        {kHrvJudgeHF, 1381, 3, 3, 4},
        // LF/HF: <1.5 1 | 1.5..2 0 | >2 2
        {kHrvJudgeLFHF, 1.5, 1, 0, 0},
        {kHrvJudgeLFHF, 2, 0, 0, 2},
        // SDNN: <24 3 | 24..63 2 | 63..102 1 | 102..180 0 | 180..219 4 |
        // 219..258 5 | >258 6
        {kHrvJudgeSDNN, 24, 3, 2, 2},
        {kHrvJudgeSDNN, 63, 2, 1, 1},
        {kHrvJudgeSDNN, 102, 1, 0, 0},
        {kHrvJudgeSDNN, 180, 0, 0, 4},
        {kHrvJudgeSDNN, 219, 4, 4, 5},
        {kHrvJudgeSDNN, 258, 5, 5, 6},
    };
    TempFolder folder;
    const CIniFile ini(WriteResultIni(folder));
    // row.kind indexes this array, so its order has to follow the kHrvJudge constants. The names
    // must also match those in WriteResultIni, because the expected text is built from them: LF at
    // 1586 gives "LF 0" and CR LF.
    const char* const sections[] = {"LF", "HF", "LF/HF", "SDNN"};
    for (const auto& row : table) {
        const std::string where = std::string(sections[row.kind]) + " at " + std::to_string(row.bound);
        // The step e has to stay smaller than the narrowest band, 0.5 wide for LF/HF, or a
        // neighbouring value would skip a band.
        EXPECT_EQ(HrvInterpretationBand(row.bound - e, row.kind), row.below) << where;
        EXPECT_EQ(HrvInterpretationBand(row.bound, row.kind), row.on) << where;
        EXPECT_EQ(HrvInterpretationBand(row.bound + e, row.kind), row.above) << where;
        // The text is that band's entry with CR LF.
        EXPECT_EQ(HrvInterpretationText(ini, row.bound, row.kind),
                  std::string(sections[row.kind]) + " " + std::to_string(row.on) + "\r\n")
            << where;
    }
}

TEST(HrvInterpretation, NothingToSayGivesAnEmptyText)
{
    TempFolder folder;
    const std::string path = WriteResultIni(folder);
    // NaN compares false with every bound, so a bare chain of comparisons would still end in some
    // band; -1 keeps it apart from all of them.
    EXPECT_EQ(HrvInterpretationBand(std::nan(""), kHrvJudgeLF), -1);
    // The kinds run from 0 to 3, so 4 is the first one without a section.
    EXPECT_EQ(HrvInterpretationBand(1000, 4), -1);
    EXPECT_EQ(HrvInterpretationText(path, std::nan(""), kHrvJudgeLF), "");
    EXPECT_EQ(HrvInterpretationText(folder / "missing.ini", 1000, kHrvJudgeLF), "");
    // A section without the band's key.
    TempFolder::WriteFile(path, "[LF]\r\nCONTEXT1=low\r\n");
    // 1000 lies in 754..1586, band 0, while the rewritten section holds only CONTEXT1. 500 lies in
    // 338..754, band 1, and finds its text.
    EXPECT_EQ(HrvInterpretationText(path, 1000, kHrvJudgeLF), "");
    EXPECT_EQ(HrvInterpretationText(path, 500, kHrvJudgeLF), "low\r\n");
}

TEST(HrvInterpretation, NormsHoldBothBoundsInside)
{
    // Classes rise with the value, 0 below the norm, 1 inside, 2 above, unlike the bands, where 0
    // is normal. The bounds are mean -/+ deviation: 1170 - 416 = 754 and 1170 + 416 = 1586.
    const struct {
        double value;
        int cls;
    } table[] = {{753.99, 0}, {754, 1}, {1586, 1}, {1586.01, 2}};
    for (const auto& row : table)
        EXPECT_EQ(HrvClassifyAgainstNorm(row.value, kHrvLFNorm.mean, kHrvLFNorm.deviation), row.cls) << row.value;
    EXPECT_EQ(HrvRatioClass(1.49), 0);
    EXPECT_EQ(HrvRatioClass(1.5), 1);
    EXPECT_EQ(HrvRatioClass(2.0), 1);
    EXPECT_EQ(HrvRatioClass(2.01), 2);
}

TEST(HrvInterpretation, TemplatePlaceholdersTakeTextsWordsAndArrows)
{
    TempFolder folder;
    const CIniFile ini(WriteResultIni(folder));
    double params[kHrvParamCount] = {};
    params[kHrvSDNN] = 150;
    params[kHrvRMSSD] = 40;
    params[kHrvTotalPower] = 2000;
    params[kHrvLF] = 1586; // mean + deviation: inside the norm, normal band
    params[kHrvHF] = 700;
    params[kHrvLFHF] = 1.5;

    // Text and word placeholders are replaced where they stand, at each occurrence. A number
    // placeholder replaces the whole text, so "TP " and " ms2" vanish too. The number has two
    // decimals, a space and an arrow; inside the norm the arrow is empty and the space stays, as
    // in "1.50 ".
    const struct {
        const char* text;
        std::string filled;
    } table[] = {
        {"LF: %CLF%HF: %CHF%", "LF: LF 0\r\nHF: HF 1\r\n"},
        {"%CLF/HF%%CSDNN%", "LF/HF 0\r\nSDNN 0\r\n"},
        {"%LOWHIGHT% %INCREACE% / %HLOWHIGHT% %HINCREACE%", "属于 正常 / 低于 下降"},
        {"%ENLAGE%, %BALANCE%, %ENLAGE%", "在1.5与2.0之间, 平衡, 在1.5与2.0之间"},
        {"TP %totalpower% ms2", "2000.00 ↓"},
        {"%LF/HF%", "1.50 "},
        {"%Sqrt%", "40.00 ↑"},
        // The first whole-text placeholder wins; the next is gone with the
        // text it stood in.
        {"%LF% and %HF%", "1586.00 "},
        {"no placeholder", "no placeholder"},
    };
    for (const auto& row : table)
        EXPECT_EQ(FillHrvPlaceholders(row.text, params, ini), row.filled) << row.text;

    // 2.5 and then 1.2 put the ratio on either side of 1.5..2, so the words and the arrow must
    // follow the changed value.
    params[kHrvLFHF] = 2.5;
    EXPECT_EQ(FillHrvPlaceholders("%ENLAGE% %BALANCE%", params, ini), "大于2.0 失衡");
    EXPECT_EQ(FillHrvPlaceholders("%LF/HF%", params, ini), "2.50 ↑");
    params[kHrvLFHF] = 1.2;
    EXPECT_EQ(FillHrvPlaceholders("%ENLAGE%", params, ini), "小于1.5");
    EXPECT_EQ(FillHrvPlaceholders("%LF/HF%", params, ini), "1.20 ↓");
    // Without parameters the text comes back with its placeholders unfilled.
    EXPECT_EQ(FillHrvPlaceholders("%LF%", nullptr, ini), "%LF%");
}
