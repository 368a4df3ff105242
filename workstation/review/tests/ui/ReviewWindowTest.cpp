// The 12-lead review on analysed demo cases: it opens in 12, 15 and 18
// leads and with Frank leads, its ruler measures a beat interval, closing
// keeps the edits, a lead chosen from the wave area's menu gets its
// single-lead report, and pictures of the window, the diagnosis page, the
// caliper dialog and the report previews land in build/test-artifacts in
// English and Chinese.

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "workstation/controls/tests/ui/WordTreeTicks.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/casestore/tests/support/CaseExchangeProbe.h"
#include "workstation/controls/ui/CWordTreeCtr.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/tests/support/MessageBoxTexts.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/review/tests/ReviewCaseSupport.h"
#include "workstation/review/ui/CCHANSFrame.h"
#include "workstation/review/ui/CAdviceView.h"
#include "workstation/review/ui/CChanWaveView.h"
#include "workstation/review/ui/CDiagnoseView.h"
#include "workstation/review/ui/CardicalElectricAxis.h"
#include "workstation/review/ui/CDlgScaler.h"
#include "workstation/review/ui/CEmbedView.h"
#include "workstation/review/ui/ReviewPrinting.h"
#include "workstation/reportpages/EcgReportOutput.h"

#include <wx/dcmemory.h>
#include <wx/dialog.h>

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/menu.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

void Settle(int rounds = 20)
{
    // A real event loop for a while: the toolkit draws on its frame clock,
    // which a yield alone does not run.
    wxEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(rounds * 10);
    loop.Run();
    wxTheApp->ProcessPendingEvents();
}

// Runs the event loop until `done` or a deadline sized for a busy machine.
bool SettleUntil(const std::function<bool()>& done, int deadline_ms = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Settle(5);
    }
    return true;
}

void SaveScreenshot(wxWindow* window, const std::string& name)
{
    wxGetTopLevelParent(window)->Raise();
    window->Refresh();
    window->Update();
    Settle(40);
    const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(GrabScreenRect(window->GetScreenRect())
                    .SaveFile(wxString::FromUTF8(artifacts + "/" + name), wxBITMAP_TYPE_PNG));
}

CASE_INFO Patient(const std::string& caseId, const std::string& name)
{
    CASE_INFO info;
    info.CaseID = caseId;
    info.CaseName = name;
    return info;
}

// The review's report of the open pane for the patient.
void GatherReport(CChanView& pane, const std::string& caseFolder, const CASE_INFO& info, ReviewReport& report)
{
    std::string error;
    ASSERT_TRUE(GatherReviewReport(pane, caseFolder, info, report, error)) << error;
}

class ReviewWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        SetProgramFolder(PROGRAM_DIR);
        ASSERT_GT(g_language.Load("English"), 0);
        manager = new wxDocManager;
        parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Corvella", wxPoint(0, 0), wxSize(1280, 1000));
        wxTheApp->SetTopWindow(parent);
        parent->Show();
        Settle();
    }
    void TearDown() override
    {
        if (manager == nullptr)
            return;
        manager->CloseDocuments(true);
        parent->Destroy();
        Settle();
        delete manager;
        g_language.Load("English");
    }

    CWaveDoc* Open(const std::string& caseFolder, int leads)
    {
        ReviewOpenOptions options;
        options.paths = MakeCasePaths(caseFolder);
        options.pane.programDir = folder.Path() + "/";
        options.pane.leadCount = leads;
        options.pane.wordDialog = wordDialog;
        options.pane.wordTreeExpand = 1;
        options.caseId = std::filesystem::path(caseFolder).filename().string();
        options.title = options.caseId + " Demo";
        CWaveDoc* doc = OpenReviewDocument(*manager, options);
        Settle();
        return doc;
    }

    // The preview of the report, shown in English and in Chinese, saved as
    // `name`-english.png and `name`-chinese.png.
    void SavePreviews(const ReviewReport& report, const std::string& name)
    {
        for (const char* language : {"English", "Chinese"}) {
            g_language.Load(language);
            wxDialog* preview = MakeReviewPreview(parent, report);
            preview->Show();
            Settle();
            SaveScreenshot(preview, name + (language[0] == 'E' ? "-english" : "-chinese") + ".png");
            preview->Destroy();
            Settle();
        }
    }

    TempFolder folder;
    wxDocManager* manager = nullptr;
    wxDocMDIParentFrame* parent = nullptr;
    CSelWord* wordDialog = nullptr;
};

// The frame and the word dialog beside it in one picture.
void SaveScreenshotOf(const wxRect& rect, const std::string& name)
{
    Settle(40);
    const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(GrabScreenRect(rect).SaveFile(wxString::FromUTF8(artifacts + "/" + name), wxBITMAP_TYPE_PNG));
}

} // namespace

// A re-analysis cut off part-way left the first blocks of the analysis copy
// under the old conclusion, and the review showed them as the recording.
// Now it says why and opens no window on them.
TEST_F(ReviewWindow, ARecordingACutOffAnalysisLeftShortIsNotShown)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "0000031", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    std::string copy;
    ASSERT_EQ(ReadWholeFile(paths.filtered[kWilsonLeads], copy), FileReadResult::Ok);
    ASSERT_TRUE(WriteFileAtomically(paths.filtered[kWilsonLeads], copy.substr(0, 2 * 24000)));
    MessageBoxTexts messages;
    EXPECT_EQ(Open(caseFolder, 12), nullptr);
    EXPECT_EQ(messages.texts, std::vector<std::string> {g_language.GetString("IDS_TXT_ANALYSISCUT")});
    EXPECT_TRUE(manager->GetDocumentsVector().empty());
}

