// The TVCG module's windows on an analysed Frank-lead case, opened through
// the module registry as the Analysis menu opens them, in a window of
// 1024 x 768: what the form and panes show, the beat selection with the
// mouse and the menu, the row choice, what closing writes (nothing of the
// averaged beat without a change, so the VCG window's boundary edits stay)
// and what a re-analysis and a re-opening keep. Screenshots tvcg-*.png.
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/core/tests/support/ControlRoom.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"
#include "workstation/modules/vector/ui/CTvcgCircle.h"
#include "workstation/modules/vector/ui/CTvcgDoc.h"
#include "workstation/modules/vector/ui/CTvcgFormView.h"
#include "workstation/modules/vector/ui/CTvcgModuleView.h"
#include "workstation/modules/vector/ui/CTvcgView.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The document templates are linked in with the start page's windows, which
// name the application object; these tests never open them.
class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

constexpr int kTvcgCommand = 40195;

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<int> Flags(const std::string& bytes)
{
    std::vector<int> flags;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        flags.push_back(le::GetI32(reinterpret_cast<const uint8_t*>(bytes.data()), at));
    return flags;
}

class TvcgWindows : public ModuleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModuleWindowTest::SetUp());
        UseFolderAsProgramFolder();
        caseFolder = MakeAnalysedCase(folder, kCaseId, 12, true);
        ASSERT_FALSE(caseFolder.empty());
        paths = MakeCasePaths(caseFolder);
        beatCount = static_cast<int>(std::filesystem::file_size(paths.beats[kFrankLeads]) / 504);
        ASSERT_GE(beatCount, 6) << "the demo's Frank recording was not analysed";
        OpenWorkstation("TVCG");
        RunEventLoopFor(100);
    }

    // Opens the module as its Analysis command does. Results: the form.
    CTvcgFormView* Open()
    {
        CTvcgDoc* doc = OpenDocument<CTvcgDoc>(kTvcgCommand, 400);
        EXPECT_EQ(host->module, 11);
        EXPECT_EQ(host->leads, 3);
        view = doc != nullptr ? dynamic_cast<CTvcgModuleView*>(doc->GetFirstView()) : nullptr;
        return view != nullptr ? view->Form() : nullptr;
    }
    void Close()
    {
        CTvcgFormView* form = view->Form();
        form->OnCloseCommand();
        RunEventLoopFor(300);
        view = nullptr;
    }
    // Changes DiagnoseF.kdx as another window's edit would (its last
    // byte). Results: the file's new bytes.
    std::string EditDiagnosis()
    {
        std::string bytes = ReadBytes(paths.diagnose[kFrankLeads]);
        EXPECT_FALSE(bytes.empty());
        if (bytes.empty())
            return bytes;
        bytes.back() = static_cast<char>(bytes.back() ^ 0x20);
        TempFolder::WriteFile(paths.diagnose[kFrankLeads], bytes);
        return bytes;
    }
    // Label x positions of the strip's first beats.
    std::vector<int> LabelX(CTvcgFormView* form) const { return form->WaveView()->GetBeatWindow().x; }

    int beatCount = 0;
    CTvcgModuleView* view = nullptr;
};

