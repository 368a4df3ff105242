// The FCG module's windows on an analysed demo case in a main window of
// 1024 x 768: opened by its module command, every tab drawn (screenshots
// fcg-tab<N>-<language>.png, English and Chinese), the fundamental dragged,
// the scale zoomed, the lead pair chosen, the typed conclusion kept through
// mouse releases and a re-analysis, and everything the user set kept when
// the module closes and opens again.
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"
#include "workstation/modules/spectral/FcgPages.h"
#include "workstation/modules/spectral/ui/FcgDoc.h"
#include "workstation/modules/spectral/ui/FcgView.h"
#include "workstation/reportpages/tests/RecordingDC.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/button.h>
#include <wx/toolbar.h>
#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

// The document templates are linked in with the start page's windows, which
// name the application object; these tests never open them.
class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

using Store = CSystemSettingStore;
constexpr int kFcgCommand = 40181;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FcgWindows : public ModuleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModuleWindowTest::SetUp());
        caseFolder = MakeAnalysedCase(folder, kCaseId, 12);
        ASSERT_FALSE(caseFolder.empty());
        paths = MakeCasePaths(caseFolder);
        // The parameter file the analysis writes for a recording of 16 s or
        // more (the demo has 10 s): scores, lamps and curves are shown.
        ASSERT_TRUE(CCalcFcg(12, paths).WriteParamHeader(FcgParamHeader::Defaults()));
        savedCondition = Store::SetFcgCondition;
        // As high as the workstation's own: menu bar, task bar, status bar.
        OpenWorkstation("Corvella", [](wxDocMDIParentFrame& frame) {
            auto* bar = new wxMenuBar;
            bar->Append(new wxMenu, "&File");
            bar->Append(new wxMenu, "&Analysis");
            frame.SetMenuBar(bar);
            wxToolBar* tools = frame.CreateToolBar();
            tools->AddControl(new wxButton(tools, wxID_ANY, "Task", wxDefaultPosition, wxSize(120, 56)));
            tools->Realize();
            frame.CreateStatusBar();
        });
        RunEventLoopFor(100);
    }
    void TearDown() override
    {
        ModuleWindowTest::TearDown();
        Store::SetFcgCondition = savedCondition;
    }

    CFcgView* Open() { return OpenView<CFcgDoc, CFcgView>(kFcgCommand); }
    // The x of the marker strip that lies in `bin`.
    static int XOfBin(const CFcgTabView& tab, int bin)
    {
        return tab.MarkerLeft() + (bin * tab.PlotWidth() + CCalcFcg::kPowerBins - 1) / CCalcFcg::kPowerBins;
    }

    int savedCondition = 0;
    DialogAnswers answers;
};

} // namespace

TEST_F(FcgWindows, OpensOnTheCaseWithItsResultsAndEveryTabFitsInBothLanguages)
{
    // A template of page A only: the print-style button shows on its tab.
    ASSERT_TRUE(host->AddReportTemplate("FCG_A", "Own"));
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CFcgView* view = Open();
        ASSERT_NE(view, nullptr);
        CFcgForm* form = view->Form();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(host->module, 1);
        // The case's results as module_case computes them from its files.
        std::map<std::string, std::string> results;
        for (const auto& [name, value] : FcgCaseResults(MakeCasePaths(caseFolder), 12))
            results[name] = value;
        const CCalcFcg& calc = *view->Spectra().calc;
        EXPECT_EQ(std::to_string(calc.m_nFundamental), results["fundamental_bin"]);
        EXPECT_GT(calc.m_nFundamental, 0);
        EXPECT_EQ(calc.m_bScored[1] ? std::to_string(calc.m_nScore[1]) : "--", results["score_II"]);
        EXPECT_TRUE(view->Spectra().spectraRead);
        EXPECT_TRUE(form->ReadError().empty());

        const wxRect window = parent->GetScreenRect();
        for (int id : std::initializer_list<int> {CFcgForm::kIdInsert, CFcgForm::kIdClear, CFcgForm::kIdPreview,
                                                  CFcgForm::kIdPrint, CFcgForm::kIdPrintStyle, CFcgForm::kIdClose,
                                                  CFcgForm::kIdFindings}) {
            wxWindow* control = form->FindWindow(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_TRUE(window.Contains(control->GetScreenRect())) << id;
        }
        for (int tab = 0; tab < 4; ++tab) {
            form->SelectTab(tab);
            RunEventLoopFor(150);
            EXPECT_EQ(form->ReportPart(), tab == 0 ? 0 : 1);
            EXPECT_EQ(form->FindWindow(CFcgForm::kIdPrintStyle)->IsShown(), tab == 0) << tab;
            EXPECT_TRUE(window.Contains(form->TabView(tab)->GetScreenRect())) << tab;
            SaveWindowPicture(parent, "fcg-tab" + std::to_string(tab) + "-" +
                                          (language[0] == 'E' ? "english" : "chinese") + ".png");
        }
        Close();
        EXPECT_EQ(host->module, -1);
    }
}

