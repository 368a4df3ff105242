// Pace marks stand in the trace area, never on the bottom text: a paced
// case printed in every print style, live and stored, at every speed
// leaves below the trace area exactly what the same case without its pace
// flags leaves there (the speed and filters, the strip's label), and its
// marks are drawn. They once ran through "10mm/s REVIEW DFT0.05Hz".
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/StoredCaseBuffers.h"
#include "cart/printer/tests/PaperMarkers.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using paper_markers::kLine;

// Dots below the trace area: the bottom text's band and its margin.
constexpr int kBelowTraceArea = 785;

class PaceMarkPaper : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        const std::vector<int16_t> frames = synthetic::Frames(30);
        synthetic::WriteFrames(paced, frames);
        synthetic::WriteFrames(plain, frames);
        // A pacing spike 20 ms before every QRS (75 bpm, QRS 225 ms into
        // each 800-ms beat).
        std::vector<uint8_t> pace(frames.size() / 12, 0);
        for (size_t at = 205; at < pace.size(); at += 800)
            pace[at] = 1;
        std::ofstream(paced + ".pace", std::ios::binary)
            .write(reinterpret_cast<const char*>(pace.data()), static_cast<std::streamsize>(pace.size()));
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_nPrintStart = 0;
    }

    CartFolder folder;
    const std::string paced = synthetic::CaseIn(folder.Program("archive"));
    const std::string plain = paced.substr(0, paced.size() - 1) + "1";
};

TEST_P(PaceMarkPaper, MarksStayInTheTraceArea)
{
    const int style = GetParam();
    const PrintStyleLayout layout = LayoutOfPrintStyle(style);
    for (const bool stored : {false, true})
        for (int speed = 0; speed < kPrintSpeeds; ++speed) {
            const std::string name =
                "style " + std::to_string(style) + (stored ? " stored" : " live") + " speed " + std::to_string(speed);
            PaperOptions options;
            options.layout = layout.rhythm  ? PaperLayout::Rhythm
                             : layout.strip ? PaperLayout::AutoRhythm
                                            : PaperLayout::Auto;
            options.columns = layout.columns;
            options.strips = layout.rhythm ? layout.lines : 3;
            options.speed = speed;
            options.storedCase = stored;
            std::vector<uint8_t> withMarks;
            std::vector<uint8_t> without;
            ASSERT_EQ(RenderCasePaper(paced, options, &withMarks), 0) << name;
            ASSERT_EQ(RenderCasePaper(plain, options, &without), 0) << name;
            EXPECT_NE(withMarks, without) << name << ": no pace mark drawn";
            const size_t lines = std::max(withMarks.size(), without.size()) / kLine;
            long first = -1;
            for (size_t line = 0; line < lines && first < 0; ++line)
                for (int dot = kBelowTraceArea; dot < paper_markers::kDots && first < 0; ++dot)
                    if (paper_markers::Ink(withMarks, line, dot) != paper_markers::Ink(without, line, dot))
                        first = static_cast<long>(line);
            EXPECT_LT(first, 0) << name << ": a mark below the trace area at line " << first;
        }
}

INSTANTIATE_TEST_SUITE_P(Styles, PaceMarkPaper, ::testing::Range(0, kPrintStyles));

} // namespace