TEST_F(ReviewWindow, OpensEveryLeadCountAndKeepsEditsOnClose)
{
    for (int leads : {12, 15, 18}) {
        const std::string caseFolder = MakeAnalysedCase(folder, "case" + std::to_string(leads), leads);
        ASSERT_FALSE(caseFolder.empty());
        CWaveDoc* doc = Open(caseFolder, leads);
        ASSERT_NE(doc, nullptr) << leads;
        EXPECT_EQ(doc->Model().State(), DiagnosisState::Loaded);
        CChanView* pane = doc->Pane();
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->LeadCount(), leads);
        // The beats of the first screen and the heart rate beside them.
        CChanWaveView* wave = pane->GetWavePane();
        EXPECT_GT(wave->GetBeatWindow().Count(), 2) << leads;
        EXPECT_FALSE(pane->GetHeartRateText().IsEmpty());
        {
            wxWindow* f = doc->GetFirstView()->GetFrame();
            const wxRect r = f->GetScreenRect();
            fprintf(stderr, "frame %p rect %d %d %d %d shown %d parent %d %d\n", (void*)f, r.x, r.y, r.width, r.height,
                    f->IsShownOnScreen(), parent->GetScreenRect().width, parent->IsShownOnScreen());
        }
        SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-" + std::to_string(leads) + "-english.png");
        if (leads == 12) {
            pane->ShowDiagnosis(true);
            Settle();
            EXPECT_TRUE(pane->DiagnosisShown());
            EXPECT_FALSE(wave->IsShown());
            SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-diagnosis-english.png");
            // A QRS offset moved in the diagnosis view is measured, and the
            // interpretation nobody edited follows it.
            CEmbedView* embed = pane->GetDiagnoseView()->GetEmbedView();
            const int qrsOff = doc->Model().m_global.m_nQrsOff;
            embed->DragMarkerTo(3, embed->MarkerX(3) + 40);
            ASSERT_TRUE(embed->onRemeasure);
            embed->onRemeasure();
            EXPECT_GT(doc->Model().m_global.m_nQrsOff, qrsOff);
            EXPECT_EQ(pane->GetAdviceText().utf8_string(), doc->Model().m_conclusion);
            pane->ShowDiagnosis(false);
            Settle();
            const wxString rate = pane->GetHeartRateText();
            const wxString beat = pane->GetBeatText();
            // The analysed rate, as the measurement table shows it.
            EXPECT_EQ(rate.utf8_string(), std::to_string(doc->Model().m_global.m_nHR));
            // "3x4+2": four columns of three rows and two rhythm strips,
            // kept for 12-lead cases; the labels turn to diamonds.
            pane->ApplyLayoutCommand(40112);
            Settle();
            const WaveStyle style = LoadWaveStyle(folder.Path() + "/Settings.ini", 12);
            EXPECT_EQ(style.COL, 4);
            EXPECT_EQ(style.ROW, 3);
            EXPECT_EQ(style.ADD, 2);
            EXPECT_EQ(pane->LeadShown(4), 1);
            EXPECT_EQ(pane->LeadShown(5), 0);
            EXPECT_TRUE(pane->GetHeartRateText().IsEmpty());
            SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-12-3x4+2-english.png");
            // Back in one column, the fields show the analysed rate and the
            // beat again, not blank until the next beat is chosen.
            pane->ApplyLayoutCommand(40109);
            EXPECT_TRUE(SettleUntil([&] { return !pane->GetHeartRateText().IsEmpty(); }))
                << "the heart rate stays blank after the layouts 3x4+2 and 12x1";
            EXPECT_EQ(pane->GetHeartRateText(), rate);
            EXPECT_EQ(pane->GetBeatText(), beat);
            SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-12-back-to-12x1-english.png");
        }

        // The ruler between two beats measures their RR interval.
        const wave::BeatWindow& beats = wave->GetBeatWindow();
        const int rr = wave::BeatPosition(beats.records[2]) - wave::BeatPosition(beats.records[1]);
        const wave::RulerResult ruler = wave->MeasureDrag(wxPoint(beats.x[1], 100), wxPoint(beats.x[2] + 1, 141));
        EXPECT_NEAR(ruler.time_ms, rr, wave::MsPerPixel(wave->GetSpeedIndex()) * 2) << leads;
        EXPECT_DOUBLE_EQ(ruler.amplitude_mV, 1.0);

        // A typed heart rate and the scrolled position are kept.
        doc->Model().m_global.m_nHR = 66;
        ASSERT_TRUE(wave->ScrollToPos(2000ULL * 2 * leads));
        const CasePaths paths = MakeCasePaths(caseFolder);
        manager->CloseDocument(doc);
        Settle();
        CReviewModel again;
        ASSERT_TRUE(again.Open(paths, leads, ReviewSettings {}));
        EXPECT_EQ(again.m_global.m_nHR, 66);
        EXPECT_EQ(again.m_stripOffset, 2000ULL * 2 * leads);
    }
}