TEST_F(FcgWindows, DraggingTheFundamentalKeepsItInsideTheSpectraAndZoomStepsTheScale)
{
    CFcgView* view = Open();
    ASSERT_NE(view, nullptr);
    CFcgForm* form = view->Form();
    form->SelectTab(2);
    RunEventLoopFor(150);
    CFcgTabView& tab = *form->TabView(2);
    CCalcFcg& calc = *view->Spectra().calc;
    const int found = calc.m_nFundamental;
    ASSERT_GT(found, 0);

    tab.LeftDown(tab.MarkerRect(0).GetPosition() + wxPoint(6, 8));
    ASSERT_TRUE(tab.Dragging());
    tab.MouseMove(wxPoint(XOfBin(tab, 9), 20));
    EXPECT_EQ(calc.m_nFundamental, 9);
    // Bins 0 .. 2 hold no spectrum and 21 on lie beyond the strip: refused.
    for (int bin : {0, 2, 21, 40}) {
        tab.MouseMove(wxPoint(XOfBin(tab, bin), 20));
        EXPECT_EQ(calc.m_nFundamental, 9) << bin;
    }
    tab.MouseMove(wxPoint(XOfBin(tab, 3), 20));
    EXPECT_EQ(calc.m_nFundamental, 3);
    tab.LeftUp();
    EXPECT_FALSE(tab.Dragging());
    // Every harmonic peak of the new fundamental is searched again.
    EXPECT_GT(calc.m_fHarmonic[1][0], 0.0f);

    // A click beside the marker zooms in, a right click zooms out.
    const double scale = calc.m_dScale;
    tab.LeftDown(wxPoint(tab.MarkerLeft() + tab.PlotWidth() / 2, tab.GetClientSize().y - 30));
    tab.LeftUp();
    EXPECT_DOUBLE_EQ(calc.m_dScale, scale * 1.2);
    tab.RightDown();
    EXPECT_NEAR(calc.m_dScale, scale, 1e-12);
    RunEventLoopFor(100);
    SaveWindowPicture(parent, "fcg-dragged.png");
}

// The lead rows opened at 10 pixels per uW and cut every peak above their
// top (6.0 uW in a row 60 pixels high, where the values reach 24.8): the
// module opens at a scale at which the largest power of every lead fits
// its row.
TEST_F(FcgWindows, TheLeadRowsOpenShowingEveryPeakWhole)
{
    CFcgView* view = Open();
    ASSERT_NE(view, nullptr);
    CFcgForm* form = view->Form();
    const CCalcFcg& calc = *view->Spectra().calc;
    float largest = 0.0f;
    for (int lead = 0; lead < 12; ++lead)
        for (float v : calc.m_fPower[static_cast<size_t>(lead)])
            largest = std::max(largest, v);
    for (int tab : {2, 3}) {
        form->SelectTab(tab);
        RunEventLoopFor(150);
        // The plot of a row: (height - 20) / 6 less the 35 pixels above and
        // below it.
        const int plot = (form->TabView(tab)->GetClientSize().y - 20) / 6 - 35;
        ASSERT_GT(plot, 0);
        ASSERT_GT(largest * 10.0, plot) << "the case's peaks do not rise above a row at the first scale";
        EXPECT_LE(largest * calc.m_dScale, plot) << "tab " << tab;
        // No larger zoom step down than the fit needs.
        EXPECT_GT(largest * calc.m_dScale * 1.2, plot) << "tab " << tab;
    }
}

