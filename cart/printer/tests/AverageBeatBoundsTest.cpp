// The average-beat page takes its print window from fiducial words of the
// analysis file; words that point outside the 1200-frame beat must not make
// it read beyond the beat (the window is bounded to it).
#include "cart/analysis/AppFile.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/ThermalLayouts.h"
#include "cart/printer/WaveColumns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

TEST(AverageBeatBoundsTest, FiducialsOutsideTheBeatStayInsideIt)
{
    CartFolder folder;
    g_Settings = DeviceSettings();
    struct Case {
        int16_t f3, f6;
    };
    for (const Case c : {Case {32000, 32000}, Case {-32000, -32000}, Case {600, 1200}, Case {2398, -1}}) {
        auto app = std::make_unique<AppFileContents>();
        for (int f = 0; f < kBeatWindowFrames; ++f)
            app->beat[f * kLeadCount + 1] = static_cast<int16_t>(f % 300 < 20 ? 400 : 0);
        app->beatMarks.mark[3] = c.f3;
        app->beatMarks.mark[28] = c.f6;
        const std::string path = folder.File("case.app");
        std::ofstream(path, std::ios::binary) << EncodeAppFile(*app);
        std::vector<uint8_t> paper;
        SetPaperCapture(&paper);
        ASSERT_NE(initdraw(kThermalLines, kThermalDots, 1), nullptr);
        g_nX = 0;
        // As the print thread before its result pages: the pen starts
        // afresh, not where an earlier page left it.
        ClearPreviousPoints();
        PrintTask task;
        task.speed = 4;
        task.gain = 2;
        EXPECT_EQ(PrintAverageQrsFrom(path, &task, 3, 1, nullptr), 0);
        closedraw();
        SetPaperCapture(nullptr);
        // Feeds, three lead-ins and at most a whole beat per column.
        EXPECT_LE(paper.size() / 104, 2u * 144u + 3u * (324u + 1200u + 36u));
    }
}

} // namespace