TEST_F(ReviewWindow, CaseWithFrankLeadsAndChinesePictures)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "frank", 12, true);
    ASSERT_FALSE(caseFolder.empty());
    ASSERT_TRUE(std::filesystem::exists(MakeCasePaths(caseFolder).diagnose[kFrankLeads]));
    ASSERT_GT(g_language.Load("Chinese"), 0);
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-12-chinese.png");
    doc->Pane()->ShowDiagnosis(true);
    Settle();
    SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-diagnosis-chinese.png");
    manager->CloseDocument(doc);
    Settle();

    for (const char* language : {"English", "Chinese"}) {
        g_language.Load(language);
        auto* dialog = new CDlgScaler(parent, MakeCasePaths(caseFolder), 11, AnalysisSettings {},
                                      InterpretationSettings {}, false);
        ASSERT_TRUE(dialog->Opened());
        EXPECT_TRUE(dialog->Session().HasWilson());
        EXPECT_TRUE(dialog->Session().HasFrank());
        dialog->Show();
        SaveScreenshot(dialog, std::string("review-calipers-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        dialog->Destroy();
        Settle();
    }
    EXPECT_TRUE(std::filesystem::exists(MakeCasePaths(caseFolder).ecgPos));
}

TEST_F(ReviewWindow, PreviewShowsTheReviewsPageAsShown)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "print12", 12);
    ASSERT_FALSE(caseFolder.empty());
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    CChanView* pane = doc->Pane();
    // The page follows the review's gain and the conclusion as edited.
    pane->GetWavePane()->SetGainIndex(2);
    const CASE_INFO info = Patient("0000042", "Preview Patient");
    ReviewReport report;
    ASSERT_NO_FATAL_FAILURE(GatherReport(*pane, caseFolder, info, report));
    EXPECT_EQ(report.options.gain, 20);
    EXPECT_EQ(report.data.conclusion, pane->GetAdviceText().utf8_string());
    EXPECT_EQ(report.data.patient.CaseName, "Preview Patient");
    SavePreviews(report, "report-review-preview");
}

TEST_F(ReviewWindow, PreviewThroughTheChosenTemplateAndAcrossThePaper)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "template12", 12);
    ASSERT_FALSE(caseFolder.empty());
    const std::string templates = folder.Path() + "/ReportTemplate/ECG";
    std::filesystem::create_directories(templates);
    ASSERT_TRUE(WriteFileAtomically(templates + "/Ward.rpt",
                                    "paper:297,210\r\n"
                                    "report_label:0.5,0.3,5,0.6,Name ,0,0,Arial,120,1,0,0,0,0,0,0\r\n"
                                    "report_label:5,0.3,10.5,0.6,ID ,6,0,Arial,120,1,0,0,0,0,0,0\r\n"
                                    "report_box:0.5,0.8,10.5,5.6,,0,0,1,0.02,0,0,0,0\r\n"
                                    "report_box:0.5,5.8,10.5,7.8,,12,0,1,0.02,0,0,0,0\r\n"));
    ASSERT_TRUE(WriteFileAtomically(folder.Path() + "/Settings.ini", "[PRINT_STYLE_12]\r\nSelfRptName=Ward\r\n"));
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    CChanView* pane = doc->Pane();
    pane->GetWavePane()->SetGainIndex(2);
    const CASE_INFO info = Patient("0000043", "Template Patient");
    ReviewReport report;
    std::string error;
    ASSERT_NO_FATAL_FAILURE(GatherReport(*pane, caseFolder, info, report));
    ReviewTemplateJob job;
    ASSERT_TRUE(GatherReviewTemplate(*pane, report, pane->GetModel().Paths(), job));
    EXPECT_EQ(job.templatePath, templates + "/Ward.rpt");
    // The boxes get the review's state: its gain and its lead rows.
    EXPECT_EQ(job.wave.gain, 20.0f);
    EXPECT_EQ(job.wave.layout, pane->GetWavePane()->GetWaveStyle());
    EXPECT_EQ(job.wave.leadPositions[0], pane->GetWavePane()->GetLeadPositions()[0]);
    EXPECT_EQ(job.fieldTexts[0], "Template Patient");
    wxDialog* preview = MakeReviewTemplatePreview(parent, job, error);
    ASSERT_NE(preview, nullptr) << error;
    preview->SetSize(1200, 900);
    preview->Show();
    Settle();
    SaveScreenshot(preview, "report-template-review-english.png");
    preview->Destroy();
    manager->CloseDocuments(true);
    Settle();

    // The built-in page across the paper when the print style says so.
    ASSERT_TRUE(WriteFileAtomically(folder.Path() + "/Settings.ini", "[PRINT_STYLE_12]\r\nHORIZONTAL=1\r\n"));
    doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    pane = doc->Pane();
    ASSERT_NO_FATAL_FAILURE(GatherReport(*pane, caseFolder, info, report));
    EXPECT_EQ(report.landscape, 1);
    EXPECT_FALSE(GatherReviewTemplate(*pane, report, pane->GetModel().Paths(), job));
    preview = MakeReviewPreview(parent, report);
    preview->SetSize(1200, 900);
    preview->Show();
    Settle();
    SaveScreenshot(preview, "report-landscape-review-english.png");
    preview->Destroy();
    Settle();
}

