// The review's report through custom report templates and across the
// paper: field texts and wave state handed to the template, the events and
// routine pages, the template's own paper, and the landscape built-in page.

#include "platform/AtomicFile.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/ReportTemplatePrep.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/CReportBoxRenderer.h"
#include "workstation/reportpages/ReviewReport.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Test names put this in front of kRoutine to name an events template; without it, the name is
// that of the routine template beside it.
const std::string kEvents = "\xE5\xBF\x83\xE7\x94\xB5\xE4\xBA\x8B\xE4\xBB\xB6\xE4\xB8\x8E"; // the events part
const std::string kRoutine = "\xE5\xB8\xB8\xE8\xA7\x84\xE5\xBF\x83\xE7\x94\xB5";            // routine ECG

// The paper line comes first and each line ends in CRLF. The ASSERT only leaves this helper: a
// failed write marks the test failed, but the caller runs on.
void WriteTemplate(const std::string& path, const std::string& paper, const std::vector<std::string>& lines)
{
    std::string text = paper + "\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    ASSERT_TRUE(WriteFileAtomically(path, text));
}

// A 12-lead sample file of 10 s with a 1-mV pulse every second.
std::string WriteSamples(TempFolder& folder)
{
    const std::string path = folder.File("tmpecg.kdx");
    std::vector<int16_t> s(10000 * 12);
    // Samples are interleaved by frame: lead 2 of frame 1000 is at index 12002. Frames 0 to 59 of
    // each thousand hold 2492, the rest 2048, the same in all 12 leads.
    for (int f = 0; f < 10000; ++f)
        for (int k = 0; k < 12; ++k)
            s[static_cast<size_t>(f) * 12 + k] = static_cast<int16_t>(2048 + (f % 1000 < 60 ? 444 : 0));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the caller gets the path. The size is in bytes, two per sample: 240000.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
    return path;
}

ReviewTemplateJob MakeJob(const std::string& templatePath, const std::string& samples)
{
    ReviewTemplateJob job;
    job.templatePath = templatePath;
    job.checkTime.wYear = 2024;
    job.checkTime.wMonth = 3;
    job.checkTime.wDay = 4;
    // The number after a label's caption in the template picks the slot here. Only 0 and 6 are
    // filled, so a wrong index would print an empty value.
    job.fieldTexts.assign(59, "");
    job.fieldTexts[0] = "Jane Roe";
    job.fieldTexts[6] = "CASE-77";
    job.wave.leadCount = 12;
    job.wave.leadShown.assign(18, 1);
    job.wave.sampleFile = samples;
    job.wave.speedIndex = 1;
    job.wave.gain = 10;
    // The first 12 entries are row centres as fractions of the height: 1/24, 3/24 up to 23/24.
    // Entries 12 to 17 are 0 and only bring the list to the 18 entries of leadShown.
    for (int i = 0; i < 18; ++i)
        job.wave.leadPositions.push_back(i < 12 ? (2.0 * i + 1) / 24 : 0);
    job.wave.layoutFlag = 1;
    job.eventText = "Paroxysmal run at 10:02";
    return job;
}

void SavePicture(const RgbImage& image, const std::string& name)
{
    std::filesystem::create_directories(ARTIFACT_DIR);
    CRasterSurface dc;
    ASSERT_TRUE(dc.Create(image.width, image.height));
    dc.DrawImage({0, 0, image.width, image.height}, image);
    EXPECT_TRUE(dc.SaveImage(std::string(ARTIFACT_DIR) + "/" + name, 100));
}

} // namespace

