// The ST-level module's windows on an analysed demo case in a main window
// of 1024 x 768, opened through the module registry as the Analysis menu
// does: the sample information, the trend and every command inside the
// window (English and Chinese, screenshots stle-*.png), the cursor keys and
// page tabs, the lead scroll bar's steps (12 and 18 leads), the compare
// beat and box leads, stle.kdx written on close with the conclusion kept
// over a re-analysis, a message said once however often the pane paints,
// and the window's own report page.
#include "platform/AtomicFile.h"
#include "workstation/modules/common/tests/ui/FormAsks.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/repolarisation/StLevels.h"
#include "workstation/modules/repolarisation/tests/ui/QtStleWindowFixture.h"
#include "workstation/modules/repolarisation/ui/CSTLEDoc.h"
#include "workstation/modules/repolarisation/ui/CSTLEView.h"
#include "workstation/modules/repolarisation/ui/CSTLEWaveView.h"
#include "workstation/modules/repolarisation/ui/CStleForm.h"

#include <wx/notebook.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class StleWindows : public ModuleWindowCase {
protected:
    CSTLEDoc* Open() { return OpenDocument<CSTLEDoc>(40185); }
    static CSTLEView* ViewOf(CSTLEDoc* doc)
    {
        return doc != nullptr ? dynamic_cast<CSTLEView*>(doc->GetFirstView()) : nullptr;
    }
    static CStleForm* FormOf(CSTLEDoc* doc)
    {
        CSTLEView* view = ViewOf(doc);
        return view != nullptr ? view->Form() : nullptr;
    }
};

class StleWindows18 : public StleWindows {
protected:
    StleWindows18() { leads = 18; }
};

} // namespace

TEST_F(StleWindows, OpensWithTheSampleInformationAndEveryCommandInsideTheWindowInBothLanguages)
{
    const CasePaths paths = MakeCasePaths(caseFolder);
    const int beats = CountBeatRecords(paths.beats[kWilsonLeads]);
    ASSERT_GT(beats, 3);
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CSTLEDoc* doc = Open();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(host->module, kModuleStle);
        CStleForm* form = FormOf(doc);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->ReadOut(2)->GetValue(), "1000Hz");
        EXPECT_EQ(form->ReadOut(3)->GetValue(), "Wilson");
        EXPECT_EQ(form->ReadOut(4)->GetValue().utf8_string().rfind(std::to_string(beats), 0), 0u);
        EXPECT_EQ(form->Trend()->BeatCount(), beats);
        EXPECT_EQ(form->Tabs()->GetPageCount(), static_cast<size_t>(form->Trend()->PageCount()));
        const wxRect client = parent->GetScreenRect();
        for (wxWindow* control : {static_cast<wxWindow*>(form->Trend()), static_cast<wxWindow*>(form->Tabs()),
                                  static_cast<wxWindow*>(form->LeadScroll()), form->FindWindow(CStleForm::kIdInsert),
                                  form->FindWindow(CStleForm::kIdPreview), form->FindWindow(CStleForm::kIdPrint),
                                  form->FindWindow(CStleForm::kIdClose)}) {
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(client.Contains(control->GetScreenRect()));
            EXPECT_TRUE(control->IsShownOnScreen());
        }
        for (int i = 0; i < 7; ++i)
            EXPECT_TRUE(client.Contains(form->ReadOut(i)->GetScreenRect())) << i;
        // The trend is wider than the boxes and tall enough for six bands.
        EXPECT_GT(form->Trend()->TrendArea().width, 300);
        EXPECT_GT(form->Trend()->GetClientSize().y, 300);
        form->Trend()->SetCompare(beats - 1);
        SaveWindowPicture(parent, std::string("stle-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        Close();
        EXPECT_EQ(host->module, -1);
    }
}