TEST_F(ReviewWindow, AdviceWordsDialogTakesTermsAndKeepsItsPlace)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "words", 12);
    ASSERT_FALSE(caseFolder.empty());
    const std::string placeFile = folder.Path() + "/EcgTreepos.dat";
    for (const char* language : {"English", "Chinese"}) {
        ASSERT_GT(g_language.Load(language), 0);
        const std::string termFile = g_language.GetString("IDS_TXT_FILENAME");
        ASSERT_FALSE(termFile.empty());
        std::filesystem::copy_file(std::string(PROGRAM_DIR) + "/" + termFile, folder.Path() + "/" + termFile,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    g_language.Load("English");
    wordDialog = new CSelWord(parent);
    wordDialog->OnInitDialog();
    wordDialog->Hide();
    // Left of the advice pane, as high as it, as wide as the dialog is.
    const auto expectDefaultPlace = [this](CWaveDoc* doc, int width) {
        const wxRect region = doc->Pane()->GetAdviceView()->GetScreenRect();
        EXPECT_EQ(wordDialog->GetPosition(), wxPoint(region.x - width, region.y));
        EXPECT_EQ(wordDialog->GetSize(), wxSize(width, region.height));
    };

    // First opening: no saved place, so the dialog waits there, hidden.
    int width = wordDialog->GetSize().x;
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    CAdviceView* advice = doc->Pane()->GetAdviceView();
    ASSERT_TRUE(advice->IsShown());
    EXPECT_FALSE(wordDialog->IsShown());
    expectDefaultPlace(doc, width);
    EXPECT_TRUE(wordDialog->Tree()->GetCount() > 5);

    // Dictionary shows it for this view; a confirmed term goes on a line of
    // its own under the interpretation.
    advice->SetAdviceText("Sinus rhythm");
    advice->OnDictionary();
    ASSERT_TRUE(wordDialog->IsShown());
    EXPECT_EQ(wordDialog->Receiver(), advice);
    Tick(wordDialog->Tree(), "Left ventricular hypertrophy");
    SaveScreenshotOf(parent->GetScreenRect().Union(wordDialog->GetScreenRect()), "review-advice-words-english.png");
    wordDialog->OnOK();
    EXPECT_EQ(advice->GetAdviceText().utf8_string().rfind("Sinus rhythm\r\nLeft ventricular hypertrophy", 0), 0u)
        << advice->GetAdviceText();

    // Closing hides it, lets go of the view and keeps where the user put it.
    wordDialog->SetSize(140, 90, 430, 520);
    Settle();
    const wxRect placed = wordDialog->GetScreenRect();
    manager->CloseDocument(doc);
    Settle();
    EXPECT_FALSE(wordDialog->IsShown());
    EXPECT_EQ(wordDialog->Receiver(), nullptr);
    std::string saved;
    ASSERT_EQ(ReadWholeFile(placeFile, saved), FileReadResult::Ok);
    ASSERT_EQ(saved.size(), 16u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(saved.data());
    EXPECT_EQ(le::GetI32(bytes, 0), placed.x);
    EXPECT_EQ(le::GetI32(bytes, 4), placed.y);
    EXPECT_EQ(le::GetI32(bytes, 8), placed.width);
    EXPECT_EQ(le::GetI32(bytes, 12), placed.height);

    // The next review puts it back there, in Chinese with the Chinese terms.
    ASSERT_GT(g_language.Load("Chinese"), 0);
    wordDialog->Move(0, 0);
    doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(wordDialog->GetPosition(), placed.GetPosition());
    EXPECT_EQ(wordDialog->GetSize(), placed.GetSize());
    doc->Pane()->GetAdviceView()->OnDictionary();
    Tick(wordDialog->Tree(), "窦性心律");
    SaveScreenshotOf(parent->GetScreenRect().Union(wordDialog->GetScreenRect()), "review-advice-words-chinese.png");
    manager->CloseDocument(doc);
    Settle();

    // A short file or one with no height keeps the default place.
    for (const std::string& bad : {std::string(8, '\x01'), std::string(16, '\0')}) {
        ASSERT_TRUE(WriteFileAtomically(placeFile, bad));
        wordDialog->Move(0, 0);
        width = wordDialog->GetSize().x;
        doc = Open(caseFolder, 12);
        ASSERT_NE(doc, nullptr);
        expectDefaultPlace(doc, width);
        manager->CloseDocument(doc);
        Settle();
    }
    wordDialog->Destroy();
    wordDialog = nullptr;
}

TEST_F(ReviewWindow, RelabelledBeatRefreshesTheModuleResults)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "edit", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    std::filesystem::remove(paths.hrv);
    ASSERT_TRUE(WriteFileAtomically(paths.stle, "old"));
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    CChanWaveView* wave = doc->Pane()->GetWavePane();
    ASSERT_EQ(wave->SelectBeat(1, 0), 1);
    Settle();
    const wave::BeatWindow& beats = wave->GetBeatWindow();
    const int shown = 1 - beats.first;
    ASSERT_TRUE(shown >= 0 && shown < beats.Count());
    ASSERT_TRUE(wave->EditBeatAt('V', beats.x[static_cast<size_t>(shown)]));

    std::string records;
    ASSERT_EQ(ReadWholeFile(paths.beats[kWilsonLeads], records), FileReadResult::Ok);
    ASSERT_GE(records.size(), 2u * 504);
    EXPECT_EQ(le::GetI32(reinterpret_cast<const uint8_t*>(records.data()), 504), 2);
    EXPECT_TRUE(std::filesystem::exists(paths.hrv));
    std::string stle;
    ASSERT_EQ(ReadWholeFile(paths.stle, stle), FileReadResult::Ok);
    EXPECT_EQ(stle, std::string(4, '\0'));
    manager->CloseDocument(doc);
    Settle();
}

// A beat edit whose module results could not be written named them in the
// working copy it wrote them in, gone by the time the message showed. The
// message names the case's own file and why.
TEST_F(ReviewWindow, AModuleResultABeatEditCannotWriteIsNamedAsTheCasesFile)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "edit", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    CChanWaveView* wave = doc->Pane()->GetWavePane();
    std::vector<std::string> failures;
    wave->onSaveFailed = [&](const std::vector<std::string>& lines) { failures = lines; };
    ASSERT_EQ(wave->SelectBeat(1, 0), 1);
    Settle();
    const wave::BeatWindow& beats = wave->GetBeatWindow();
    const int shown = 1 - beats.first;
    ASSERT_TRUE(shown >= 0 && shown < beats.Count());
    // A folder in the ST-level result's place: no write can replace it.
    std::filesystem::remove(paths.stle);
    ASSERT_TRUE(std::filesystem::create_directory(paths.stle));
    wave->EditBeatAt('V', beats.x[static_cast<size_t>(shown)]);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind(paths.stle + ": ", 0), 0u) << failures[0];
    EXPECT_EQ(failures[0].find("~module"), std::string::npos) << failures[0];
    manager->CloseDocument(doc);
    Settle();
    std::filesystem::remove(paths.stle);
}