TEST_F(TvcgWindows, OpensOnTheCaseWithEveryCommandInsideTheWindowInBothLanguages)
{
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CTvcgFormView* form = Open();
        ASSERT_NE(form, nullptr);
        CTvcgView* wave = form->WaveView();
        EXPECT_EQ(wave->BeatCount(), beatCount);
        // The first beat of N, and the visible beats' rate.
        EXPECT_EQ(form->BeatText(), wxString::Format("1/%d", beatCount));
        EXPECT_FALSE(form->RateText().IsEmpty());
        EXPECT_GT(wave->GetBeatWindow().Count(), 2);
        // The loop pane a third of the body's height wide.
        const wxSize loops = form->LoopPane()->GetSize();
        EXPECT_NEAR(loops.x, (loops.y) / 3, 3);
        const wxRect window = parent->GetScreenRect();
        for (int id : std::initializer_list<int> {
                 CTvcgFormView::kIdSpeed, CTvcgFormView::kIdGain, CTvcgFormView::kIdRate, CTvcgFormView::kIdBeat,
                 CTvcgFormView::kIdPrevious, CTvcgFormView::kIdNext, CTvcgFormView::kIdRuler, CTvcgFormView::kIdEdit,
                 CTvcgFormView::kIdSelect, CTvcgFormView::kIdLoopGain, CTvcgFormView::kIdPreview,
                 CTvcgFormView::kIdPrint, CTvcgFormView::kIdClose}) {
            wxWindow* control = form->FindWindow(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_TRUE(window.Contains(control->GetScreenRect())) << id;
            if (auto* b = dynamic_cast<wxAnyButton*>(control)) {
                EXPECT_FALSE(b->GetLabel().IsEmpty()) << id;
            }
        }
        EXPECT_TRUE(form->FindWindow(CTvcgFormView::kIdEdit)->IsEnabled());
        const std::string tag = language[0] == 'E' ? "english" : "chinese";
        SaveWindowPicture(parent, "tvcg-" + tag + ".png");

        // One lead: the Z row alone, at half the height.
        form->OnRowSelect(2);
        EXPECT_EQ(wave->RowSelect(), 2);
        SaveWindowPicture(parent, "tvcg-z-row-" + tag + ".png");
        form->OnRowSelect(3);

        // Select mode with beats chosen: the labels show which.
        form->OnSelect();
        const std::vector<int> x = LabelX(form);
        ASSERT_GE(x.size(), 3u);
        wave->ClickLabels(x[1], 5, CTvcgBeatSelection::Click::Plain);
        RunEventLoopFor(100);
        SaveWindowPicture(parent, "tvcg-select-" + tag + ".png");
        form->OnSelect();
        Close();
    }
}

