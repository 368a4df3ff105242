// The HRV module's windows on a stored case of seven minutes whose RR
// intervals alternate between 800 and 900 ms, with two ventricular beats:
// opened as the module command opens it, it shows the measures of the NN
// intervals (hand-derived below) with the intervals left out counted, the
// eight panes (screenshots hrv-*.png, English and Chinese), the trend's
// segment choice reaches the tachogram, and the conclusion survives a
// re-analysis and a close and re-open.
#include "platform/AtomicFile.h"
#include "workstation/interchange/CaseInfoExport.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"
#include "workstation/modules/variability/tests/ui/support/VariabilityWindowTest.h"
#include "workstation/modules/variability/ui/CHRVDoc.h"
#include "workstation/modules/variability/ui/CHRVDotView.h"
#include "workstation/modules/variability/ui/CHRVView.h"

#include <wx/app.h>
#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

// The document templates are linked in with the start page's windows, which
// name the application object; these tests never open them.
class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

constexpr int kIntervals = 500; // 800 / 900 ms: about 7 minutes
constexpr int kVentricular[] = {100, 300};

// Beats 0 .. kIntervals with the intervals alternating 800, 900 ms, beats
// kVentricular classed ventricular.
std::vector<beatfiles::Beat> AlternatingBeats()
{
    std::vector<int> rr;
    for (int i = 0; i < kIntervals; ++i)
        rr.push_back(i % 2 == 0 ? 800 : 900);
    std::vector<beatfiles::Beat> beats = beatfiles::BeatsFromIntervals(rr);
    for (int v : kVentricular)
        beats[static_cast<size_t>(v)].kind = 2;
    return beats;
}

class HrvModuleWindow : public VariabilityWindowTest {
protected:
    void SetUp() override
    {
        VariabilityWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::vector<beatfiles::Beat> beats = AlternatingBeats();
        beatfiles::WriteBeats(paths.beats[kWilsonLeads], beats);
        // The summary: seconds, beats, mean rate.
        std::vector<uint8_t> bytes(CaseSummary::kSize);
        CaseSummary {beats.back().position / 1000, static_cast<int>(beats.size()), 71}.Encode(bytes.data());
        beatfiles::WriteBytes(paths.summary[kWilsonLeads], bytes);
        std::filesystem::remove(paths.hrv);
    }

    CHRVView* Open() { return OpenView<CHRVDoc, CHRVView>(40184); }
};

} // namespace

TEST_F(HrvModuleWindow, ShowsTheMeasuresOfTheNNIntervalsInBothLanguages)
{
    // By hand: each ventricular beat v leaves out the intervals v-1 -> v and
    // v -> v+1, so 500 - 4 = 496 NN intervals remain, 248 of each length:
    // mean 850 ms, SDNN = 50 x sqrt(496 / 495). Every difference of
    // adjacent NN intervals is +-100 ms: RMSSD 100, pNN50 100 %.
    const double sdnn = 50.0 * std::sqrt(496.0 / 495.0);
    // A template of the user's own, so the print-style button shows.
    ASSERT_TRUE(host->AddReportTemplate("HRV", "Own"));
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CHRVView* view = Open();
        ASSERT_NE(view, nullptr);
        CHRVForm* form = view->Form();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Table()->Cell(kHrvSDNN)[1], wxString::Format("%.2f", sdnn));
        EXPECT_EQ(form->Table()->Cell(kHrvRMSSD)[1], "100.00");
        EXPECT_EQ(form->Table()->Cell(kHrvPNN50)[1], "100.00");
        EXPECT_EQ(form->Table()->Cell(kHrvPNN50)[2], "%");
        // The counts behind them, and no caveat for seven minutes.
        const wxString info = form->InfoText();
        EXPECT_NE(info.find(wxString::FromUTF8(g_language.GetString("IDS_TXT_HRV_NN")) + ": 496"), wxNOT_FOUND) << info;
        EXPECT_NE(info.find(wxString::FromUTF8(g_language.GetString("IDS_TXT_HRV_EXCLUDED")) + ": 4"), wxNOT_FOUND)
            << info;
        EXPECT_TRUE(form->CaveatText().empty());
        // Every pane draws from the one calculation.
        for (int k = 0; k < 8; ++k)
            EXPECT_NE(form->Pane(k), nullptr);
        // Every command inside the window.
        for (int id : {CModuleFormView::kIdPreview, CModuleFormView::kIdPrint, CModuleFormView::kIdClose,
                       CModuleFormView::kIdPrintStyle}) {
            wxWindow* button = form->FindWindow(id);
            ASSERT_NE(button, nullptr) << id;
            EXPECT_TRUE(parent->GetScreenRect().Contains(button->GetScreenRect())) << id;
        }
        const std::string suffix = language[0] == 'E' ? "english" : "chinese";
        SaveWindowPicture(parent, "hrv-tab0-" + suffix + ".png");
        form->Tabs()->SetSelection(1);
        RunEventLoopFor(200);
        SaveWindowPicture(parent, "hrv-tab1-" + suffix + ".png");
        Close();
    }
}