TEST_F(StleWindows, CursorKeysStopAtTheEndsAndBoxesNeverShowOneLeadTwice)
{
    CSTLEDoc* doc = Open();
    CStleForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    CSTLEWaveView* trend = form->Trend();
    const int beats = trend->BeatCount();
    ASSERT_GT(beats, 2);
    EXPECT_EQ(trend->GetCursorBeat(), 0);
    trend->HandleKey('P');
    EXPECT_EQ(trend->GetCursorBeat(), 0);
    trend->HandleKey('N');
    EXPECT_EQ(trend->GetCursorBeat(), 1);
    trend->HandleKey(WXK_END);
    EXPECT_EQ(trend->GetCursorBeat(), std::min(beats, trend->BeatsPerPage()) - 1);
    trend->SetCursorBeat(beats - 1);
    trend->HandleKey('N');
    EXPECT_EQ(trend->GetCursorBeat(), beats - 1);
    trend->HandleKey(WXK_HOME);
    EXPECT_EQ(trend->GetCursorBeat(), 0);
    // A click in the trend picks the beat under it.
    EXPECT_EQ(trend->BeatAtX(trend->TrendArea().x + 2), 2);

    trend->SetCompare(1);
    EXPECT_EQ(trend->CompareBeat(), 1);
    trend->DeleteCompare();
    EXPECT_EQ(trend->CompareBeat(), CSTLEWaveView::kNoCompare);
    // Boxes start with I, II, III, aVR; V1 goes into box 2, II nowhere else.
    EXPECT_TRUE(trend->SetBoxLead(2, 6));
    EXPECT_EQ(trend->BoxLead(2), 6);
    EXPECT_FALSE(trend->SetBoxLead(0, 1));
    EXPECT_EQ(trend->BoxLead(0), 0);
    EXPECT_FALSE(trend->SetBoxLead(3, 12));
}

TEST_F(StleWindows, TheLeadScrollBarStepsAsTheTableSays)
{
    CStleForm* form = FormOf(Open());
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->LeadScroll(), nullptr);
    EXPECT_EQ(form->LeadScroll()->GetRange(), 12);
    EXPECT_EQ(form->LeadScroll()->GetPageSize(), 6);
    struct Step {
        int from;
        wxEventType request;
        int to;
    };
    const Step steps[] = {
        {6, wxEVT_SCROLL_LINEDOWN, 6}, {6, wxEVT_SCROLL_PAGEDOWN, 11}, {0, wxEVT_SCROLL_LINEUP, 0},
        {3, wxEVT_SCROLL_PAGEUP, 0},   {4, wxEVT_SCROLL_BOTTOM, 11},   {9, wxEVT_SCROLL_TOP, 0},
    };
    for (const Step& step : steps) {
        form->Trend()->SetFirstLead(step.from);
        form->ScrollLeads(step.request);
        EXPECT_EQ(form->Trend()->FirstLead(), step.to) << step.from;
    }
}

TEST_F(StleWindows18, EighteenLeadsPageDownInSixes)
{
    CStleForm* form = FormOf(Open());
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->LeadScroll(), nullptr);
    const int expected[] = {6, 12, 17};
    for (int first : expected) {
        form->ScrollLeads(wxEVT_SCROLL_PAGEDOWN);
        EXPECT_EQ(form->Trend()->FirstLead(), first);
    }
}

TEST_F(StleWindows, ClosingWritesTheCursorAndConclusionWhichAReanalysisKeeps)
{
    CSTLEDoc* doc = Open();
    CSTLEView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    CStleForm* form = view->Form();
    form->SetConclusion("ST depression in V5");
    form->Trend()->SetCursorBeat(2);
    // The Reanalyse road: the views save, then load again.
    view->SaveData();
    view->OnInitialUpdate();
    EXPECT_EQ(view->Form(), form);
    EXPECT_EQ(form->GetConclusion(), "ST depression in V5");

    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    const std::string pdf = folder.Path() + "/stle.pdf";
    ASSERT_TRUE(WriteModuleReportPdf(job, pdf, error)) << error;
    EXPECT_GT(fs::file_size(pdf), 1000u);

    form->Trend()->SetCursorBeat(3);
    Close();
    StleResult stored;
    ASSERT_TRUE(ReadStleResult(MakeCasePaths(caseFolder).stle, stored));
    EXPECT_EQ(stored.selectedBeat, 3);
    EXPECT_EQ(stored.text, "ST depression in V5");
    EXPECT_EQ(fs::file_size(MakeCasePaths(caseFolder).stle), 4u + stored.text.size());

    // Reopened: the conclusion is back, the cursor starts at beat 0.
    form = FormOf(Open());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetConclusion(), "ST depression in V5");
    EXPECT_EQ(form->Trend()->GetCursorBeat(), 0);
    // An empty conclusion leaves the 4-byte index alone.
    form->SetConclusion("");
    Close();
    EXPECT_EQ(fs::file_size(MakeCasePaths(caseFolder).stle), 4u);
}

namespace {

// The ST level of beat `beat` in lead `lead` of a beat file's bytes.
void SetStLevel(std::string& records, size_t beat, int lead, int16_t level_uV)
{
    const size_t at = beat * BeatRecord::kSize + 464 + 2 * static_cast<size_t>(lead);
    records[at] = static_cast<char>(level_uV & 0xFF);
    records[at + 1] = static_cast<char>((level_uV >> 8) & 0xFF);
}

} // namespace