// The texts of Previous and Next touched the buttons' borders: each button
// leaves room beside its text, in both languages.
TEST_F(TvcgWindows, TheButtonsLeaveRoomBesideTheirTexts)
{
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CTvcgFormView* form = Open();
        ASSERT_NE(form, nullptr);
        for (int id :
             std::initializer_list<int> {CTvcgFormView::kIdPrevious, CTvcgFormView::kIdNext, CTvcgFormView::kIdRuler,
                                         CTvcgFormView::kIdEdit, CTvcgFormView::kIdSelect, CTvcgFormView::kIdClose}) {
            auto* button = dynamic_cast<wxAnyButton*>(form->FindWindow(id));
            ASSERT_NE(button, nullptr) << id;
            EXPECT_GE(RoomBesideLabel(*button), kLeastRoomBesideLabel_px)
                << button->GetLabel() << " in a button of " << button->GetSize().x;
        }
        SaveWindowPicture(parent, std::string("tvcg-buttons-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        Close();
    }
}

TEST_F(TvcgWindows, ClicksShiftClicksAndTheMenuChooseTheBeatsOfTheAverage)
{
    CTvcgFormView* form = Open();
    ASSERT_NE(form, nullptr);
    CTvcgView* wave = form->WaveView();
    const std::vector<int> x = LabelX(form);
    const int first = wave->GetBeatWindow().first;
    ASSERT_GE(x.size(), 5u);

    // Outside select mode a label click only makes the beat current.
    EXPECT_FALSE(wave->GetSelectMode());
    form->OnSelect();
    ASSERT_TRUE(wave->GetSelectMode());
    // In select mode Previous and Next rest.
    form->OnNext();
    EXPECT_EQ(wave->CurrentBeat(), 0);

    // A click on label 1, then Shift on label 4: beats 1 ... 4 of the
    // window, beat 0 and those after 4 not.
    // (mouse presses as the toolkit delivers them).
    const auto press = [wave](int px, bool shift) {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetEventObject(wave);
        event.m_x = px;
        event.m_y = 10;
        event.SetShiftDown(shift);
        wave->GetEventHandler()->ProcessEvent(event);
    };
    press(x[1], false);
    press(x[4], true);
    std::vector<int> expected(static_cast<size_t>(beatCount), 0);
    for (int i = 1; i <= 4; ++i)
        expected[static_cast<size_t>(first + i)] = 1;
    EXPECT_EQ(wave->Selection().Flags(), expected);
    EXPECT_EQ(wave->CurrentBeat(), first + 4);
    RunEventLoopFor(100);
    EXPECT_EQ(form->BeatText(), wxString::Format("%d/%d", first + 5, beatCount));

    // The menu on the current beat: only what can change is offered.
    EXPECT_TRUE(wave->SelectionCommandEnabled(CTvcgView::kIdCancelCurrent));
    EXPECT_FALSE(wave->SelectionCommandEnabled(CTvcgView::kIdSetCurrent));
    wave->RunSelectionCommand(CTvcgView::kIdCancelCurrent);
    expected[static_cast<size_t>(first + 4)] = 0;
    EXPECT_EQ(wave->Selection().Flags(), expected);
    wave->RunSelectionCommand(CTvcgView::kIdSetAll);
    EXPECT_EQ(wave->Selection().SelectedCount(), beatCount);
    wave->RunSelectionCommand(CTvcgView::kIdCancelAll);
    EXPECT_EQ(wave->Selection().SelectedCount(), 0);

    // A click beside the labels chooses nothing.
    EXPECT_FALSE(wave->ClickLabels(x[0], 40, CTvcgBeatSelection::Click::Plain));
    EXPECT_EQ(wave->Selection().SelectedCount(), 0);

    // Out of select mode Next moves the current beat on.
    form->OnSelect();
    const int before = wave->CurrentBeat();
    form->OnNext();
    RunEventLoopFor(100);
    EXPECT_EQ(wave->CurrentBeat(), before + 1);
    EXPECT_EQ(form->BeatText(), wxString::Format("%d/%d", before + 2, beatCount));

    // The arrow keys work with the focus on a button of the form too.
    form->FindWindow(CTvcgFormView::kIdNext)->SetFocus();
    RunEventLoopFor(50);
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_LEFT;
    key.SetEventObject(form->FindWindow(CTvcgFormView::kIdNext));
    form->FindWindow(CTvcgFormView::kIdNext)->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(wave->CurrentBeat(), before);
}

TEST_F(TvcgWindows, ClosingWithoutAChangeLeavesTheAveragedBeatAsItWas)
{
    // What the VCG window wrote (its moved boundaries) lies in
    // DiagnoseF.kdx: closing TVCG without a change must keep it byte for
    // byte, never make the averaged beat again.
    const std::string edited = EditDiagnosis();
    CTvcgFormView* form = Open();
    ASSERT_NE(form, nullptr);
    form->OnSelect();
    form->OnSelect();
    form->OnRuler();
    form->OnRuler();
    Close();
    EXPECT_TRUE(ReadBytes(paths.diagnose[kFrankLeads]) == edited);
    // The selection file holds one entry a beat, none chosen.
    EXPECT_EQ(Flags(ReadBytes(paths.tvcg)), std::vector<int>(static_cast<size_t>(beatCount), 0));
    EXPECT_EQ(host->module, -1);
    EXPECT_GE(host->startPageOpened, 1);
}

TEST_F(TvcgWindows, AChosenSelectionIsAveragedKeptAndReloaded)
{
    const std::string edited = EditDiagnosis();
    CTvcgFormView* form = Open();
    ASSERT_NE(form, nullptr);
    form->OnSelect();
    const std::vector<int> x = LabelX(form);
    const int first = form->WaveView()->GetBeatWindow().first;
    ASSERT_GE(x.size(), 4u);
    form->WaveView()->ClickLabels(x[2], 10, CTvcgBeatSelection::Click::Plain);
    form->WaveView()->ClickLabels(x[3], 10, CTvcgBeatSelection::Click::Plain);
    std::vector<int> expected(static_cast<size_t>(beatCount), 0);
    expected[static_cast<size_t>(first + 2)] = expected[static_cast<size_t>(first + 3)] = 1;

    // A re-analysis first has the view save (the choice changed: the
    // averaged beat is made again), then loads again: the choice stays.
    view->SaveData();
    const std::string rebuilt = ReadBytes(paths.diagnose[kFrankLeads]);
    EXPECT_FALSE(rebuilt == edited);
    EXPECT_GT(rebuilt.size(), 6000u);
    view->OnInitialUpdate();
    RunEventLoopFor(200);
    EXPECT_EQ(view->Form(), form);
    EXPECT_EQ(form->WaveView()->Selection().Flags(), expected);
    EXPECT_EQ(Flags(ReadBytes(paths.tvcg)), expected);

    // Closed and opened again: the same beats chosen; nothing changed
    // since, so the averaged beat stays as the last save made it.
    Close();
    EXPECT_EQ(Flags(ReadBytes(paths.tvcg)), expected);
    form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->WaveView()->Selection().Flags(), expected);
    Close();
    EXPECT_TRUE(ReadBytes(paths.diagnose[kFrankLeads]) == rebuilt);
}