TEST_F(HrvModuleWindow, AClickOnTheTrendChoosesTheTachogramsSegment)
{
    CHRVView* view = Open();
    ASSERT_NE(view, nullptr);
    CHRVForm* form = view->Form();
    form->Tabs()->SetSelection(1);
    RunEventLoopFor(200);
    CHRVDotView* trend = form->Pane(CHRVDotView::kTrend);
    CHRVDotView* tachogram = form->Pane(CHRVDotView::kTachogram);
    const wxRect plot = trend->PlotRect();
    // Segment 1 lies in the second ninth of the plot; its edge belongs to
    // no segment.
    EXPECT_EQ(trend->SegmentAt(plot.x + plot.width / 9), -1);
    const int x = plot.x + plot.width * 3 / 18;
    EXPECT_EQ(trend->SegmentAt(x), 1);
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.m_x = x;
    click.m_y = plot.y + plot.height / 2;
    click.SetEventObject(trend);
    trend->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(trend->SelectedSegment(), 1);
    EXPECT_EQ(tachogram->SelectedSegment(), 1);
    // Segment 0 ends at the first beat beyond 300 s: 1000 + 850 x 352 =
    // 300200 samples is beat 352.
    EXPECT_EQ(form->Display()->segmentEnds[0], 352);
    RunEventLoopFor(100);
    SaveWindowPicture(parent, "hrv-segment1-english.png");
}

TEST_F(HrvModuleWindow, TheConclusionSurvivesAReanalysisAndACloseAndReopen)
{
    CHRVView* view = Open();
    ASSERT_NE(view, nullptr);
    view->Form()->SetConclusion("Reduced HF power.");
    // The Reanalyse command: the view saves, the batch rewrites hrv.kdx,
    // the view loads again.
    view->SaveData();
    ASSERT_TRUE(MakeHrvFile(12, paths.hrv, paths));
    view->OnInitialUpdate();
    EXPECT_EQ(view->Form()->GetConclusion(), "Reduced HF power.");
    view->Form()->SetConclusion("Reduced HF power. Edited.");
    Close();
    EXPECT_EQ(ReadHrvConclusion(paths.hrv), "Reduced HF power. Edited.");
    HrvFileContents contents;
    ASSERT_EQ(ReadHrvFile(paths.hrv, contents), HrvFileState::Ok);
    EXPECT_EQ(contents.rr.size(), static_cast<size_t>(kIntervals));

    view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Form()->GetConclusion(), "Reduced HF power. Edited.");
}

TEST_F(HrvModuleWindow, AShortRecordingShowsItsCaveats)
{
    // Two minutes and a half: VLF is not meaningful, LF and HF are.
    std::vector<int> rr(180, 833);
    beatfiles::WriteBeats(paths.beats[kWilsonLeads], beatfiles::BeatsFromIntervals(rr));
    std::filesystem::remove(paths.summary[kWilsonLeads]);
    CHRVView* view = Open();
    ASSERT_NE(view, nullptr);
    CHRVForm* form = view->Form();
    EXPECT_NE(form->CaveatText().find(wxString::FromUTF8(g_language.GetString("IDS_TXT_HRV_CAVEAT_VLF"))), wxNOT_FOUND);
    EXPECT_EQ(form->CaveatText().find(wxString::FromUTF8(g_language.GetString("IDS_TXT_HRV_CAVEAT_LF"))), wxNOT_FOUND);
    EXPECT_TRUE(form->Table()->Cell(kHrvVLF)[1].EndsWith("*"));
    EXPECT_FALSE(form->Table()->Cell(kHrvHF)[1].EndsWith("*"));
    // 833 ms throughout: no power, so no LF/HF ratio of it.
    EXPECT_EQ(form->Table()->Cell(kHrvHF)[1], "0.00");
    EXPECT_EQ(form->Table()->Cell(kHrvLFHF)[1], "--");
    SaveWindowPicture(parent, "hrv-short-english.png");
}

// A 60-s recording showed "Length: 60s" beside "HF needs a recording of at
// least 1 minute; this one is shorter": the caveat measures the span of
// the beat intervals, which start at the first beat. It says so, and how
// long they span.
TEST_F(HrvModuleWindow, TheHfCaveatSaysHowLongTheIntervalsSpan)
{
    // 74 intervals of 800 ms: 59.2 s of intervals.
    std::vector<int> rr(74, 800);
    beatfiles::WriteBeats(paths.beats[kWilsonLeads], beatfiles::BeatsFromIntervals(rr));
    std::filesystem::remove(paths.summary[kWilsonLeads]);
    CHRVView* view = Open();
    ASSERT_NE(view, nullptr);
    std::string expected = g_language.GetString("IDS_TXT_HRV_CAVEAT_HF");
    ASSERT_NE(expected.find("{span}"), std::string::npos);
    expected.replace(expected.find("{span}"), 6, "59");
    const wxString shown = view->Form()->CaveatText();
    EXPECT_NE(shown.find(wxString::FromUTF8(expected)), wxNOT_FOUND) << shown.utf8_string();
    EXPECT_EQ(shown.find("{span}"), wxNOT_FOUND) << shown.utf8_string();
}

