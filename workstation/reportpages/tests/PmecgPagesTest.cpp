// The pacemaker ECG window's page: drawn from where the window stands, with
// its shown leads at its places, the pacing ratios it shows and, without
// the diagnosis file, the case's advice text as the conclusion.
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/PmecgPages.h"
#include "workstation/reportpages/tests/RecordingDC.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A 12-lead analysis copy of `frames` frames, lead i at 2048 + i.
std::string MakeCase(const TempFolder& folder, int frames)
{
    const std::string caseFolder = folder.File("case");
    std::filesystem::create_directories(caseFolder);
    std::vector<int16_t> samples(static_cast<size_t>(12 * frames));
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<int16_t>(2048 + k % 12);
    std::ofstream(MakeCasePaths(caseFolder).filtered[0], std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    return caseFolder;
}

// Texts drawn in boxes too (the diagnosis block).
class TextsDC : public box_test::RecordingDC {
public:
    int DrawText(const std::string& text, ReportRect& rect, int format) override
    {
        if (!(format & kDtCalcRect))
            texts.push_back({rect.left, rect.top, text});
        return CReportDeviceBase::DrawText(text, rect, format);
    }
    using CReportDC::DrawText;
};

bool HasText(const box_test::RecordingDC& dc, const std::string& text)
{
    for (const auto& t : dc.texts)
        if (t.text.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(PmecgPage, DrawsWhatTheWindowShows)
{
    TempFolder folder("pmecg-page");
    const std::string caseFolder = MakeCase(folder, 8000);
    std::ofstream(caseFolder + "/Ecg_advice.txt") << "Paced rhythm";
    PmecgPageView view;
    view.startOffset = 2000 * 24 + 7; // inside frame 2000
    view.speedIndex = 1;
    view.gainIndex = 2; // 20 mm/mV
    view.leadShown = {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    view.leadPositions = {0, 0, 0, 0, 0.1, 0.3, 0.5, 0.7, 0, 0, 0, 0};
    view.hasRatios = true;
    view.ratios = {0.25, 0, 0, 0.5, 0, 0, 0, 0.25};
    PrintContext context;
    context.currentCase.CaseID = "case";
    context.currentCase.CasePace = "1";
    PmecgPage page;
    std::string error;
    ASSERT_TRUE(LoadPmecgPage(caseFolder, 12, view, context, page, error)) << error;
    EXPECT_EQ(page.options.startFrame, 2000);
    EXPECT_EQ(page.options.gain, 20);
    EXPECT_EQ(page.options.pageMode, 2);
    EXPECT_EQ(page.data.conclusion, "Paced rhythm");

    TextsDC dc;
    const EcgPageLayout layout = DrawPmecgPage(dc, {0, 0, 4950, 7008}, page);
    // Only the four shown leads, from the window's first frame (each row
    // leaves its first 30 x 250 / 25 = 300 samples to the lead's name), one
    // above the other in the window's order.
    ASSERT_EQ(layout.traces.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.traces[i].lead, static_cast<int>(4 + i));
        EXPECT_EQ(layout.traces[i].firstFrame, 2000 + 300);
    }
    for (size_t i = 1; i < 4; ++i)
        EXPECT_GT(layout.traces[i].baseline, layout.traces[i - 1].baseline);
    // The ratios shown, and the title of the pacemaker page.
    EXPECT_TRUE(HasText(dc, "DD:  25.00%"));
    EXPECT_TRUE(HasText(dc, "VP:  50.00%"));
    EXPECT_TRUE(HasText(dc, "VO:  25.00%"));
    EXPECT_TRUE(HasText(dc, "Paced rhythm"));
}

TEST(PmecgPage, WithoutSamplesThereIsNoPage)
{
    TempFolder folder("pmecg-page");
    PmecgPage page;
    std::string error;
    EXPECT_FALSE(LoadPmecgPage(folder.File("none"), 12, PmecgPageView {}, PrintContext {}, page, error));
    EXPECT_FALSE(error.empty());
}

TEST(PmecgPage, OneLeadAloneOnTheSingleLeadPage)
{
    TempFolder folder("pmecg-page");
    const std::string caseFolder = MakeCase(folder, 8000);
    PmecgPageView view;
    view.singleLead = 7; // V2
    PmecgPage page;
    std::string error;
    ASSERT_TRUE(LoadPmecgPage(caseFolder, 12, view, PrintContext {}, page, error)) << error;
    TextsDC dc;
    const EcgPageLayout layout = DrawPmecgPage(dc, {0, 0, 4950, 7008}, page);
    ASSERT_FALSE(layout.traces.empty());
    for (const EcgTraceInfo& trace : layout.traces)
        EXPECT_EQ(trace.lead, 7);
}

namespace {

// Records each text's box as the page's font measured it when written.
class BoxesDC : public TextsDC {
public:
    struct Box {
        std::string text;
        ReportRect rect;
    };
    std::vector<Box> boxes;
    bool TextOut(int x, int y, const std::string& text) override
    {
        const ReportSize extent = GetTextExtent(text);
        boxes.push_back({text, {x, y, x + extent.cx, y + extent.cy}});
        return TextsDC::TextOut(x, y, text);
    }
};

bool IsRowTime(const std::string& text)
{
    return text.size() == 8 && text[2] == ':' && text[5] == ':';
}

} // namespace

// The single-lead page's row times sat on each row's baseline, so the trace
// ran through them, in the preview and on paper: no line of the page may
// cross a time's box, whether the trace is flat or spiked under it.
TEST(PmecgPage, TheSingleLeadPagesTimesStandClearOfTheTraces)
{
    const struct {
        const char* what;
        int spikeEvery; // frames; 0 flat
    } rows[] = {{"flat", 0}, {"spikes", 150}, {"dense spikes", 40}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder folder("pmecg-times");
        const std::string caseFolder = folder.File("case");
        std::filesystem::create_directories(caseFolder);
        const int frames = 60000;
        std::vector<int16_t> samples(static_cast<size_t>(12 * frames), 2048);
        for (int f = 0; row.spikeEvery != 0 && f < frames; ++f)
            if (f % row.spikeEvery < 12)
                samples[static_cast<size_t>(f) * 12 + 7] = 2048 + 600;
        std::ofstream(MakeCasePaths(caseFolder).filtered[0], std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
        PmecgPageView view;
        view.singleLead = 7;
        PmecgPage page;
        std::string error;
        ASSERT_TRUE(LoadPmecgPage(caseFolder, 12, view, PrintContext {}, page, error)) << error;
        BoxesDC dc;
        DrawPmecgPage(dc, {0, 0, 4950, 7008}, page);
        int times = 0;
        for (const BoxesDC::Box& box : dc.boxes) {
            if (!IsRowTime(box.text))
                continue;
            ++times;
            const ReportRect& r = box.rect;
            for (const auto& line : dc.polylines)
                for (size_t i = 0; i + 1 < line.size(); ++i) {
                    const ReportPoint& p = line[i];
                    const ReportPoint& q = line[i + 1];
                    const bool across = std::max(p.x, q.x) >= r.left && std::min(p.x, q.x) <= r.right &&
                                        std::max(p.y, q.y) >= r.top && std::min(p.y, q.y) <= r.bottom;
                    ASSERT_FALSE(across) << box.text << " at " << r.left << "," << r.top << " is crossed by (" << p.x
                                         << "," << p.y << ")-(" << q.x << "," << q.y << ")";
                }
        }
        EXPECT_GE(times, 2);
        // Nor does a time lie over another text (the lead's name).
        for (const BoxesDC::Box& time : dc.boxes) {
            if (!IsRowTime(time.text))
                continue;
            for (const BoxesDC::Box& other : dc.boxes) {
                if (&other == &time || other.text.empty())
                    continue;
                const bool over = time.rect.left < other.rect.right && other.rect.left < time.rect.right &&
                                  time.rect.top < other.rect.bottom && other.rect.top < time.rect.bottom;
                EXPECT_FALSE(over) << time.text << " lies over " << other.text;
            }
        }
    }
}