// The trend's pages and the beat boxes were read by path at every paint:
// an analysis put in place while the window was open was drawn beside what
// its load read. They are of the state the load read; the close says the
// case was analysed again and writes nothing.
TEST_F(StleWindows, ThePagesAndBoxesAreOfTheStateTheWindowRead)
{
    const std::string opened = folder.Path() + "/opened";
    fs::copy(caseFolder, opened);
    CStagedCaseFolder stage;
    ASSERT_TRUE(stage.Begin(caseFolder, kAnalysisStageKind));
    {
        const std::string beats = stage.Paths().beats[kWilsonLeads];
        std::string records;
        ASSERT_EQ(ReadWholeFile(beats, records), FileReadResult::Ok);
        for (size_t beat = 0; beat < records.size() / BeatRecord::kSize; ++beat)
            for (int lead = 0; lead < 12; ++lead)
                SetStLevel(records, beat, lead, 777);
        fs::remove(beats);
        ASSERT_TRUE(WriteFileAtomically(beats, records));
    }
    bool committed = false;
    host->onCaseStateRead = [&] {
        if (!committed)
            committed = stage.Commit();
    };
    CStleForm* form = FormOf(Open());
    host->onCaseStateRead = nullptr;
    ASSERT_TRUE(committed);
    ASSERT_NE(form, nullptr);
    CSTLEWaveView* trend = form->Trend();
    const std::string beatFile = MakeCasePaths(opened).beats[kWilsonLeads];
    for (int page = 0; page < std::min(trend->PageCount(), 2); ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        trend->ShowPage(page);
        trend->Refresh();
        trend->Update();
        RunEventLoopFor(100);
        const StLevelPage expected = ReadStLevels(beatFile, 12, page * trend->BeatsPerPage(), trend->BeatsPerPage());
        ASSERT_GT(expected.beats, 0);
        EXPECT_EQ(trend->ShownLevels().levels, expected.levels);
    }
    trend->SetCursorBeat(1);
    trend->Refresh();
    trend->Update();
    RunEventLoopFor(100);
    const StBeatBox box = LoadStBeatBox(MakeCasePaths(opened), 12, 1, trend->BoxLead(0));
    ASSERT_TRUE(box.ok);
    bool shown = false;
    for (const DrawnText& text : trend->DrawnTexts()) {
        EXPECT_EQ(text.text.Find("777"), wxNOT_FOUND) << text.text;
        shown = shown || text.text == wxString::Format("ST:%3d uV", box.level_uV);
    }
    EXPECT_TRUE(shown) << "the cursor beat's box shows its level";

    const auto told = KeepAsks(*form);
    const bool stored = fs::exists(MakeCasePaths(caseFolder).stle);
    Close();
    EXPECT_EQ(*told, OneBox("IDS_TXT_REANALYSEDCLOSE"));
    EXPECT_EQ(fs::exists(MakeCasePaths(caseFolder).stle), stored);
}

// The pane reads the files it opened (a beat file taken away later is no
// concern of what it shows), so it opens the case again without one.
TEST_F(StleWindows, AMissingBeatFileIsSaidOnceHoweverOftenThePanePaints)
{
    CStleForm* form = FormOf(Open());
    ASSERT_NE(form, nullptr);
    int messages = 0;
    form->onMessage = [&](const wxString&) { ++messages; };
    fs::rename(MakeCasePaths(caseFolder).beats[kWilsonLeads], caseFolder + "/qrs.kdx.away");
    auto state = std::make_shared<CCaseReadState>();
    ASSERT_TRUE(state->Open(caseFolder));
    form->Trend()->Load(state, 12);
    for (int i = 0; i < 4; ++i) {
        form->Trend()->Refresh();
        form->Trend()->Update();
        RunEventLoopFor(100);
    }
    EXPECT_EQ(messages, 1);
    fs::rename(caseFolder + "/qrs.kdx.away", MakeCasePaths(caseFolder).beats[kWilsonLeads]);
}

TEST(StleTabs, PagesPastTenAreNumbered)
{
    g_languageDir = std::string(PROGRAM_DIR) + "/Language";
    ASSERT_GT(g_language.Load("English"), 0);
    EXPECT_FALSE(CStleForm::PageTabText(0).IsEmpty());
    EXPECT_NE(CStleForm::PageTabText(9), CStleForm::PageTabText(8));
    EXPECT_EQ(CStleForm::PageTabText(10), "Page 11");
    EXPECT_EQ(CStleForm::PageTabText(14), "Page 15");
}