TEST(ReviewTemplate, LabelsGetFieldTextsAndBoxesTheWaveState)
{
    TempFolder folder("reviewtpl");
    const std::string samples = WriteSamples(folder);
    const std::string path = folder.File("Plain.rpt");
    // Positions are inches: left, top, right, bottom. Labels are later addressed by their order in
    // this list, counted from 0, so the event label is number 2; moving a line changes the indexes
    // used below.
    WriteTemplate(path, "paper:210,297",
                  {"report_label:0.5,0.3,4,0.6,Name ,0,0,Arial,120,1,0,0,0,0,0,0",
                   "report_label:4,0.3,7.5,0.6,ID ,6,0,Arial,120,1,0,0,0,0,0,0",
                   "report_label:0.5,0.7,7.5,1,[%EVENTCONTEXT,ev,0,Arial,100,0,0,0,0,0,0,0",
                   "report_label:0.5,1.1,7.5,1.4,Title,,0,Arial,100,0,0,0,0,0,0,0",
                   "report_box:0.5,1.5,7.5,7.5,,0,0,1,0.02,0,0,0,0",
                   "report_box:0.5,7.7,7.5,10.5,,12,0,1,0.02,0,0,0,0"});
    ReviewTemplateJob job = MakeJob(path, samples);
    std::string error;
    EXPECT_EQ(ReviewTemplatePageCount(job, error), 1) << error;
    CReportGenerator engine;
    ASSERT_TRUE(PrepareReviewTemplatePage(engine, job, 1, error)) << error;
    // Preparing the page leaves the caption itself unchanged; the value joins it only in the drawn
    // output, which is why the PDF text is searched below.
    EXPECT_EQ(engine.GetObjectText(0, 0), "Name ");
    // The values: field 0 and field 6; a label without a name keeps its text;
    // the event label is left alone on a template without an event layout.
    CReportBoxRenderer boxes;
    // The renderer must be set before DrawPage, as it draws what is inside the boxes of kinds 0
    // and 12. EmptyKinds is read after drawing for the same reason.
    engine.SetBoxContentRenderer(&boxes);
    ASSERT_EQ(engine.Paginate(), 1);
    const std::string pdf = folder.File("plain.pdf");
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, pdf), 1);
    EXPECT_TRUE(boxes.EmptyKinds().empty());
    // The text check needs an outside tool. Where it is not installed the values go unchecked and
    // the rest of the test still runs.
    if (ToolAvailable("pdftotext")) {
        ASSERT_EQ(RunTool({"pdftotext", pdf, folder.File("plain.txt")}), 0);
        std::ifstream in(folder.File("plain.txt"));
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("Jane Roe"), std::string::npos);
        EXPECT_NE(text.find("CASE-77"), std::string::npos);
        EXPECT_EQ(text.find("Paroxysmal"), std::string::npos);
        EXPECT_NE(text.find("Title"), std::string::npos);
    }

    // With the template's own layout the event label shows the event text.
    job.eventMode = 1;
    // The same engine is prepared again, so the new state has to replace the old page. The label's
    // whole text becomes the event text, with nothing of the placeholder left.
    ASSERT_TRUE(PrepareReviewTemplatePage(engine, job, 1, error));
    EXPECT_EQ(engine.GetObjectText(2, 0), job.eventText);

    // The preview: the wave box carries ink, the page is the template's A4.
    const std::vector<RgbImage> pages = DrawReviewTemplatePreview(job, 5, error);
    ASSERT_EQ(pages.size(), 1u) << error;
    EXPECT_EQ(pages[0].width, CReportGenerator::PageUnits(0).cx / 5);
    // Box 0 spans 0.5 .. 7.5 x 1.5 .. 7.5 in: 60 .. 900 x 180 .. 900 px.
    EXPECT_GT(InkIn(pages[0], 80, 200, 880, 880), 2000);
    SavePicture(pages[0], "report-template-12lead.png");

    // A template that cannot be read prints nothing and says so.
    job.templatePath = folder.File("missing.rpt");
    EXPECT_EQ(ReviewTemplatePageCount(job, error), 0);
    EXPECT_FALSE(error.empty());
    // Each entry point has to fail on its own: no pages, an empty list, and false with no file
    // left behind.
    EXPECT_TRUE(DrawReviewTemplatePreview(job, 5, error).empty());
    EXPECT_FALSE(WriteReviewTemplatePdf(job, folder.File("none.pdf"), error));
    EXPECT_FALSE(std::filesystem::exists(folder.File("none.pdf")));
}