TEST_F(TvcgWindows, ADeletedBeatTakesItsChoiceAlongAndTheOthersKeepTheirs)
{
    const std::string edited = EditDiagnosis();
    CTvcgFormView* form = Open();
    ASSERT_NE(form, nullptr);
    CTvcgView* wave = form->WaveView();
    ASSERT_EQ(wave->GetBeatWindow().first, 0);
    const std::vector<int> x = LabelX(form);
    ASSERT_GE(x.size(), 4u);
    // Every beat chosen but beat 2, which becomes the current beat.
    form->OnSelect();
    wave->RunSelectionCommand(CTvcgView::kIdSetAll);
    wave->ClickLabels(x[2], 10, CTvcgBeatSelection::Click::Plain);
    ASSERT_EQ(wave->CurrentBeat(), 2);
    form->OnEdit();
    ASSERT_TRUE(wave->GetEditMode());
    // Deleting beat 2 leaves the chosen beats, all of them.
    ASSERT_TRUE(wave->EditBeat('D', x[2]));
    EXPECT_EQ(wave->BeatCount(), beatCount - 1);
    const std::vector<int> expected(static_cast<size_t>(beatCount - 1), 1);
    EXPECT_EQ(wave->Selection().Flags(), expected);
    EXPECT_EQ(Flags(ReadBytes(paths.tvcg)), expected);
    RunEventLoopFor(100);
    EXPECT_EQ(form->BeatText(), wxString::Format("%d/%d", wave->CurrentBeat() + 1, beatCount - 1));
    // The beats changed: closing makes the averaged beat again.
    Close();
    EXPECT_FALSE(ReadBytes(paths.diagnose[kFrankLeads]) == edited);
    EXPECT_EQ(Flags(ReadBytes(paths.tvcg)), expected);
}

TEST_F(TvcgWindows, ACaseWithoutFrankLeadsOpensEmptyAndWritesNothing)
{
    const std::string wilson = MakeAnalysedCase(folder, "0000002", 12);
    ASSERT_FALSE(wilson.empty());
    host->info.CaseID = "0000002";
    const CasePaths only = MakeCasePaths(wilson);
    ASSERT_FALSE(std::filesystem::exists(only.filtered[kFrankLeads]));
    CTvcgFormView* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->WaveView()->BeatCount(), 0);
    EXPECT_FALSE(form->FindWindow(CTvcgFormView::kIdEdit)->IsEnabled());
    EXPECT_EQ(form->BeatText(), wxString());
    SaveWindowPicture(parent, "tvcg-no-frank-english.png");
    // No page without the recording: the reason, not an empty report.
    ModuleReportJob job;
    std::string error;
    EXPECT_FALSE(form->MakeReportJob(job, error));
    EXPECT_FALSE(error.empty());
    Close();
    EXPECT_FALSE(std::filesystem::exists(only.tvcg));
    EXPECT_FALSE(std::filesystem::exists(only.diagnose[kFrankLeads]));
}

TEST_F(TvcgWindows, TheWindowsPageIsWhatThePanesShow)
{
    CTvcgFormView* form = Open();
    ASSERT_NE(form, nullptr);
    form->OnSpeed(2);
    form->OnGain(0);
    form->OnLoopGain(2);
    form->OnRowSelect(1);
    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    EXPECT_EQ(job.pageCount, 1);
    EXPECT_TRUE(job.aecg);
    EXPECT_EQ(job.caseState, form->CaseState());
    EXPECT_EQ(job.aecgLeadSystem, 1);
    ASSERT_TRUE(static_cast<bool>(job.drawPage));
    const std::vector<RgbImage> pages = DrawModuleReportPreview(job, 5, error);
    ASSERT_EQ(pages.size(), 1u) << error;
    // The page as the preview shows it (looked at: build/test-artifacts).
    wxImage picture(pages[0].width, pages[0].height, false);
    std::copy(pages[0].pixels.begin(), pages[0].pixels.end(), picture.GetData());
    std::filesystem::create_directories(ARTIFACT_DIR);
    EXPECT_TRUE(picture.SaveFile(std::string(ARTIFACT_DIR) + "/tvcg-page-window.png", wxBITMAP_TYPE_PNG));
    EXPECT_EQ(form->WaveView()->GetSpeedIndex(), 2);
    EXPECT_EQ(form->WaveView()->GetGainIndex(), 0);
    EXPECT_EQ(form->LoopPane()->LoopGain(), 2);
    const std::string pdf = folder / "tvcg-window.pdf";
    ASSERT_TRUE(WriteModuleReportPdf(job, pdf, error)) << error;
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
}