// A beat edit wrote the beat file, then the summary and the module
// results, each into the case folder while a report read it. The edit and
// what follows it go in place as one set, after the folder's readers: a
// reader sees the old beats and the old results until it lets go.
TEST_F(ReviewWindow, ABeatEditWaitsForTheReadersAndPutsItsFilesInPlaceTogether)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "0000072", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    std::string beatsBefore, summaryBefore;
    ASSERT_EQ(ReadWholeFile(paths.beats[kWilsonLeads], beatsBefore), FileReadResult::Ok);
    ASSERT_EQ(ReadWholeFile(paths.summary[kWilsonLeads], summaryBefore), FileReadResult::Ok);
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    CChanWaveView* wave = doc->Pane()->GetWavePane();
    ASSERT_EQ(wave->SelectBeat(1, 0), 1);
    Settle();
    const wave::BeatWindow& beats = wave->GetBeatWindow();
    const int shown = 1 - beats.first;
    ASSERT_TRUE(shown >= 0 && shown < beats.Count());
    const int x = beats.x[static_cast<size_t>(shown)];
    bool edited = false;
    std::string beatsSeen, summarySeen;
    const bool waited = WriteWaitsForReaders(
        caseFolder, [&] { edited = wave->EditBeatAt('D', x); },
        [&] {
            ReadWholeFile(paths.beats[kWilsonLeads], beatsSeen);
            ReadWholeFile(paths.summary[kWilsonLeads], summarySeen);
        });
    EXPECT_TRUE(waited) << "the beat edit wrote into the folder while it was read";
    EXPECT_TRUE(edited);
    EXPECT_EQ(beatsSeen, beatsBefore);
    EXPECT_EQ(summarySeen, summaryBefore);
    std::string beatsAfter;
    ASSERT_EQ(ReadWholeFile(paths.beats[kWilsonLeads], beatsAfter), FileReadResult::Ok);
    EXPECT_EQ(beatsAfter.size() + BeatRecord::kSize, beatsBefore.size());
    manager->CloseDocument(doc);
    Settle();
}

namespace {

// Another analysis of the case put in place through a stage, as a
// re-analysis does: every beat a ventricular one, the waves upside down.
bool PutAnotherAnalysisInPlace(const std::string& caseFolder, std::string& error)
{
    CStagedCaseFolder stage;
    if (!stage.Begin(caseFolder, kAnalysisStageKind, &error))
        return false;
    const CasePaths work = MakeCasePaths(stage.Work());
    std::string beats, samples;
    if (ReadWholeFile(work.beats[kWilsonLeads], beats) != FileReadResult::Ok ||
        ReadWholeFile(work.filtered[kWilsonLeads], samples) != FileReadResult::Ok) {
        error = "the analysis cannot be read";
        return false;
    }
    for (size_t at = 0; at + BeatRecord::kSize <= beats.size(); at += BeatRecord::kSize) {
        auto* bytes = reinterpret_cast<uint8_t*>(beats.data() + at);
        BeatRecord record = BeatRecord::Decode(bytes);
        record.m_nClass = 2;
        record.Encode(bytes);
    }
    for (size_t at = 0; at + 2 <= samples.size(); at += 2) {
        auto* bytes = reinterpret_cast<uint8_t*>(samples.data() + at);
        le::PutI16(bytes, 0, static_cast<int16_t>(4096 - le::GetI16(bytes, 0)));
    }
    if (!WriteFileAtomically(work.beats[kWilsonLeads], beats) ||
        !WriteFileAtomically(work.filtered[kWilsonLeads], samples)) {
        error = "the analysis cannot be written";
        return false;
    }
    return stage.Commit(&error);
}

// The wave pane's picture as it paints it.
wxImage PaintedWaves(CWaveView& view)
{
    const wxSize size = view.GetClientSize();
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        view.DrawAll(dc, size);
    }
    return bitmap.ConvertToImage();
}

std::vector<int> BeatKinds(const wave::BeatWindow& window)
{
    std::vector<int> kinds;
    for (const BeatRecord& record : window.records)
        kinds.push_back(record.m_nClass);
    return kinds;
}

} // namespace

