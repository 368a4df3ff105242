// The VCG module's windows on an analysed Frank-lead case, opened as the
// Analysis menu opens a module (document, frame, form): every tab shown and
// kept inside 1024 x 768 in English and Chinese (screenshots vcg-*.png), the
// parameter list showing the case's own record, playback that advances,
// pauses, stops and ends, a strip speed that is refused, boundary dragging
// that keeps or puts back, and closing that writes the prompt and the
// edited boundaries so that a re-opened module shows them again.
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/core/FileUtils.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"
#include "workstation/modules/vector/CCalcVcgPara.h"
#include "workstation/modules/vector/ui/CVcgDoc.h"
#include "workstation/modules/vector/ui/CVcgForm.h"
#include "workstation/modules/vector/ui/CVcgLoopPane.h"
#include "workstation/modules/vector/ui/CVcgView.h"
#include "workstation/modules/vector/ui/CVcgWavePane.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

// The document templates are linked in with the start page's windows, which
// name the application object; these tests never open them.
class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

constexpr int kVcgCommand = 40190;

std::string FileBytes(const std::string& path)
{
    std::string data;
    ReadWholeFile(path, data);
    return data;
}

class VcgWindow : public ModuleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModuleWindowTest::SetUp());
        caseFolder = MakeAnalysedCase(folder, kCaseId, 12, true);
        ASSERT_FALSE(caseFolder.empty());
        paths = MakeCasePaths(caseFolder);
        ASSERT_TRUE(fs::exists(paths.diagnose[kFrankLeads]));
        OpenWorkstation("VCG");
    }

    CVcgView* OpenView() { return ModuleWindowTest::OpenView<CVcgDoc, CVcgView>(kVcgCommand); }
    CVcgForm* Open()
    {
        CVcgView* view = OpenView();
        return view != nullptr ? view->Form() : nullptr;
    }
};

// Every command of the form inside the main window.
void ExpectInside(wxWindow* top, wxWindow* window, const std::string& what)
{
    ASSERT_NE(window, nullptr) << what;
    EXPECT_TRUE(top->GetScreenRect().Contains(window->GetScreenRect())) << what;
}

// A drag on a strip pane with real mouse events.
void Drag(wxWindow* pane, int fromX, int toX, int upY, int y = -1)
{
    if (y < 0)
        y = pane->GetClientSize().y / 2;
    const auto send = [pane](wxEventType type, int x, int yy, bool down) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, yy));
        event.m_leftDown = down;
        event.SetEventObject(pane);
        pane->GetEventHandler()->ProcessEvent(event);
    };
    send(wxEVT_LEFT_DOWN, fromX, y, true);
    send(wxEVT_MOTION, (fromX + toX) / 2, y, true);
    send(wxEVT_MOTION, toX, y, true);
    send(wxEVT_LEFT_UP, toX, upY, false);
}

TEST_F(VcgWindow, OpensOnTheCaseWithItsRecordAndFitsInBothLanguages)
{
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CVcgForm* form = Open();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(host->module, kModuleVcg);
        EXPECT_EQ(host->leads, 3);
        // The list shows the case's own loop parameters, computed here
        // independently of the window.
        CCalcVcgPara calc(3, paths);
        calc.Calculate(false);
        VCG_PARAM expected;
        calc.GetParams(&expected);
        ASSERT_GT(calc.GetSampleCount(), 0);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", expected.fQrsMax[0]);
        EXPECT_EQ(form->ParamText(0, 1), text);
        std::snprintf(text, sizeof text, "%.2f", expected.fTMax[2]);
        EXPECT_EQ(form->ParamText(2, 3), text);
        EXPECT_EQ(form->ParamText(6, 1), expected.szQrsRotation[0]);
        EXPECT_EQ(form->ParamText(6, 2), expected.szQrsRotation[1]);

        const std::string suffix = language[0] == 'E' ? "english" : "chinese";
        static const char* const kTabs[4] = {"overview", "frontal", "sagittal", "horizontal"};
        for (int tab = 0; tab < 4; ++tab) {
            form->SelectTab(tab);
            RunEventLoopFor(150);
            EXPECT_EQ(form->CurrentTab(), tab);
            EXPECT_EQ(form->WavePane()->IsShownOnScreen(), tab != 0);
            EXPECT_EQ(form->ParamList()->IsShownOnScreen(), tab == 0);
            for (int id : {CVcgForm::kIdPreview, CVcgForm::kIdPrint, CVcgForm::kIdClose})
                ExpectInside(parent, form->FindWindow(id), "command " + std::to_string(id));
            if (tab == 0) {
                for (int id : {int(CVcgForm::kIdOverviewGain), int(CVcgForm::kIdTear), int(CVcgForm::kIdReportKind),
                               CVcgForm::kIdPlaneCheck + 2, CVcgForm::kIdPlaneLoop + 2, int(CVcgForm::kIdGainT)})
                    ExpectInside(parent, form->FindWindow(id), "control " + std::to_string(id));
            } else {
                for (int id : {CVcgForm::kIdPlay, CVcgForm::kIdPause, CVcgForm::kIdStop, CVcgForm::kIdRedraw,
                               CVcgForm::kIdSpeed, CVcgForm::kIdLoopGain, CVcgForm::kIdShow})
                    ExpectInside(parent, form->FindWindow(id), "control " + std::to_string(id));
                EXPECT_TRUE(form->FindWindow(CVcgForm::kIdPlay)->IsEnabled());
            }
            SaveWindowPicture(parent, "vcg-" + std::string(kTabs[tab]) + "-" + suffix + ".png");
        }
        Close();
        EXPECT_EQ(host->module, -1);
        EXPECT_GE(host->startPageOpened, 1);
    }
}

