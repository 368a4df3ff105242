// The HFECG module's windows on an analysed 12-lead case in a window of
// 1024 x 768: every command inside it in English and Chinese (screenshots
// hfecg-*.png), the lead groups, beats and gain, marks set from the panes
// with their counts, and what closing and opening again keep.
#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"
#include "workstation/modules/spectral/HfeResult.h"
#include "workstation/modules/spectral/ui/HfeWaveViews.h"
#include "workstation/modules/spectral/ui/HfecgDoc.h"
#include "workstation/modules/spectral/ui/HfecgView.h"
#include "workstation/reportpages/tests/RecordingDC.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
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

class HfecgWindows : public ModuleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModuleWindowTest::SetUp());
        UseFolderAsProgramFolder();
        caseFolder = MakeAnalysedCase(folder, kCaseId, 12);
        ASSERT_FALSE(caseFolder.empty());
        OpenWorkstation("HFECG");
        host->info.CheckTime.wHour = 9;
        host->info.CheckTime.wMinute = 5;
        host->info.CheckTime.wSecond = 7;
    }

    CHFEcgForm* Open()
    {
        if (auto* view = OpenView<CHFECGDoc, CHFEcgView>(40182))
            return view->Form();
        ADD_FAILURE() << "the HFECG module did not open";
        return nullptr;
    }
    CHfeResult Stored() const
    {
        CHfeResult result(12, MakeCasePaths(caseFolder));
        EXPECT_EQ(result.Load(), 1);
        return result;
    }
};

TEST_F(HfecgWindows, EveryCommandInsideAWindowOf1024By768InBothLanguages)
{
    // A template of the user's own, so the print-style button shows.
    ASSERT_TRUE(host->AddReportTemplate("HFCG", "Own"));
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CHFEcgForm* form = Open();
        ASSERT_NE(form, nullptr);
        const wxRect window = parent->GetScreenRect();
        const int commands[] = {
            CHFEcgForm::kIdNext,        CHFEcgForm::kIdPrevious,        CHFEcgForm::kIdJump,
            CHFEcgForm::kIdStripLead,   CHFEcgForm::kIdPrevGroup,       CHFEcgForm::kIdNextGroup,
            CHFEcgForm::kIdGain,        CHFEcgForm::kIdStatistics,      CModuleFormView::kIdConclusion,
            CModuleFormView::kIdInsert, CModuleFormView::kIdClear,      CModuleFormView::kIdPreview,
            CModuleFormView::kIdPrint,  CModuleFormView::kIdPrintStyle, CModuleFormView::kIdClose};
        for (int id : commands) {
            wxWindow* control = form->FindWindow(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_TRUE(control->IsShownOnScreen()) << id;
            EXPECT_TRUE(window.Contains(control->GetScreenRect())) << id;
            if (auto* button = dynamic_cast<wxButton*>(control)) {
                EXPECT_FALSE(button->GetLabel().IsEmpty()) << id;
            }
        }
        // Six panes of the first group and the strip, each with room to draw.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(form->Pane(i)->Lead(), i);
            EXPECT_GT(form->Pane(i)->GetClientSize().y, 100);
        }
        EXPECT_EQ(form->Strip()->Lead(), 10);
        EXPECT_GT(form->Strip()->GetClientSize().x, 200);
        SaveWindowPicture(parent, std::string("hfecg-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        Close();
    }
}

TEST_F(HfecgWindows, LeadGroupsBeatsGainAndStripLead)
{
    CHFEcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    auto* prev = dynamic_cast<wxButton*>(form->FindWindow(CHFEcgForm::kIdPrevGroup));
    auto* next = dynamic_cast<wxButton*>(form->FindWindow(CHFEcgForm::kIdNextGroup));
    EXPECT_FALSE(prev->IsEnabled());
    EXPECT_TRUE(next->IsEnabled());
    form->OnNextGroup();
    form->OnNextGroup();
    EXPECT_EQ(form->GroupOffset(), 6);
    EXPECT_FALSE(next->IsEnabled());
    EXPECT_EQ(form->Pane(5)->Lead(), 11);
    SaveWindowPicture(parent, "hfecg-group-v1-v6.png");
    form->OnPrevGroup();
    EXPECT_EQ(form->GroupOffset(), 3);
    EXPECT_TRUE(prev->IsEnabled());
    EXPECT_TRUE(next->IsEnabled());

    // The demo recording holds a handful of beats: Next stops at the last.
    const int beats = form->BeatCount();
    ASSERT_GT(beats, 2);
    for (int i = 0; i < beats + 2; ++i)
        form->OnNext();
    EXPECT_EQ(form->CurrentBeat(), beats - 1);
    EXPECT_EQ(form->Pane(0)->Beat(), beats - 1);
    EXPECT_EQ(form->Strip()->Beat(), beats - 1);
    form->JumpTo("0");
    EXPECT_EQ(form->CurrentBeat(), 0);
    form->JumpTo("999");
    EXPECT_EQ(form->CurrentBeat(), beats - 1);
    auto* jump = dynamic_cast<wxTextCtrl*>(form->FindWindow(CHFEcgForm::kIdJump));
    EXPECT_EQ(jump->GetValue(), wxString::Format("%d", beats));
    form->OnPrevious();
    EXPECT_EQ(form->CurrentBeat(), beats - 2);

    form->SetGain(4);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form->Pane(i)->Gain(), 4);
    form->SetStripLead(20);
    EXPECT_EQ(form->Strip()->Lead(), 11);
}