TEST(ReviewTemplate, EventsAndRoutineTemplatePrintsTwoPages)
{
    TempFolder folder("reviewtplev");
    const std::string samples = WriteSamples(folder);
    const std::string events = folder.File(kEvents + kRoutine + ".rpt");
    const std::string routine = folder.File(kRoutine + ".rpt");
    // Neither template has been written yet, so these answers come from the path alone. The
    // routine path is the events path with the first part of the name dropped, in the same folder.
    EXPECT_EQ(RoutineTemplatePath(events), routine);
    EXPECT_TRUE(IsEventsAndRoutineTemplatePath(events));
    EXPECT_FALSE(IsEventsAndRoutineTemplatePath(routine));
    // The events page lies across the paper.
    WriteTemplate(events, "paper:297,210",
                  {"report_label:0.5,0.3,7,0.6,EVENTS [%EVENTCONTEXT,ev,0,Arial,120,1,0,0,0,0,0,0",
                   "report_box:0.5,1,10.5,7,,0,0,1,0.02,0,0,0,0"});
    WriteTemplate(routine, "paper:210,297",
                  {"report_label:0.5,0.3,7,0.6,ROUTINE [%EVENTCONTEXT,ev,0,Arial,120,1,0,0,0,0,0,0",
                   "report_box:0.5,1,7.5,9,,0,0,1,0.02,0,0,0,0"});
    ReviewTemplateJob job = MakeJob(events, samples);
    job.eventWaveStyle.COL = 1;
    job.eventWaveStyle.ROW = 1;
    std::string error;
    // The second page comes from the routine template found beside the events one; the job names
    // only the first.
    EXPECT_EQ(ReviewTemplatePageCount(job, error), 2);
    CReportGenerator engine;
    ASSERT_TRUE(PrepareReviewTemplatePage(engine, job, 1, error)) << error;
    EXPECT_EQ(engine.GetPaperType(), 1);
    EXPECT_EQ(engine.GetObjectText(0, 0), job.eventText); // event text on the events page
    // Both templates carry the same kind of event label and eventMode is left at its default. Page
    // 1 still gets the event text because of its file name, while page 2 keeps its ROUTINE label.
    // The paper type going from 1 to 0 shows that the engine took over the second template.
    ASSERT_TRUE(PrepareReviewTemplatePage(engine, job, 2, error)) << error;
    EXPECT_EQ(engine.GetPaperType(), 0);
    EXPECT_NE(engine.GetObjectText(0, 0).find("ROUTINE"), std::string::npos);

    const std::vector<RgbImage> pages = DrawReviewTemplatePreview(job, 5, error);
    ASSERT_EQ(pages.size(), 2u) << error;
    EXPECT_GT(pages[0].width, pages[0].height);
    EXPECT_LT(pages[1].width, pages[1].height);
    SavePicture(pages[0], "report-template-events.png");
    SavePicture(pages[1], "report-template-routine.png");

    const std::string pdf = folder.File("both.pdf");
    ASSERT_TRUE(WriteReviewTemplatePdf(job, pdf, error)) << error;
    if (ToolAvailable("qpdf"))
        EXPECT_EQ(CheckedPdfPageCount(pdf), 2);

    // The report file is the template's first page as named: one page, no
    // routine page, in PDF and as a picture.
    ReviewReport report;
    report.data.patient.CaseID = "EV-1";
    ReviewFileSettings settings;
    settings.saveFolder = folder.File("files");
    settings.stamp = "20240304_101010";
    // The settings keep a pointer, so the job must outlive both writes below. The report itself
    // holds no samples here; the page comes from the job.
    settings.templateJob = &job;
    ReviewFileOutcome outcome;
    ASSERT_TRUE(WriteReviewReportFile(report, settings, "", outcome, error)) << error;
    if (ToolAvailable("qpdf"))
        EXPECT_EQ(CheckedPdfPageCount(outcome.report), 1);
    settings.picType = 3;
    ASSERT_TRUE(WriteReviewReportFile(report, settings, "", outcome, error)) << error;
    // Picture type 3 gives a PNG. The ASSERT above matters: on a path shorter than four characters
    // the subtraction would wrap and substr would throw.
    EXPECT_EQ(outcome.report.substr(outcome.report.size() - 4), ".png");
    EXPECT_TRUE(std::filesystem::exists(outcome.report));

    // Send makes the PDF of both pages and counts it.
    ReviewSendOutcome sent;
    CCaseReadState state;
    ASSERT_TRUE(state.Open(folder.Path()));
    ASSERT_TRUE(MakeReviewPdfReport(report, state, true, sent, error, &job)) << error;
    EXPECT_EQ(sent.pdf, folder.File("ECG.pdf"));
    if (ToolAvailable("qpdf"))
        EXPECT_EQ(CheckedPdfPageCount(sent.pdf), 2);
    // Two pages count as one report, and the two files written earlier don't count.
    EXPECT_EQ(ReviewReportCount(folder.Path()), 1);
}