TEST_F(HrvModuleWindow, ItsReportIsThePageOfTheShownCalculation)
{
    CHRVView* view = Open();
    ASSERT_NE(view, nullptr);
    view->Form()->SetConclusion("Normal autonomic balance.");
    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(view->Form()->MakeReportJob(job, error)) << error;
    EXPECT_EQ(job.pageCount, 1);
    ASSERT_NE(job.hrvValues, nullptr);
    EXPECT_NEAR(job.hrvValues->sdnn, 50.0 * std::sqrt(496.0 / 495.0), 1e-9);
    EXPECT_NEAR(job.hrvValues->rmssd, 100.0, 1e-9);
    const std::string pdf = folder.Path() + "/hrv.pdf";
    ASSERT_TRUE(WriteModuleReportPdf(job, pdf, error)) << error;
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    std::filesystem::create_directories(std::string(ARTIFACT_DIR));
    EXPECT_TRUE(WriteModuleReportPicture(job, 0, std::string(ARTIFACT_DIR) + "/hrv-window-page.png", 5.0, error))
        << error;
    // Drawing the page changes nothing of what the view holds.
    EXPECT_EQ(view->Form()->GetConclusion(), "Normal autonomic balance.");
}

TEST_F(HrvModuleWindow, OwnTemplatesGetTheInterpretationOfTheShownMeasures)
{
    // HRVResult.ini of the user: the LF band texts.
    ASSERT_TRUE(
        WriteFileAtomically(folder.Path() + "/HRVResult.ini",
                            "[LF]\r\nCONTEXT0=LF normal\r\nCONTEXT1=LF reduced\r\nCONTEXT2=LF much reduced\r\n"));
    CHRVView* view = Open();
    ASSERT_NE(view, nullptr);
    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(view->Form()->MakeReportJob(job, error)) << error;
    ASSERT_TRUE(job.ownTemplate.fillText);
    // The alternating series has almost all its power in HF: LF far below
    // 338 ms^2 (band 2, and below the norm), LF/HF below 1.5.
    ASSERT_LT(job.hrvValues->lfPower, 338.0);
    ASSERT_LT(job.hrvValues->lfHfRatio, 1.5);
    EXPECT_EQ(job.ownTemplate.fillText("%CLF%"), "LF much reduced\r\n");
    EXPECT_EQ(job.ownTemplate.fillText("LF %LOWHIGHT% the norm, %BALANCE%"),
              "LF \xE4\xBD\x8E\xE4\xBA\x8E the norm, \xE5\xA4\xB1\xE8\xA1\xA1"); // "低于", "失衡"
    char value[32];
    std::snprintf(value, sizeof value, "%.2f ", job.hrvValues->lfPower);
    EXPECT_EQ(job.ownTemplate.fillText("LF: %LF%"), std::string(value) + "\xE2\x86\x93"); // "↓"
    EXPECT_EQ(job.ownTemplate.fillText("no placeholder"), "no placeholder");
}

TEST_F(HrvModuleWindow, AnOwnTemplateShowsTheStripGraphsAndPageBoxes)
{
    const std::string templates = folder.Path() + "/ReportTemplate/HRV";
    std::filesystem::create_directories(templates);
    ASSERT_TRUE(WriteFileAtomically(templates + "/Mine1.rpt",
                                    "paper:210,297\r\n"
                                    "report_label:0.5,0.3,4,0.6,LF %LF%,,0,Arial,120,1,0,0,0,0,0,0\r\n"
                                    "report_box:0.3,1,8,2.8,,0,0,1,0.02,0,0,0,0\r\n"
                                    "report_box:0.5,3.2,2.7,5.6,,9,0,1,0.02,0,0,0,0\r\n"
                                    "report_box:2.9,3,5.5,5.6,,10,0,1,0.02,0,0,0,0\r\n"
                                    "report_box:5.6,3,8,5.6,,11,0,1,0.02,0,0,0,0\r\n"
                                    "report_box:0.3,5.8,8,11.2,,19,0,1,0.02,0,0,0,0\r\n"));
    ASSERT_TRUE(WriteFileAtomically(folder.Path() + "/Settings.ini", "[PRINT_STYLE_12]\r\nSelfRptName_HRV=Mine1\r\n"));
    // The program's current case, whose page box 19 draws.
    const CasePaths before = g_casePaths;
    g_casePaths = paths;
    CHRVView* view = Open();
    ASSERT_NE(view, nullptr);
    view->Form()->SetConclusion("Template conclusion.");
    EXPECT_EQ(view->Form()->SelfTemplateName(), "Mine1");
    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(view->Form()->MakeReportJob(job, error)) << error;
    ASSERT_FALSE(job.ownTemplate.path.empty());
    std::filesystem::create_directories(std::string(ARTIFACT_DIR));
    EXPECT_TRUE(WriteModuleReportPicture(job, 0, std::string(ARTIFACT_DIR) + "/hrv-own-template.png", 5.0, error))
        << error;
    g_casePaths = before;
}