TEST_F(HfecgWindows, MarksBeatGainAndConclusionAreKeptThroughClosingAndOpening)
{
    CHFEcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    // A new result: beat 0, 20 mm/mV, nothing marked.
    EXPECT_EQ(form->CurrentBeat(), 0);
    EXPECT_EQ(form->GainIndex(), 1);
    EXPECT_EQ(form->StatTable()->GetItemText(0, 13), "0");

    form->OnNext();
    form->OnNext();
    form->SetGain(4);
    // Pane 1 shows lead II: notching; pane 5 (aVF) slurring and beading.
    EXPECT_TRUE(form->Pane(1)->ToggleMark(HFE_MARK_NOTCHING));
    EXPECT_TRUE(form->Pane(5)->ToggleMark(HFE_MARK_SLURRING));
    EXPECT_TRUE(form->Pane(5)->ToggleMark(HFE_MARK_BEADING));
    // Columns: TYPE, I .. V6, SUM.
    EXPECT_EQ(form->StatTable()->GetItemText(0, 2), "1");
    EXPECT_EQ(form->StatTable()->GetItemText(0, 13), "1");
    EXPECT_EQ(form->StatTable()->GetItemText(1, 6), "1");
    EXPECT_EQ(form->StatTable()->GetItemText(2, 13), "1");
    form->SetConclusion("Notched QRS in II.");
    SaveWindowPicture(parent, "hfecg-marks.png");

    // The window's report draws what it shows: beat 2 at 50 mm/mV with its
    // marks, on one page for 12 leads; the preview makes that page.
    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    EXPECT_EQ(job.pageCount, 1);
    box_test::RecordingDC dc;
    ASSERT_TRUE(job.drawPage(dc, ModulePageRect(0), 0));
    EXPECT_EQ(dc.Traces().size(), 12u);
    EXPECT_EQ(dc.CountText("25 cm/s 50 mm/mV"), 12);
    EXPECT_EQ(dc.CountText("Notching"), 1);
    EXPECT_EQ(dc.CountText("Slurring"), 1);
    EXPECT_EQ(dc.CountText("Beading"), 1);
    EXPECT_EQ(DrawModuleReportPreview(job, 5, error).size(), 1u) << error;
    Close();

    {
        const CHfeResult stored = Stored();
        EXPECT_EQ(stored.HasMark(2, 1, HFE_MARK_NOTCHING), 1);
        EXPECT_EQ(stored.HasMark(2, 5, HFE_MARK_SLURRING | HFE_MARK_BEADING), 1);
        EXPECT_EQ(stored.Count(0, 12), 1);
        EXPECT_EQ(stored.CurrentBeat(), 2);
        EXPECT_EQ(stored.GainIndex(), 4);
        EXPECT_EQ(stored.Text(), "Notched QRS in II.");
    }

    // Opening again shows the kept beat, gain, marks and conclusion.
    form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->CurrentBeat(), 2);
    EXPECT_EQ(form->GainIndex(), 4);
    EXPECT_EQ(form->Pane(0)->Beat(), 2);
    EXPECT_EQ(form->Pane(0)->Gain(), 4);
    EXPECT_EQ(form->GetConclusion(), "Notched QRS in II.");
    EXPECT_EQ(form->StatTable()->GetItemText(0, 2), "1");
    // Toggling again removes the mark.
    EXPECT_TRUE(form->Pane(1)->ToggleMark(HFE_MARK_NOTCHING));
    EXPECT_EQ(form->StatTable()->GetItemText(0, 13), "0");
    // A cleared conclusion stays cleared.
    form->OnClear();
    Close();
    const CHfeResult stored = Stored();
    EXPECT_EQ(stored.Text(), "");
    EXPECT_EQ(stored.HasMark(2, 1, HFE_MARK_NOTCHING), 0);
    EXPECT_EQ(stored.HasMark(2, 5, HFE_MARK_BEADING), 1);
}

TEST_F(HfecgWindows, EighteenLeadsStepThroughFiveGroupsAndPrintTwoPages)
{
    const std::string eighteen = MakeAnalysedCase(folder, "0000018", 18);
    ASSERT_FALSE(eighteen.empty());
    host->info.CaseID = "0000018";
    host->info.SampleFasion = "30";
    CHFEcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->LeadCount(), 18);
    EXPECT_EQ(form->Strip()->Lead(), 10);
    EXPECT_EQ(form->GainIndex(), 1);
    for (int i = 0; i < 6; ++i)
        form->OnNextGroup();
    EXPECT_EQ(form->GroupOffset(), 12);
    EXPECT_EQ(form->Pane(5)->Lead(), 17);
    EXPECT_EQ(form->StatTable()->GetColumnCount(), 20);
    SaveWindowPicture(parent, "hfecg-18-leads.png");
    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    EXPECT_EQ(job.pageCount, 2);
    EXPECT_EQ(DrawModuleReportPreview(job, 5, error).size(), 2u) << error;
}

TEST_F(HfecgWindows, AResultForAnotherLeadCountDoesNotOpen)
{
    // hfe.kdx made for 15 leads cannot be read as 12: nothing opens and the
    // file stays as it was.
    ASSERT_EQ(CCalcHFE(15, {}, MakeCasePaths(caseFolder)).Calculate(), 1);
    const std::string before = TempFolder::ReadFile(caseFolder + "/hfe.kdx");
    EXPECT_EQ(OpenModule(*host, host->registry, 40182), ModuleOpenResult::Failed);
    EXPECT_EQ(host->module, -1);
    EXPECT_EQ(TempFolder::ReadFile(caseFolder + "/hfe.kdx"), before);
}

} // namespace