TEST(ReviewTemplate, LandscapeBuiltInPageIsTurnedOntoTheSheet)
{
    // Even for landscape the sheet rectangle is taller than wide: the page is turned onto an
    // upright sheet. The preview below isn't turned, so it is wider than tall.
    EXPECT_EQ(ReviewPageRect(1), (ReportRect {0, 0, 4283, 6058}));

    // The demo-sized synthetic case: the built-in page in landscape.
    TempFolder folder("reviewland");
    WriteSamples(folder);
    ReviewReport report;
    report.landscape = 1;
    // The orientation is held in two places, and the test changes both together each time.
    report.options.landscape = true;
    report.data.channels = 12;
    report.data.frames = 10000;
    report.data.samples.assign(10000 * 12, 2048);
    for (int f = 0; f < 10000; ++f)
        if (f % 1000 < 60)
            for (int k = 0; k < 12; ++k)
                report.data.samples[static_cast<size_t>(f) * 12 + k] = 2048 + 444;
    report.data.patient.CaseID = "LAND-1";
    report.data.patient.CaseName = "Jane Roe";
    // The preview shows the landscape page upright.
    const RgbImage picture = DrawReviewPreview(report, 5);
    // Integer division: 7008 / 5 is 1401 and 4950 / 5 is 990.
    EXPECT_EQ(picture.width, 7008 / 5);
    EXPECT_EQ(picture.height, 4950 / 5);
    SavePicture(picture, "report-landscape-a4.png");
    report.landscape = 0;
    report.options.landscape = false;
    const RgbImage portrait = DrawReviewPreview(report, 5);
    EXPECT_EQ(portrait.width, 4950 / 5);
    // Back to landscape, or the file written below would be the portrait page.
    report.landscape = 1;
    report.options.landscape = true;

    ReviewFileSettings settings;
    settings.saveFolder = folder.File("out");
    settings.picType = 0;
    settings.stamp = "20240304_101010";
    ReviewFileOutcome outcome;
    std::string error;
    ASSERT_TRUE(WriteReviewReportFile(report, settings, "", outcome, error)) << error;
    EXPECT_TRUE(std::filesystem::exists(outcome.report));
}

TEST(ReviewTemplate, EventTextNamesWhereTheStripStarts)
{
    // Frames at 1000 per second, whole seconds of the recording.
    const std::pair<int, const char*> cases[] = {
        {0, "Event at 00:00:00"},       {999, "Event at 00:00:00"}, {83500, "Event at 00:01:23"},
        {3723000, "Event at 01:02:03"}, {-5, "Event at 00:00:00"},
    };
    // Part seconds are dropped, not rounded: 999 gives 0 s and 83500 gives 83 s, shown as
    // 00:01:23. 3723000 is 3723 s, or 1 h 2 min 3 s, and a negative frame counts as 0.
    for (const auto& [frame, text] : cases)
        EXPECT_EQ(ReviewEventText("Event at", frame), text) << frame;
    // An empty caption must not leave a leading space.
    EXPECT_EQ(ReviewEventText("", 61000), "00:01:01");
    // The third argument replaces the rate of 1000: 1000 frames at 400 a second are 2.5 s, cut to
    // 2.
    EXPECT_EQ(ReviewEventText("Event at", 1000, 400), "Event at 00:00:02");
}