TEST_F(VcgWindow, PlaybackAdvancesPausesStopsAndEndsAndABadStripSpeedIsRefused)
{
    CVcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    form->SelectTab(1);
    RunEventLoopFor(100);
    form->SetSpeedPosition(11);
    EXPECT_EQ(form->PlaybackPeriod_ms(), 1);
    form->SetSpeedPosition(1);
    EXPECT_EQ(form->PlaybackPeriod_ms(), 100);

    form->OnPlay();
    EXPECT_TRUE(form->TimerRunning());
    EXPECT_FALSE(form->FindWindow(CVcgForm::kIdPlay)->IsEnabled());
    EXPECT_EQ(form->Playback().Step(), 0);
    for (int i = 0; i < 150; ++i)
        form->OnTick();
    EXPECT_EQ(form->Playback().Step(), 150);
    form->OnPause();
    EXPECT_FALSE(form->TimerRunning());
    SaveWindowPicture(parent, "vcg-playback-english.png");
    form->OnPlay();
    EXPECT_EQ(form->Playback().Step(), 150); // resumed
    form->OnStop();
    form->OnPlay();
    EXPECT_EQ(form->Playback().Step(), 0); // from the start
    // The playback ends 200 samples after the loaded T offset.
    const int tOff = form->Editor().LoadedBoundaries()[CCalcVcgPara::kTOff];
    const int n = form->Editor().SampleCount();
    for (int i = 0; i < 2000 && form->Playback().Animating(); ++i)
        form->OnTick();
    EXPECT_FALSE(form->Playback().Animating());
    EXPECT_FALSE(form->TimerRunning());
    EXPECT_EQ(form->Playback().Step(), std::min((n + 1) / 2, (tOff + 200 + 1) / 2));
    EXPECT_TRUE(form->FindWindow(CVcgForm::kIdPlay)->IsEnabled());
    form->OnRedraw();
    EXPECT_FALSE(form->Playback().Playing());

    // The time mark is kept in Settings.ini for the next opening.
    form->SelectTab(0);
    RunEventLoopFor(100);
    auto* tear = dynamic_cast<wxChoice*>(form->FindWindow(CVcgForm::kIdTear));
    ASSERT_NE(tear, nullptr);
    tear->SetSelection(3);
    wxCommandEvent chosen(wxEVT_CHOICE, CVcgForm::kIdTear);
    chosen.SetInt(3);
    chosen.SetEventObject(tear);
    tear->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(form->LoopPane(1)->Tear(), 3);
    EXPECT_EQ(GetPrivateProfileInt("VCG", "Tear", -1, host->programFolder + "Settings.ini"), 3);
    Close();
    form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->LoopPane(0)->Tear(), 3);

    // The strip takes the four paper speeds only; a refused one keeps its
    // scale (never 0).
    CVcgWavePane* strip = form->WavePane();
    EXPECT_TRUE(strip->SetSpeed(75));
    EXPECT_DOUBLE_EQ(strip->Strip().Scale(), 0.6);
    EXPECT_FALSE(strip->SetSpeed(60));
    EXPECT_EQ(strip->Speed(), 75);
    EXPECT_DOUBLE_EQ(strip->Strip().Scale(), 0.6);
    EXPECT_FALSE(strip->SetGainIndex(5));
    EXPECT_EQ(strip->GainIndex(), 2);
}