// The settings of the electronic report, put back afterwards.
class ElectronicReportSettings {
public:
    ElectronicReportSettings()
        : m_folder(Store::PrintSavePath), m_type(Store::PicRptType), m_small(Store::SmallBk), m_aecg(Store::CreateaEcg),
          m_program(Store::UseExe2)
    {}
    ~ElectronicReportSettings()
    {
        Store::PrintSavePath = m_folder;
        Store::PicRptType = m_type;
        Store::SmallBk = m_small;
        Store::CreateaEcg = m_aecg;
        Store::UseExe2 = m_program;
    }

private:
    using Store = CSystemSettingStore;
    std::string m_folder;
    int m_type, m_small, m_aecg, m_program;
};

std::vector<std::string> FilesIn(const std::string& folder, const std::string& end)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().string();
        if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
            files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(TvcgWindows, TheElectronicReportShowsEveryRowAndPaperTheRowsShown)
{
    using Store = CSystemSettingStore;
    ElectronicReportSettings kept;
    const std::string reports = folder / "reports";
    Store::PrintSavePath = reports;
    Store::PicRptType = 3; // PNG
    Store::SmallBk = 0;
    Store::CreateaEcg = 0;
    Store::UseExe2 = 0;
    CTvcgFormView* form = Open();
    ASSERT_NE(form, nullptr);

    // The preview (paper) draws the rows the pane shows: one row differs
    // from six.
    const auto preview = [&] {
        ModuleReportJob job;
        std::string error;
        EXPECT_TRUE(form->MakeReportJob(job, error)) << error;
        const std::vector<RgbImage> pages = DrawModuleReportPreview(job, 5, error);
        EXPECT_EQ(pages.size(), 1u) << error;
        return pages.empty() ? RgbImage {} : pages.front();
    };
    const RgbImage six = preview();
    form->OnRowSelect(1);
    const RgbImage one = preview();
    EXPECT_NE(six.pixels, one.pixels);

    // The file shows all six rows whatever the pane shows: the picture
    // made with one row shown is the picture made with six.
    ASSERT_TRUE(form->ExportElectronicReport());
    form->OnRowSelect(3);
    ASSERT_TRUE(form->ExportElectronicReport());
    const std::vector<std::string> pictures = FilesIn(reports, "_TVCG.png");
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(ReadBytes(pictures[0]), ReadBytes(pictures[1]));
    // Without SmallBk a TVCG picture is a fifth of the A4 page units.
    wxImage picture(wxString::FromUTF8(pictures[0]), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(picture.IsOk());
    EXPECT_EQ(picture.GetWidth(), 990);
    EXPECT_EQ(picture.GetHeight(), 1401);
    EXPECT_EQ(FilesIn(reports, "_info.xml").size(), 2u);
}

TEST_F(TvcgWindows, AReportFileThatCannotBeWrittenIsReportedAndLeavesNothing)
{
    using Store = CSystemSettingStore;
    ElectronicReportSettings kept;
    // The report folder would lie inside a file: it cannot be made.
    TempFolder::WriteFile(folder / "blocked", "x");
    Store::PrintSavePath = folder / "blocked/reports";
    Store::PicRptType = 0; // PDF
    Store::CreateaEcg = 0;
    Store::UseExe2 = 0;
    CTvcgFormView* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->ExportElectronicReport());
    EXPECT_EQ(ReadBytes(folder / "blocked"), "x");
}

} // namespace