// The open review drew its samples and beats from the case's files on every
// paint: a re-analysis put in place meanwhile showed the labels of one
// analysis on the waves of the other. The pane keeps showing the analysis
// it opened, whole, and a beat edit on it is not made into the other one.
TEST_F(ReviewWindow, AnAnalysisPutInPlaceWhileOpenDoesNotMixIntoTheWaves)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "0000071", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    CChanWaveView* wave = doc->Pane()->GetWavePane();
    const std::vector<int> kinds = BeatKinds(wave->GetBeatWindow());
    ASSERT_GT(kinds.size(), 2u);
    ASSERT_NE(std::count(kinds.begin(), kinds.end(), 2), static_cast<std::ptrdiff_t>(kinds.size()));
    const wxImage before = PaintedWaves(*wave);

    // A re-analysis of another thread, finished before the pane paints again.
    std::string error;
    bool committed = false;
    std::thread reanalysis([&] { committed = PutAnotherAnalysisInPlace(caseFolder, error); });
    reanalysis.join();
    ASSERT_TRUE(committed) << error;
    std::string newBeats;
    ASSERT_EQ(ReadWholeFile(paths.beats[kWilsonLeads], newBeats), FileReadResult::Ok);

    wave->Refresh();
    wave->Update();
    Settle();
    EXPECT_EQ(BeatKinds(wave->GetBeatWindow()), kinds);
    const wxImage after = PaintedWaves(*wave);
    ASSERT_EQ(after.GetSize(), before.GetSize());
    EXPECT_TRUE(
        std::equal(before.GetData(), before.GetData() + 3 * before.GetWidth() * before.GetHeight(), after.GetData()));
    SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-after-another-analysis-english.png");

    // A beat key on the old beats edits nothing and says why.
    {
        MessageBoxTexts messages;
        wave->ToggleEdit();
        EXPECT_FALSE(wave->EditBeatAt('V', wave->GetBeatWindow().x[1]));
        wave->ToggleEdit();
        EXPECT_EQ(messages.texts, std::vector<std::string> {g_language.GetString("IDS_TXT_REANALYSED")});
    }
    std::string beatsNow;
    ASSERT_EQ(ReadWholeFile(paths.beats[kWilsonLeads], beatsNow), FileReadResult::Ok);
    EXPECT_TRUE(beatsNow == newBeats) << "the new analysis's beats were edited";
    EXPECT_EQ(BeatKinds(wave->GetBeatWindow()), kinds);
    {
        MessageBoxTexts messages;
        manager->CloseDocument(doc);
        Settle();
        EXPECT_EQ(messages.texts, std::vector<std::string> {g_language.GetString("IDS_TXT_REANALYSEDCLOSE")});
    }

    // Opened again, the review shows the new analysis.
    doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    const std::vector<int> reloaded = BeatKinds(doc->Pane()->GetWavePane()->GetBeatWindow());
    ASSERT_FALSE(reloaded.empty());
    EXPECT_EQ(std::count(reloaded.begin(), reloaded.end(), 2), static_cast<std::ptrdiff_t>(reloaded.size()));
    SaveScreenshot(doc->GetFirstView()->GetFrame(), "review-reopened-another-analysis-english.png");
    manager->CloseDocument(doc);
    Settle();
}

// Closing the review wrote its measures and conclusion into whatever
// analysis was in place then: edits made on one analysis went over another
// put in place meanwhile. They go only into the analysis the review works
// on (its own beat edits included); over another, nothing is written and a
// box says why.
TEST_F(ReviewWindow, ClosingWritesTheEditsOnlyIntoTheAnalysisTheyWereMadeOn)
{
    const std::string advice = "Edited on the analysis shown";
    for (const bool reanalysed : {false, true}) {
        SCOPED_TRACE(reanalysed ? "another analysis put in place" : "the review's own beat edit");
        const std::string caseFolder = MakeAnalysedCase(folder, reanalysed ? "0000072" : "0000073", 12);
        ASSERT_FALSE(caseFolder.empty());
        const CasePaths paths = MakeCasePaths(caseFolder);
        CWaveDoc* doc = Open(caseFolder, 12);
        ASSERT_NE(doc, nullptr);
        CChanWaveView* wave = doc->Pane()->GetWavePane();
        ASSERT_EQ(wave->SelectBeat(1, 0), 1);
        Settle();
        const wave::BeatWindow& beats = wave->GetBeatWindow();
        const int shown = 1 - beats.first;
        ASSERT_TRUE(shown >= 0 && shown < beats.Count());
        ASSERT_TRUE(wave->EditBeatAt('V', beats.x[static_cast<size_t>(shown)]));
        Settle();
        std::string error;
        if (reanalysed) {
            bool committed = false;
            std::thread reanalysis([&] { committed = PutAnotherAnalysisInPlace(caseFolder, error); });
            reanalysis.join();
            ASSERT_TRUE(committed) << error;
        }
        std::string placed;
        ASSERT_EQ(ReadWholeFile(paths.diagnose[kWilsonLeads], placed), FileReadResult::Ok);
        doc->Pane()->GetAdviceView()->SetAdviceText(advice);
        MessageBoxTexts messages;
        manager->CloseDocument(doc);
        Settle();
        std::string closed;
        ASSERT_EQ(ReadWholeFile(paths.diagnose[kWilsonLeads], closed), FileReadResult::Ok);
        if (reanalysed) {
            EXPECT_TRUE(closed == placed) << "the edits were written over the new analysis";
            EXPECT_EQ(messages.texts, std::vector<std::string> {g_language.GetString("IDS_TXT_REANALYSEDCLOSE")});
        } else {
            ASSERT_GE(closed.size(), advice.size());
            EXPECT_EQ(closed.substr(closed.size() - advice.size()), advice);
            EXPECT_TRUE(messages.texts.empty());
        }
    }
}