TEST_F(VcgWindow, DraggedBoundaryIsKeptInsideAndPutBackOutsideAndClosingKeepsTheEdits)
{
    const std::string diagnosisBefore = FileBytes(paths.diagnose[kFrankLeads]);
    CVcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    form->SelectTab(1);
    RunEventLoopFor(200);
    CVcgWavePane* strip = form->WavePane();
    const int width = strip->GetClientSize().x;
    const auto loaded = form->Editor().GetBoundaries();
    const std::string tMaxBefore = form->ParamText(2, 1);
    const int tOffX = strip->Strip().XOf(loaded[CCalcVcgPara::kTOff], width);

    // Let go below the strip: the boundary goes back, the list stays.
    Drag(strip, tOffX, tOffX - 20, strip->GetClientSize().y + 40);
    EXPECT_EQ(form->Editor().GetBoundaries(), loaded);
    EXPECT_FALSE(form->Editor().Changed());
    EXPECT_EQ(form->ParamText(2, 1), tMaxBefore);

    // Let go inside: 20 pixels left at 0.4 pixel per two samples is 100
    // samples earlier, and the record follows.
    Drag(strip, tOffX, tOffX - 20, strip->GetClientSize().y / 2);
    const int moved = form->Editor().GetBoundaries()[CCalcVcgPara::kTOff];
    EXPECT_EQ(moved, strip->Strip().SampleAt(tOffX - 20, width));
    EXPECT_NEAR(moved, loaded[CCalcVcgPara::kTOff] - 100, 5);
    EXPECT_TRUE(form->Editor().Changed());
    // The T offset cannot pass the T onset, however far it is dragged.
    Drag(strip, strip->Strip().XOf(moved, width), 2, strip->GetClientSize().y / 2);
    EXPECT_GT(form->Editor().GetBoundaries()[CCalcVcgPara::kTOff], loaded[CCalcVcgPara::kTOn]);
    Drag(strip, strip->Strip().XOf(form->Editor().GetBoundaries()[CCalcVcgPara::kTOff], width),
         strip->Strip().XOf(moved, width), strip->GetClientSize().y / 2);
    ASSERT_EQ(form->Editor().GetBoundaries()[CCalcVcgPara::kTOff], moved);
    SaveWindowPicture(parent, "vcg-boundary-english.png");

    form->SetConclusion("Normal spatial QRS-T angle");
    Close();
    EXPECT_NE(FileBytes(paths.diagnose[kFrankLeads]), diagnosisBefore);
    VCG_PARAM record;
    std::string prompt;
    ASSERT_TRUE(LoadVcgReportFile(paths.vcgReport, record, prompt));
    EXPECT_EQ(prompt, "Normal spatial QRS-T angle");

    // Re-opened: the edited boundary and the prompt are there again.
    form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Editor().GetBoundaries()[CCalcVcgPara::kTOff], moved);
    EXPECT_EQ(form->GetConclusion(), "Normal spatial QRS-T angle");
    // Closing without a change leaves the diagnosis file as it is.
    const std::string diagnosisEdited = FileBytes(paths.diagnose[kFrankLeads]);
    Close();
    EXPECT_EQ(FileBytes(paths.diagnose[kFrankLeads]), diagnosisEdited);
}

TEST_F(VcgWindow, AReanalysisKeepsTheWindowsThePromptAndTheEditedBoundaries)
{
    CVcgView* view = OpenView();
    ASSERT_NE(view, nullptr);
    CVcgForm* form = view->Form();
    ASSERT_NE(form, nullptr);
    // A drag on the overview's strip: the strip of the loop pane.
    CVcgLoopPane* overview = form->LoopPane(0);
    const wxRect strip = overview->StripArea();
    const int pOn = form->Editor().GetBoundaries()[CCalcVcgPara::kPOn];
    const int from = strip.x + overview->Strip().XOf(pOn, strip.width);
    Drag(overview, from, from - 10, strip.y + strip.height / 2, strip.y + strip.height / 2);
    const int moved = form->Editor().GetBoundaries()[CCalcVcgPara::kPOn];
    EXPECT_EQ(moved, overview->Strip().SampleAt(from - 10 - strip.x, strip.width));
    EXPECT_LT(moved, pOn);
    form->SetConclusion("Counter-clockwise QRS loop");

    // The Reanalyse command: the views write what they hold, then load again.
    view->SaveData();
    view->OnInitialUpdate();
    EXPECT_EQ(view->Form(), form);
    EXPECT_EQ(form->Editor().GetBoundaries()[CCalcVcgPara::kPOn], moved);
    EXPECT_FALSE(form->Editor().Changed()); // what was saved is what was loaded
    EXPECT_EQ(form->GetConclusion(), "Counter-clockwise QRS loop");

    // A double click on the overview's horizontal plane opens its page.
    const wxSize size = overview->GetClientSize();
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    click.SetPosition(wxPoint(size.x / 4, size.y * 3 / 4));
    overview->GetEventHandler()->ProcessEvent(click);
    RunEventLoopFor(100);
    EXPECT_EQ(form->CurrentTab(), 3);
    EXPECT_TRUE(form->WavePane()->IsShownOnScreen());
}