TEST_F(FcgWindows, MouseReleasesNeverReplaceTheTypedConclusionOnlyTheFindingsCommandDoes)
{
    Store::SetFcgCondition = 1;
    CFcgView* view = Open();
    ASSERT_NE(view, nullptr);
    CFcgForm* form = view->Form();
    form->SetConclusion("Typed by the physician");
    for (int tab : {1, 2, 3}) {
        form->SelectTab(tab);
        RunEventLoopFor(50);
        form->TabView(tab)->LeftDown(wxPoint(5, 5));
        form->TabView(tab)->LeftUp();
    }
    EXPECT_EQ(form->GetConclusion(), "Typed by the physician");
    form->TakeFindings();
    const std::string findings = form->GetConclusion();
    EXPECT_NE(findings, "Typed by the physician");
    // The finding is one of the language file's finding texts, with the
    // lead's name before it where the rule names one.
    bool known = false;
    for (int key = 1001; key <= 1009; ++key) {
        const std::string text = g_language.GetString("IDS_TXT_" + std::to_string(key));
        known = known || (!text.empty() && findings.size() >= text.size() &&
                          findings.compare(findings.size() - text.size(), text.size(), text) == 0);
    }
    EXPECT_TRUE(known) << findings;
}

TEST_F(FcgWindows, ChoosingMinusIIInvertsItAndMakesItTheResponseLead)
{
    CFcgView* view = Open();
    ASSERT_NE(view, nullptr);
    CFcgForm* form = view->Form();
    form->SelectTab(1);
    RunEventLoopFor(150);
    CFcgTabView& pair = *form->TabView(1);
    CCalcFcg& calc = *view->Spectra().calc;
    pair.ChooseLeadCommand(247); // -II
    EXPECT_TRUE(calc.m_bInverted[1]);
    EXPECT_EQ(calc.m_nLeadB, 1);
    EXPECT_EQ(view->Spectra().limbItem, 3);
    pair.ChooseLeadCommand(262); // V4
    EXPECT_EQ(calc.m_nLeadA, 9);
    EXPECT_EQ(view->Spectra().chestItem, 6);
    RunEventLoopFor(150);
    SaveWindowPicture(parent, "fcg-pair-minus-ii.png");
    // The window's page B names and draws the pair the window shows, and
    // goes into a PDF.
    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    EXPECT_EQ(job.part, 1);
    box_test::RecordingDC dc;
    ASSERT_TRUE(job.drawPage(dc, ModulePageRect(0), 0));
    EXPECT_EQ(dc.CountText("(-II/V4)"), 1);
    const std::string pdf = folder.Path() + "/fcg-b.pdf";
    ASSERT_TRUE(WriteModuleReportPdf(job, pdf, error)) << error;
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
}