// After a restore from a case archive, the review's close said the case
// "was analysed again". What replaced the files the review opened is told
// for what it was, on a beat edit and on the close, in a box with the
// program's title (the beat edit's box had none).
TEST_F(ReviewWindow, ARestoreWhileOpenIsToldAsARestore)
{
    const struct {
        const char* replacedBy;
        const char* editKey;
        const char* closeKey;
    } cases[] = {
        {kReplacedByRestore, "IDS_TXT_RESTORED", "IDS_TXT_RESTOREDCLOSE"},
        {kReplacedByDownload, "IDS_TXT_DOWNLOADED", "IDS_TXT_DOWNLOADEDCLOSE"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replacedBy);
        const std::string caseFolder = MakeAnalysedCase(folder, "000008" + std::to_string(n++), 12);
        ASSERT_FALSE(caseFolder.empty());
        const CasePaths paths = MakeCasePaths(caseFolder);
        CWaveDoc* doc = Open(caseFolder, 12);
        ASSERT_NE(doc, nullptr);
        CChanWaveView* wave = doc->Pane()->GetWavePane();
        ASSERT_GT(wave->GetBeatWindow().x.size(), 1u);

        // The case's folder as a restore puts it in place: made whole
        // elsewhere, another conclusion in it.
        const std::string made = folder.Path() + "/made";
        const std::string aside = folder.Path() + "/aside";
        std::filesystem::copy(caseFolder, made, std::filesystem::copy_options::recursive);
        ASSERT_TRUE(WriteFileAtomically(made + "/" + CReviewModel::kAdviceFileName, "restored conclusion"));
        ASSERT_TRUE(PutCaseFolderInPlace(made, caseFolder, aside, c.replacedBy));
        std::filesystem::remove_all(aside);
        std::string beats;
        ASSERT_EQ(ReadWholeFile(paths.beats[kWilsonLeads], beats), FileReadResult::Ok);
        {
            MessageBoxTexts messages;
            wave->ToggleEdit();
            EXPECT_FALSE(wave->EditBeatAt('V', wave->GetBeatWindow().x[1]));
            wave->ToggleEdit();
            EXPECT_EQ(messages.texts, std::vector<std::string> {g_language.GetString(c.editKey)});
            EXPECT_EQ(messages.titles, std::vector<std::string> {"Corvella"});
        }
        std::string beatsNow;
        ASSERT_EQ(ReadWholeFile(paths.beats[kWilsonLeads], beatsNow), FileReadResult::Ok);
        EXPECT_TRUE(beatsNow == beats) << "the restored beats were edited";

        doc->Pane()->GetAdviceView()->SetAdviceText("Edited before the restore");
        MessageBoxTexts messages;
        manager->CloseDocument(doc);
        Settle();
        EXPECT_EQ(messages.texts, std::vector<std::string> {g_language.GetString(c.closeKey)});
        EXPECT_EQ(messages.titles, std::vector<std::string> {"Corvella"});
        std::string advice;
        ASSERT_EQ(ReadWholeFile(caseFolder + "/" + CReviewModel::kAdviceFileName, advice), FileReadResult::Ok);
        EXPECT_EQ(advice, "restored conclusion");
    }
}

TEST_F(ReviewWindow, SingleLeadFromTheLeadMenuPreviewsThatLeadUpright)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "single12", 12);
    ASSERT_FALSE(caseFolder.empty());
    // A 12-lead report across the paper must not turn the single-lead page.
    ASSERT_TRUE(WriteFileAtomically(folder.Path() + "/Settings.ini", "[PRINT_STYLE_12]\r\nHORIZONTAL=1\r\n"));
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    CChanView* pane = doc->Pane();
    CChanWaveView* wave = pane->GetWavePane();

    wxMenu menu;
    wave->FillSingleLeadMenu(menu);
    ASSERT_EQ(menu.GetMenuItemCount(), 12u);
    EXPECT_EQ(menu.FindItemByPosition(0)->GetId(), 1574);
    EXPECT_EQ(menu.FindItemByPosition(11)->GetId(), 1585);
    EXPECT_EQ(menu.FindItemByPosition(7)->GetItemLabelText(), "V2");

    std::vector<ReviewOutput> asked;
    pane->onPrint = [&asked](ReviewOutput what) { asked.push_back(what); };
    ASSERT_TRUE(wave->onSingleLead);
    wave->onSingleLead(7); // V2 chosen from the menu
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], ReviewOutput::Preview);

    const CASE_INFO info = Patient("0000044", "Single Patient");
    ReviewReport report;
    ASSERT_NO_FATAL_FAILURE(GatherReport(*pane, caseFolder, info, report));
    EXPECT_EQ(report.options.pageMode, 0);
    EXPECT_EQ(report.options.singleLead, 7);
    EXPECT_EQ(report.landscape, 0);
    EXPECT_FALSE(report.options.landscape);

    // Every trace of the page is the chosen lead, from the review's position on.
    EcgPageLayout layout;
    const ReportRect sheet = ReviewPageRect(report.paper);
    ASSERT_FALSE(DrawEcgReportPicture(report.data, report.options, sheet, sheet.Width() / 5, sheet.Height() / 5, layout)
                     .IsEmpty());
    ASSERT_FALSE(layout.traces.empty());
    for (const EcgTraceInfo& trace : layout.traces)
        EXPECT_EQ(trace.lead, 7);
    EXPECT_EQ(layout.traces[0].firstFrame, report.options.startFrame);
    EXPECT_GT(layout.traces[0].count, 0);

    SavePreviews(report, "report-single-review");

    // Print and Preview of the pane are the 12-lead report again.
    pane->RequestReport(ReviewOutput::Preview);
    ASSERT_NO_FATAL_FAILURE(GatherReport(*pane, caseFolder, info, report));
    EXPECT_EQ(report.options.pageMode, 1);
    EXPECT_EQ(report.landscape, 1);
}

TEST_F(ReviewWindow, SingleLeadReportUsesItsOwnTemplateWhenPresent)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "singletpl", 12);
    ASSERT_FALSE(caseFolder.empty());
    const std::string templates = folder.Path() + "/ReportTemplate/Single-ECG";
    std::filesystem::create_directories(templates);
    ASSERT_TRUE(WriteFileAtomically(templates + "/Solo.rpt",
                                    "paper:210,297\r\n"
                                    "report_label:0.5,0.3,5,0.6,Name ,0,0,Arial,120,1,0,0,0,0,0,0\r\n"
                                    "report_box:0.5,0.8,7.5,10.5,,0,0,1,0.02,0,0,0,0\r\n"));
    ASSERT_TRUE(
        WriteFileAtomically(folder.Path() + "/Settings.ini", "[PRINT_STYLE_12]\r\nSelfRptName_Single-ECG=Solo\r\n"));
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    CChanView* pane = doc->Pane();
    CChanWaveView* wave = pane->GetWavePane();
    EXPECT_EQ(wave->m_useCustomSingle, 1);
    pane->onPrint = [](ReviewOutput) {};

    const CASE_INFO info = Patient("0000045", "Solo Patient");
    ReviewReport report;
    ReviewTemplateJob job;
    std::string error;
    wave->onSingleLead(2);
    ASSERT_NO_FATAL_FAILURE(GatherReport(*pane, caseFolder, info, report));
    ASSERT_TRUE(GatherReviewTemplate(*pane, report, pane->GetModel().Paths(), job));
    EXPECT_EQ(job.templatePath, templates + "/Solo.rpt");
    EXPECT_EQ(job.wave.layoutFlag, 0);
    EXPECT_EQ(job.wave.singleLead, 2);
    EXPECT_EQ(job.fieldTexts[0], "Solo Patient");
    wxDialog* preview = MakeReviewTemplatePreview(parent, job, error);
    ASSERT_NE(preview, nullptr) << error;
    preview->Destroy();

    // The 12-lead report has no template of its own here: the built-in page.
    pane->RequestReport(ReviewOutput::Preview);
    ASSERT_NO_FATAL_FAILURE(GatherReport(*pane, caseFolder, info, report));
    EXPECT_FALSE(GatherReviewTemplate(*pane, report, pane->GetModel().Paths(), job));
}