TEST_F(VcgWindow, ACaseWithoutFrankLeadsOpensEmptyWithPlaybackDisabled)
{
    ASSERT_FALSE(MakeAnalysedCase(folder, "0000002", 12).empty());
    host->info.CaseID = "0000002";
    CVcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Editor().SampleCount(), 0);
    EXPECT_EQ(form->ParamText(0, 1), "");
    form->SelectTab(1);
    RunEventLoopFor(100);
    for (int id : {CVcgForm::kIdPlay, CVcgForm::kIdPause, CVcgForm::kIdStop, CVcgForm::kIdRedraw})
        EXPECT_FALSE(form->FindWindow(id)->IsEnabled()) << id;
    form->OnPlay();
    EXPECT_FALSE(form->Playback().Playing());
    form->SelectTab(0);
    SaveWindowPicture(parent, "vcg-nobeat-english.png");
    Close();
    // Nothing of the Frank leads was written into the case.
    EXPECT_FALSE(fs::exists(folder.Path() + "/0000002/DiagnoseF.kdx"));
}

TEST_F(VcgWindow, PlanePicturesAreNamedByThePlaneTheyShow)
{
    using Store = CSystemSettingStore;
    const int savedType = Store::PicRptType;
    const std::string savedFolder = Store::PrintSavePath;
    const int savedName = Store::FileSaveName;
    const int savedAecg = Store::CreateaEcg;
    const int savedProgram = Store::UseExe2;
    const std::string reports = folder.Path() + "/reports/vcg";
    Store::PicRptType = 3; // PNG
    Store::PrintSavePath = reports;
    Store::FileSaveName = 0;
    Store::CreateaEcg = 0;
    Store::UseExe2 = 0;
    CVcgForm* form = Open();
    bool made = false;
    if (form != nullptr) {
        form->SetReportPart(1);
        form->SetPlanePrint(0, true, kVcgLoopQrs);
        form->SetPlanePrint(1, false, kVcgLoopQrs);
        form->SetPlanePrint(2, true, kVcgLoopT);
        made = form->ExportElectronicReport();
    }
    Store::PicRptType = savedType;
    Store::PrintSavePath = savedFolder;
    Store::FileSaveName = savedName;
    Store::CreateaEcg = savedAecg;
    Store::UseExe2 = savedProgram;
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(made);
    // Two pictures: the frontal plane's and the right sagittal plane's.
    std::vector<std::string> pictures;
    for (const auto& entry : fs::directory_iterator(reports))
        if (entry.path().extension() == ".png")
            pictures.push_back(entry.path().filename().string());
    std::sort(pictures.begin(), pictures.end());
    ASSERT_EQ(pictures.size(), 2u);
    const auto endsWith = [](const std::string& name, const std::string& tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(endsWith(pictures[0], "_VCGXY.png") || endsWith(pictures[1], "_VCGXY.png"));
    EXPECT_TRUE(endsWith(pictures[0], "_VCGZY.png") || endsWith(pictures[1], "_VCGZY.png"));
}

TEST_F(VcgWindow, PlanePagesFollowThePrintSelectionAndNoneIsRefused)
{
    CVcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    form->SetReportPart(1);
    form->SetPlanePrint(0, false, kVcgLoopQrs);
    form->SetPlanePrint(1, true, kVcgLoopP);
    form->SetPlanePrint(2, true, kVcgLoopT);
    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    EXPECT_EQ(job.pageCount, 2);
    EXPECT_EQ(job.Part()->suffix, "_VCGXYZ");
    const std::string pdf = folder.Path() + "/planes.pdf";
    ASSERT_TRUE(WriteModuleReportPdf(job, pdf, error)) << error;
    const std::string data = FileBytes(pdf);
    EXPECT_EQ(data.rfind("%PDF", 0), 0u);
    // The second page shows the third plane (Z-Y) with its T loop.
    fs::create_directories(ARTIFACT_DIR);
    ASSERT_TRUE(WriteModuleReportPicture(job, 1, std::string(ARTIFACT_DIR) + "/vcg-plane-page.png", 6, error)) << error;

    form->SetReportPart(0);
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    EXPECT_EQ(job.pageCount, 1);
    EXPECT_EQ(job.Part()->suffix, "_VCG");

    // A prompt too long for the diagnosis box is asked about before printing.
    form->SetConclusion("Sinus rhythm");
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    EXPECT_TRUE(form->ConclusionFits(job));
    std::string longPrompt;
    for (int line = 0; line < 60; ++line)
        longPrompt += "Line " + std::to_string(line) + "\r\n";
    form->SetConclusion(longPrompt);
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    EXPECT_FALSE(form->ConclusionFits(job));

    form->SetReportPart(1);
    for (int p = 0; p < 3; ++p)
        form->SetPlanePrint(p, false, kVcgLoopQrs);
    EXPECT_FALSE(form->MakeReportJob(job, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