TEST_F(FcgWindows, ClosingKeepsConclusionAndViewAndReopeningShowsThem)
{
    ASSERT_TRUE(std::filesystem::exists(paths.fcgParam));
    double opened = 0.0;
    {
        CFcgView* view = Open();
        ASSERT_NE(view, nullptr);
        CFcgForm* form = view->Form();
        opened = view->Spectra().calc->m_dScale;
        form->SetConclusion("FCG within normal limits");
        form->SelectTab(3);
        RunEventLoopFor(100);
        form->TabView(3)->RightDown();
        form->TabView(1)->ChooseLeadCommand(252); // aVL
        form->TabView(1)->ChooseLeadCommand(266); // V6
        Close();
    }
    const std::string diag = ReadAll(paths.fcgDiag);
    ASSERT_GE(diag.size(), kFcgFindingTableSize);
    EXPECT_EQ(diag.substr(kFcgFindingTableSize), "FCG within normal limits");
    FcgParamHeader header;
    ASSERT_TRUE(CCalcFcg(12, paths).ReadParamHeader(header));
    EXPECT_NEAR(header.m_dScale, opened / 1.2, 1e-9);
    EXPECT_EQ(header.m_nLeadB, 4);
    EXPECT_EQ(header.m_nLeadA, 11);

    CFcgView* view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Form()->GetConclusion(), "FCG within normal limits");
    // Smaller than the scale it opened with, it shows every peak whole.
    EXPECT_NEAR(view->Spectra().calc->m_dScale, opened / 1.2, 1e-9);
    EXPECT_EQ(view->Spectra().calc->m_nLeadB, 4);
    EXPECT_EQ(view->Spectra().calc->m_nLeadA, 11);

    // A cleared conclusion stays cleared: the table alone.
    view->Form()->SetConclusion("");
    Close();
    EXPECT_EQ(std::filesystem::file_size(paths.fcgDiag), kFcgFindingTableSize);
}

TEST_F(FcgWindows, AReanalysisWithTheModuleOpenKeepsTheConclusionAndTheWindows)
{
    Store::SetFcgCondition = 0;
    CFcgView* view = Open();
    ASSERT_NE(view, nullptr);
    CFcgForm* form = view->Form();
    form->SetConclusion("Kept through the analysis");
    // The Reanalyse road: the views save, the case is analysed again, the
    // views load again without making their windows.
    view->SaveData();
    ASSERT_FALSE(MakeAnalysedCase(folder, "0000001", 12).empty());
    host->reanalysing = true;
    view->OnInitialUpdate();
    host->reanalysing = false;
    EXPECT_EQ(view->Form(), form);
    EXPECT_EQ(form->GetConclusion(), "Kept through the analysis");
    EXPECT_GT(view->Spectra().calc->m_nFundamental, 0);
}

TEST_F(FcgWindows, SamplesThatCannotBeReadAreReportedAndNothingIsComputed)
{
    std::filesystem::resize_file(paths.raw[kWilsonLeads], 1000);
    std::filesystem::remove(paths.fcgParam);
    CFcgView* view = Open();
    ASSERT_NE(view, nullptr);
    // The message went out once; the tabs say it too.
    EXPECT_EQ(answers.shown, 1);
    EXPECT_FALSE(view->Form()->ReadError().empty());
    EXPECT_FALSE(view->Spectra().spectraRead);
    EXPECT_EQ(view->Spectra().calc->m_nFundamental, 0);
    view->Form()->SelectTab(1);
    RunEventLoopFor(150);
    SaveWindowPicture(parent, "fcg-unreadable.png");
}

TEST_F(FcgWindows, AConclusionTooLongForPageAIsAskedAboutBeforeTheReportIsMade)
{
    const std::string savedFolder = Store::PrintSavePath;
    const int savedType = Store::PicRptType;
    Store::PrintSavePath = folder.Path() + "/reports";
    Store::PicRptType = 0;
    CFcgView* view = Open();
    ASSERT_NE(view, nullptr);
    CFcgForm* form = view->Form();
    int asked = 0;
    form->onAsk = [&asked](const wxString&, long) {
        ++asked;
        return static_cast<int>(wxID_NO);
    };
    std::string longText;
    for (int line = 0; line < 60; ++line)
        longText += "Line " + std::to_string(line) + " of a conclusion far longer than the diagnosis block\n";
    form->SetConclusion(longText);
    EXPECT_FALSE(form->ExportElectronicReport());
    EXPECT_EQ(asked, 1);
    // A short one goes out without a question; page B shows no conclusion.
    form->SetConclusion("FCG normal");
    EXPECT_TRUE(form->ExportElectronicReport());
    form->SetConclusion(longText);
    form->SelectTab(2);
    EXPECT_TRUE(form->ExportElectronicReport());
    EXPECT_EQ(asked, 1);
    Store::PrintSavePath = savedFolder;
    Store::PicRptType = savedType;
}