// "8s" stood centred on its second at the right edge of a narrow window,
// half of it cut off; then "9s", a second past the edge pulled onto it,
// stood on "8s". Widths across more than a second of the recording bring a
// second's mark to every distance from the edge: every label lies whole
// inside the leads' area at each, clear of the others.
TEST_F(ReviewWindow, TimeLabelsStandWholeInsideTheWaveAreaAtEveryWidth)
{
    const std::string caseFolder = MakeAnalysedCase(folder, "0000075", 12);
    ASSERT_FALSE(caseFolder.empty());
    CWaveDoc* doc = Open(caseFolder, 12);
    ASSERT_NE(doc, nullptr);
    CChanWaveView* wave = doc->Pane()->GetWavePane();
    const int height = wave->GetClientSize().y;
    ASSERT_GT(height, 100);
    // 25 mm/s on a screen of a few pixels a millimetre: a second is far
    // less than 400 pixels.
    for (int width = 500; width < 900; ++width) {
        wxBitmap bitmap(width, height);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            wave->DrawAll(dc, wxSize(width, height));
        }
        const std::vector<wxRect>& labels = wave->TimeLabelRects();
        ASSERT_GE(labels.size(), 2u) << "at width " << width;
        for (size_t i = 0; i < labels.size(); ++i) {
            const wxRect& label = labels[i];
            ASSERT_TRUE(wxRect(0, 0, width, height).Contains(label))
                << "a label at " << label.x << "," << label.y << " " << label.width << "x" << label.height
                << " in leads " << width << " wide";
            // A second past the edge was pulled onto it, over the last one.
            for (size_t j = i + 1; j < labels.size(); ++j)
                ASSERT_FALSE(label.Intersects(labels[j]))
                    << "the label at " << label.x << "," << label.y << " stands on the one at " << labels[j].x << ","
                    << labels[j].y << " in leads " << width << " wide";
        }
    }
    manager->CloseDocument(doc);
    Settle();
}

namespace {

// The pixels of the axis dial's needle (blue, 2 pixels wide) on screen.
int NeedlePixels(CDiagnoseView* view)
{
    for (wxWindow* child : view->GetChildren()) {
        if (dynamic_cast<CardicalElectricAxis*>(child) == nullptr)
            continue;
        const wxImage dial = GrabScreenRect(child->GetScreenRect());
        int blue = 0;
        for (int y = 0; y < dial.GetHeight(); ++y)
            for (int x = 0; x < dial.GetWidth(); ++x)
                blue += dial.GetRed(x, y) == 0 && dial.GetGreen(x, y) == 0 && dial.GetBlue(x, y) == 255 ? 1 : 0;
        return blue;
    }
    ADD_FAILURE() << "no axis dial";
    return -1;
}

} // namespace

// The demo recording with its limb leads held at mid-scale: leads I and
// III give no axis, and the diagnosis page said "--" beside a needle at 0
// degrees. The dial draws no needle without an axis, and one with it.
TEST_F(ReviewWindow, TheAxisDialDrawsNoNeedleWithoutAnAxis)
{
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "limb leads held at mid-scale" : "the demo recording");
        const std::string name = flat ? "0000041" : "0000042";
        const std::string caseFolder = folder.Path() + "/" + name;
        std::filesystem::create_directories(caseFolder);
        std::string samples;
        ASSERT_EQ(ReadWholeFile(std::string(PROGRAM_DIR) + "/Demo12.ecg", samples), FileReadResult::Ok);
        for (size_t frame = 0; flat && frame + 24 <= samples.size(); frame += 24)
            for (size_t lead = 0; lead < 6; ++lead)
                le::PutI16(reinterpret_cast<uint8_t*>(samples.data()), frame + 2 * lead, 2048);
        ASSERT_TRUE(WriteFileAtomically(caseFolder + "/ecg.kdx", samples));
        ASSERT_FALSE(AnalyseCaseFolder(caseFolder, 12).empty());
        CWaveDoc* doc = Open(caseFolder, 12);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->Model().m_global.m_nQRSAxis == 0, flat);
        CChanView* pane = doc->Pane();
        pane->ShowDiagnosis(true);
        Settle();
        SaveScreenshot(doc->GetFirstView()->GetFrame(),
                       std::string("review-diagnosis-") + (flat ? "flat-limb-leads" : "demo") + "-english.png");
        if (flat) {
            EXPECT_EQ(NeedlePixels(pane->GetDiagnoseView()), 0);
        } else {
            EXPECT_GT(NeedlePixels(pane->GetDiagnoseView()), 50);
        }
        manager->CloseDocument(doc);
        Settle();
    }
}
