// The pacemaker ECG module in a window of 1024 x 768 on an analysed case,
// opened as the Analysis menu's command opens it: the pacing ratios shown
// are the ones saved in pacepm.kdx, the beat kinds of qrs.kdx stay the
// analysis's, the gain pages show their leads, the paging and beat keys
// reach the waves from any control, Setting's parameters outlive a
// re-analysis and a close, and a case without a pacemaker shows "--"
// (screenshots pmecg-*.png in English and Chinese).
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/casestore/InterruptedWork.h"
#include "platform/AtomicFile.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/controls/ui/ClistCtrlEx.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"
#include "workstation/modules/repolarisation/CCalcPMEcg.h"
#include "workstation/modules/repolarisation/PacingClassFile.h"
#include "workstation/modules/repolarisation/ui/CPMECGDoc.h"
#include "workstation/modules/repolarisation/ui/CPMECGForm.h"
#include "workstation/modules/repolarisation/ui/CPMECGView.h"
#include "workstation/modules/repolarisation/ui/CPMWaveView.h"
#include "workstation/modules/repolarisation/ui/CPaceMaker.h"
#include "workstation/modules/common/ui/CModuleLeadColumn.h"
#include "workstation/review/ModuleRefresh.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// The document templates are linked in with the start page's windows, which
// name the application object; these tests never open them.
class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

std::string Bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The eight ratios of pacepm.kdx as the statistics row writes them.
std::vector<std::string> SavedRatioCells(const std::string& path)
{
    const std::string record = Bytes(path);
    std::vector<std::string> cells;
    for (size_t k = 0; k < 8 && record.size() == 128; ++k) {
        double value = 0;
        std::memcpy(&value, record.data() + 64 + 8 * k, 8);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f%%", value * 100);
        cells.push_back(text);
    }
    return cells;
}

// A pulse 40 ms ahead of every third beat's reference in the analysis lead
// and 20 ms ahead of the others, in pmsW.kdx, whose samples lie the filter
// delay behind the analysis copy's when the two files differ in length.
void WritePulses(const CasePaths& paths, int leads = 12)
{
    std::vector<int32_t> references;
    ASSERT_TRUE(ReadBeatReferences(paths.beats[kWilsonLeads], 10, references));
    ASSERT_GT(references.size(), 4u);
    const bool sameLength = fs::file_size(paths.filtered[kWilsonLeads]) == fs::file_size(paths.raw[kWilsonLeads]);
    const int offset = sameLength ? 0 : 1109;
    std::string marks(fs::file_size(paths.raw[kWilsonLeads]) / (2 * leads), '\0');
    for (size_t i = 0; i < references.size(); ++i) {
        const size_t at = static_cast<size_t>(references[i] - (i % 3 == 0 ? 40 : 20) + offset);
        if (at < marks.size())
            marks[at] = 1;
    }
    std::ofstream(paths.pace[kWilsonLeads], std::ios::binary) << marks;
}

class PmecgWindow : public ModuleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModuleWindowTest::SetUp());
        caseFolder = MakeAnalysedCase(folder, kCaseId, 12);
        ASSERT_FALSE(caseFolder.empty());
        paths = MakeCasePaths(caseFolder);
        OpenWorkstation("Corvella");
        host->info.CasePace = "1";
    }

    // The Analysis menu's "PMECG" on the current case.
    CPMECGForm* Open()
    {
        doc = OpenDocument<CPMECGDoc>(40187);
        if (doc == nullptr)
            return nullptr;
        view = dynamic_cast<CPMECGView*>(doc->GetFirstView());
        return view != nullptr ? view->Form() : nullptr;
    }
    std::vector<std::string> ShownCells(CPMECGForm* form) const
    {
        std::vector<std::string> cells;
        for (int k = 0; k < 8; ++k)
            cells.push_back(form->Ratios()->GetCellText(0, k));
        return cells;
    }

    CPMECGDoc* doc = nullptr;
    CPMECGView* view = nullptr;
};

// The kind of beat record `index` of a beat file.
int BeatKind(const std::string& beatFile, int index)
{
    const std::string bytes = Bytes(beatFile);
    const size_t at = static_cast<size_t>(index) * 504;
    if (at + 504 > bytes.size())
        return -1;
    int32_t kind = 0;
    std::memcpy(&kind, bytes.data() + at, 4);
    return kind;
}

} // namespace

TEST_F(PmecgWindow, PacedCaseShowsTheSavedRatiosWithEveryCommandInsideTheWindow)
{
    WritePulses(paths);
    const std::string beatsBefore = Bytes(paths.beats[kWilsonLeads]);
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CPMECGForm* form = Open();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(host->module, kModulePmecg);
        EXPECT_TRUE(form->Wave()->Paced());
        // Some beats were paced; the opening classified them (the first
        // time) and wrote nothing, or showed what its close kept.
        const std::vector<std::string> shown = ShownCells(form);
        EXPECT_NE(shown, std::vector<std::string>(8, "0.00%"));
        EXPECT_FALSE(form->Wave()->PaceColumns().empty());
        if (language[0] == 'E')
            EXPECT_FALSE(fs::exists(paths.pacePm));
        else
            EXPECT_EQ(SavedRatioCells(paths.pacePm), shown);
        // The beat kinds are the analysis's: the classes live beside them.
        EXPECT_EQ(Bytes(paths.beats[kWilsonLeads]), beatsBefore);

        const wxRect window = parent->GetScreenRect();
        for (int id : std::initializer_list<int> {
                 CPMECGForm::kIdSpeed, CPMECGForm::kIdGain, CPMECGForm::kIdHeartRate, CPMECGForm::kIdBeat,
                 CPMECGForm::kIdPage1, CPMECGForm::kIdPage1 + 3, CPMECGForm::kIdPrevious, CPMECGForm::kIdNext,
                 CPMECGForm::kIdRuler, CPMECGForm::kIdSetting, CModuleFormView::kIdPreview, CModuleFormView::kIdPrint,
                 CModuleFormView::kIdClose, CPMECGForm::kIdRatios}) {
            wxWindow* control = form->FindWindow(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_TRUE(window.Contains(control->GetScreenRect())) << id;
        }
        for (int id : std::initializer_list<int> {CPMECGForm::kIdPrevious, CPMECGForm::kIdNext, CPMECGForm::kIdRuler,
                                                  CPMECGForm::kIdSetting, CModuleFormView::kIdPreview,
                                                  CModuleFormView::kIdPrint, CModuleFormView::kIdClose})
            EXPECT_FALSE(form->FindWindow(id)->GetLabel().IsEmpty()) << id;
        // Send is not a command of this module.
        EXPECT_EQ(form->FindWindow(CModuleFormView::kIdSend), nullptr);
        const std::string suffix = language[0] == 'E' ? "english" : "chinese";
        SaveWindowPicture(parent, "pmecg-" + suffix + ".png");

        // The report of what the window shows: the pacemaker page with the
        // ratios shown, from the window's first shown frame.
        {
            ModuleReportJob job;
            std::string error;
            ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
            EXPECT_EQ(job.aecgByteOffset, static_cast<int64_t>(form->Wave()->StartOffset()));
            const std::vector<RgbImage> pages = DrawModuleReportPreview(job, 6, error);
            ASSERT_EQ(pages.size(), 1u) << error;
            wxImage picture(pages[0].width, pages[0].height);
            std::memcpy(picture.GetData(), pages[0].pixels.data(), pages[0].pixels.size());
            const fs::path artifacts = fs::path(PROGRAM_DIR).parent_path() / "test-artifacts";
            fs::create_directories(artifacts);
            EXPECT_TRUE(
                picture.SaveFile((artifacts / ("pmecg-report-" + suffix + ".png")).string(), wxBITMAP_TYPE_PNG));
            // The wave pane's menu: aVR alone on the single-lead page.
            form->SelectSingleLead(3);
            ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
            form->SelectSingleLead(-1);
            const std::vector<RgbImage> lead = DrawModuleReportPreview(job, 6, error);
            ASSERT_EQ(lead.size(), 1u) << error;
            EXPECT_NE(lead[0].pixels, pages[0].pixels);
            wxImage leadPicture(lead[0].width, lead[0].height);
            std::memcpy(leadPicture.GetData(), lead[0].pixels.data(), lead[0].pixels.size());
            EXPECT_TRUE(leadPicture.SaveFile((artifacts / ("pmecg-lead-report-" + suffix + ".png")).string(),
                                             wxBITMAP_TYPE_PNG));
        }

        // 10 mm/mV on three pages: the second shows leads 4 to 7.
        form->SelectGain(3);
        form->ShowPage(2);
        RunEventLoopFor(150);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(form->Wave()->GetLeadShown()[i], i >= 4 && i < 8 ? 1 : 0) << i;
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(form->LeadColumn()->LabelRect(i).IsEmpty(), !(i >= 4 && i < 8)) << i;
        SaveWindowPicture(parent, "pmecg-page2-" + suffix + ".png");

        // The dialog of Setting.
        {
            CPaceMaker dialog(form, paths.pacePm);
            dialog.Show();
            RunEventLoopFor(150);
            SaveWindowPicture(&dialog, "pmecg-parameters-" + suffix + ".png");
            for (int id :
                 {int(CPaceMaker::kIdYear), int(CPaceMaker::kIdVentricularLower), int(wxID_OK), int(wxID_CANCEL)})
                EXPECT_TRUE(dialog.GetClientRect().Contains(
                    wxRect(dialog.ScreenToClient(dialog.FindWindow(id)->GetScreenPosition()),
                           dialog.FindWindow(id)->GetSize())));
            dialog.Hide();
        }

        manager->CloseDocuments(true);
        RunEventLoopFor(200);
        EXPECT_EQ(host->module, -1);
        // The close kept what the window showed, the classes beside the beats.
        EXPECT_EQ(SavedRatioCells(paths.pacePm), shown);
        std::vector<int> classes;
        EXPECT_TRUE(ReadPacingClasses(paths, classes));
        EXPECT_EQ(Bytes(paths.beats[kWilsonLeads]), beatsBefore);
    }
}

TEST_F(PmecgWindow, CaseWithoutAPacemakerShowsDashesAndNoPaceStrip)
{
    host->info.CasePace = "0";
    WritePulses(paths);
    // Without the measurement's file Previous and Next have no beats to walk.
    fs::remove(paths.diagnose[kWilsonLeads]);
    CPMECGForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(ShownCells(form), std::vector<std::string>(8, "--"));
    EXPECT_FALSE(form->Wave()->Paced());
    EXPECT_FALSE(form->FindWindow(CPMECGForm::kIdPrevious)->IsEnabled());
    EXPECT_FALSE(form->FindWindow(CPMECGForm::kIdNext)->IsEnabled());
    EXPECT_EQ(form->Wave()->WaveAreaHeight(), form->Wave()->GetClientSize().y - 35);
    // The defaults stand for the parameters the case lacks; the window
    // wrote nothing into the case under its read hold, and nothing was
    // classified.
    EXPECT_FALSE(fs::exists(paths.pacePm));
    const PaceMakerParams params = form->Params();
    EXPECT_EQ(params.m_nAVDelay_ms, 200);
    EXPECT_EQ(params.m_nVentricularLower_ms, 1000);
    EXPECT_STREQ(params.m_szType, "DDD");
    EXPECT_FALSE(fs::exists(paths.paceClass));
    SaveWindowPicture(parent, "pmecg-unpaced.png");
}

TEST_F(PmecgWindow, SettingsOutliveAReanalysisAndAClose)
{
    WritePulses(paths);
    CPMECGForm* form = Open();
    ASSERT_NE(form, nullptr);
    // Setting: narrower ventricular limits, then OK.
    {
        CPaceMaker dialog(form, paths.pacePm);
        dialog.save = [form](const PaceMakerParams& values, std::string& why) {
            return form->ApplyParameters(values, why);
        };
        dialog.Field(CPaceMaker::kIdVentricularUpper)->ChangeValue("600");
        dialog.Field(CPaceMaker::kIdVentricularLower)->ChangeValue("900");
        dialog.Field(CPaceMaker::kIdAVDelay)->ChangeValue("150");
        dialog.Field(CPaceMaker::kIdType)->ChangeValue("VVI");
        ASSERT_TRUE(dialog.Accept());
    }
    EXPECT_EQ(ShownCells(form), SavedRatioCells(paths.pacePm));
    const std::vector<std::string> afterSetting = ShownCells(form);

    // A re-analysis with the module open: the refresh of the results, then
    // the views load again.
    CModuleRefresh refresh(12, true, paths);
    EXPECT_TRUE(refresh.RefreshModuleResults(12));
    wxWindow* waveBefore = form->Wave();
    view->OnInitialUpdate();
    RunEventLoopFor(150);
    EXPECT_EQ(view->Form(), form);
    EXPECT_EQ(form->Wave(), waveBefore);
    PaceMakerParams params;
    ASSERT_TRUE(ReadPaceMakerParams(paths.pacePm, params));
    EXPECT_EQ(params.m_nVentricularUpper_ms, 600);
    EXPECT_EQ(params.m_nVentricularLower_ms, 900);
    EXPECT_EQ(params.m_nAVDelay_ms, 150);
    EXPECT_STREQ(params.m_szType, "VVI");
    EXPECT_EQ(ShownCells(form), SavedRatioCells(paths.pacePm));
    EXPECT_EQ(ShownCells(form), afterSetting);

    // Closed and opened again: the same parameters, the same ratios.
    manager->CloseDocuments(true);
    RunEventLoopFor(200);
    EXPECT_EQ(host->module, -1);
    EXPECT_GE(host->startPageOpened, 1);
    form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Params().m_nVentricularLower_ms, 900);
    EXPECT_STREQ(form->Params().m_szType, "VVI");
    EXPECT_EQ(ShownCells(form), afterSetting);
}

TEST_F(PmecgWindow, ParameterDialogRefusesWhatCannotBeAndKeepsTheFile)
{
    // The classes the first opening made are kept by its close.
    ASSERT_NE(Open(), nullptr);
    manager->CloseDocuments(true);
    RunEventLoopFor(200);
    CPMECGForm* form = Open();
    ASSERT_NE(form, nullptr);
    const std::string before = Bytes(paths.pacePm);
    ASSERT_EQ(before.size(), 128u);
    struct Case {
        int field;
        const char* text;
        const char* key; // of the message; null: a range message
    };
    const Case cases[] = {
        {CPaceMaker::kIdAtrialUpper, "1200", "IDS_TXT_PM_CYCLE_ORDER"},     // above the lower limit of 1000
        {CPaceMaker::kIdVentricularLower, "450", "IDS_TXT_PM_CYCLE_ORDER"}, // below the upper limit of 500
        {CPaceMaker::kIdAVDelay, "301", nullptr},
        {CPaceMaker::kIdVentricularUpper, "299", nullptr},
        {CPaceMaker::kIdPulseWidth, "", nullptr},
        {CPaceMaker::kIdYear, "2031", "IDS_TXT_454"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CPaceMaker dialog(form, paths.pacePm);
        dialog.today = {2026, 12, 14};
        std::vector<std::string> messages;
        dialog.onMessage = [&](const wxString& text) { messages.push_back(text.utf8_string()); };
        dialog.Field(c.field)->ChangeValue(c.text);
        EXPECT_FALSE(dialog.Accept());
        ASSERT_EQ(messages.size(), 1u);
        if (c.key != nullptr)
            EXPECT_EQ(messages[0], g_language.GetString(c.key));
        else
            EXPECT_EQ(messages[0].rfind(g_language.GetString("IDS_TXT_455"), 0), 0u);
        EXPECT_EQ(Bytes(paths.pacePm), before);
    }
    // 29 February of a leap year passes; unchanged otherwise, OK writes
    // the same record again, ratios included.
    const auto save = [form](const PaceMakerParams& values, std::string& why) {
        return form->ApplyParameters(values, why);
    };
    CPaceMaker dialog(form, paths.pacePm);
    dialog.save = save;
    dialog.today = {2026, 12, 14};
    std::vector<std::string> messages;
    dialog.onMessage = [&](const wxString& text) { messages.push_back(text.utf8_string()); };
    dialog.Field(CPaceMaker::kIdYear)->ChangeValue("2024");
    dialog.Field(CPaceMaker::kIdMonth)->ChangeValue("2");
    dialog.Field(CPaceMaker::kIdDay)->ChangeValue("29");
    EXPECT_TRUE(dialog.Accept());
    EXPECT_TRUE(messages.empty());
    const std::string after = Bytes(paths.pacePm);
    EXPECT_EQ(after.substr(16), before.substr(16));
    CPaceMaker again(form, paths.pacePm);
    again.save = save;
    EXPECT_TRUE(again.Accept());
    EXPECT_EQ(Bytes(paths.pacePm), after);
}

TEST_F(PmecgWindow, LeadNamesMoveHideAndShowTheirLeads)
{
    CPMECGForm* form = Open();
    ASSERT_NE(form, nullptr);
    CModuleLeadColumn* column = form->LeadColumn();
    CPMWaveView* wave = form->Wave();
    const int band = 35; // the beat-label band above the waves
    // Each name stands at its lead's row in the pane.
    for (int i = 0; i < 12; ++i) {
        const wxRect label = column->LabelRect(i);
        ASSERT_FALSE(label.IsEmpty()) << i;
        EXPECT_NEAR(label.y + label.height / 2.0, band + wave->WaveAreaHeight() * wave->GetLeadPositions()[i], 1.5)
            << i;
    }
    // Dragged above the waves the name stays; dragged down it takes its
    // lead along, and the lead stays where the name is dropped.
    const wxRect before = column->LabelRect(2);
    const wxPoint grab(before.x + 5, before.y + before.height / 2);
    ASSERT_TRUE(column->BeginDrag(grab));
    column->DragTo(wxPoint(grab.x, 2));
    EXPECT_EQ(column->LabelRect(2).y, before.y);
    column->DragTo(wxPoint(grab.x, grab.y + 30));
    column->EndDrag();
    const wxRect after = column->LabelRect(2);
    EXPECT_EQ(after.y, before.y + 30);
    EXPECT_NEAR(after.y + after.height / 2.0, band + wave->WaveAreaHeight() * wave->GetLeadPositions()[2], 1.5);
    // A right click on a name hides its lead, a second shows it again.
    const wxPoint name(column->LabelRect(5).x + 5, column->LabelRect(5).y + 3);
    ASSERT_TRUE(column->ToggleLeadAt(name));
    EXPECT_EQ(wave->GetLeadShown()[5], 0);
    ASSERT_TRUE(column->ToggleLeadAt(name));
    EXPECT_EQ(wave->GetLeadShown()[5], 1);
    // Show All with the one page of 10 mm/mV: every lead again.
    column->ToggleLeadAt(name);
    column->RunMenuCommand(CModuleLeadColumn::kIdShowAll);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(wave->GetLeadShown()[i], 1) << i;
    // Nothing outside a name starts a drag.
    EXPECT_FALSE(column->BeginDrag(wxPoint(5, 1)));

    // Ruler on and off.
    form->ToggleRuler();
    EXPECT_NE(wave->GetRulerMode(), 0);
    form->ToggleRuler();
    EXPECT_EQ(wave->GetRulerMode(), 0);

    // The arrow keys and Next walk the beats wherever the focus is.
    EXPECT_EQ(wave->GetSelectedBeat(), 0);
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_RIGHT;
    form->FindWindow(CPMECGForm::kIdSpeed)->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(wave->GetSelectedBeat(), 1);
    wxCommandEvent next(wxEVT_BUTTON, CPMECGForm::kIdNext);
    form->FindWindow(CPMECGForm::kIdNext)->GetEventHandler()->ProcessEvent(next);
    EXPECT_EQ(wave->GetSelectedBeat(), 2);
    RunEventLoopFor(150);
    EXPECT_EQ(static_cast<wxTextCtrl*>(form->FindWindow(CPMECGForm::kIdBeat))->GetValue(),
              "3/" + std::to_string(fs::file_size(paths.beats[kWilsonLeads]) / 504));
}

// The beat counter counted the records of the beat file by path at every
// step: after a re-analysis that dropped two beats it counted the new file
// beside the beats the window shows. It counts the beats the window read.
TEST_F(PmecgWindow, TheBeatCounterCountsTheBeatsTheWindowRead)
{
    host->info.CasePace = "0";
    CPMECGForm* form = Open();
    ASSERT_NE(form, nullptr);
    const size_t beats = fs::file_size(paths.beats[kWilsonLeads]) / 504;
    ASSERT_GT(beats, 4u);
    {
        CStagedCaseFolder stage;
        ASSERT_TRUE(stage.Begin(caseFolder, kAnalysisStageKind));
        const std::string file = stage.Paths().beats[kWilsonLeads];
        const std::string records = Bytes(file);
        fs::remove(file);
        ASSERT_TRUE(WriteFileAtomically(file, records.substr(2 * 504)));
        std::string error;
        ASSERT_TRUE(stage.Commit(&error)) << error;
    }
    wxCommandEvent next(wxEVT_BUTTON, CPMECGForm::kIdNext);
    form->FindWindow(CPMECGForm::kIdNext)->GetEventHandler()->ProcessEvent(next);
    RunEventLoopFor(150);
    EXPECT_EQ(static_cast<wxTextCtrl*>(form->FindWindow(CPMECGForm::kIdBeat))->GetValue(),
              "2/" + std::to_string(beats));
}

TEST_F(PmecgWindow, PagingAndBeatKeysReachTheWavesWhereverTheFocusIs)
{
    WritePulses(paths);
    CPMECGForm* form = Open();
    ASSERT_NE(form, nullptr);
    CPMWaveView* wave = form->Wave();
    // 50 mm/s: ten scroll steps (a page) are five samples a pixel of width.
    form->SelectSpeed(2);
    RunEventLoopFor(150);
    wxWindow* gain = form->FindWindow(CPMECGForm::kIdGain);
    gain->SetFocus();
    const auto press = [&](int code, bool control = false) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.m_controlDown = control;
        key.SetEventObject(gain);
        gain->GetEventHandler()->ProcessEvent(key);
        RunEventLoopFor(50);
    };
    const uint64_t frame = 2 * 12;
    const uint64_t page = static_cast<uint64_t>(wave->GetClientSize().x) * 25 * 10 / 50 * frame;
    ASSERT_EQ(wave->StartOffset(), 0u);
    press(WXK_PAGEDOWN);
    EXPECT_EQ(wave->StartOffset(), page);
    RunEventLoopFor(150);
    SaveWindowPicture(parent, "pmecg-pagedown.png");
    press(WXK_PAGEUP);
    EXPECT_EQ(wave->StartOffset(), 0u);
    // End shows the recording's end; Page Down goes no further.
    press(WXK_END);
    const uint64_t end = wave->StartOffset();
    EXPECT_GT(end, page);
    EXPECT_LE(fs::file_size(paths.filtered[kWilsonLeads]) - end, page);
    press(WXK_PAGEDOWN);
    EXPECT_EQ(wave->StartOffset(), end);
    press(WXK_HOME);
    EXPECT_EQ(wave->StartOffset(), 0u);

    // The beat-edit keys change nothing outside the edit mode.
    const std::string beats = Bytes(paths.beats[kWilsonLeads]);
    for (int key : {'D', 'L', 'N', 'S', 'V'})
        press(key);
    EXPECT_EQ(Bytes(paths.beats[kWilsonLeads]), beats);
    // In it, V over the third beat makes it ventricular and N normal again;
    // with Ctrl held the key stays with the form.
    wave->ToggleEdit();
    ASSERT_NE(wave->GetEditMode(), 0);
    RunEventLoopFor(150);
    ASSERT_GT(wave->GetBeatWindow().Count(), 3);
    const int beat = wave->GetBeatWindow().first + 2;
    wxMouseEvent move(wxEVT_MOTION);
    move.m_x = wave->GetBeatWindow().x[2];
    move.m_y = 100;
    move.SetEventObject(wave);
    wave->GetEventHandler()->ProcessEvent(move);
    ASSERT_EQ(wave->GetSelectedBeat(), beat);
    ASSERT_EQ(BeatKind(paths.beats[kWilsonLeads], beat), 1);
    press('V', true);
    EXPECT_EQ(BeatKind(paths.beats[kWilsonLeads], beat), 1);
    press('V');
    EXPECT_EQ(BeatKind(paths.beats[kWilsonLeads], beat), 2);
    RunEventLoopFor(150);
    SaveWindowPicture(parent, "pmecg-beat-edit.png");
    press('n');
    EXPECT_EQ(BeatKind(paths.beats[kWilsonLeads], beat), 1);
    EXPECT_EQ(Bytes(paths.beats[kWilsonLeads]).size(), beats.size());
}

TEST_F(PmecgWindow, EighteenLeadsFitAndPageByNine)
{
    const std::string folder18 = MakeAnalysedCase(folder, "0000018", 18);
    ASSERT_FALSE(folder18.empty());
    paths = MakeCasePaths(folder18);
    WritePulses(paths, 18);
    host->info.CaseID = "0000018";
    host->info.SampleFasion = "30";
    CPMECGForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->LeadCount(), 18);
    const std::vector<std::string> shown = ShownCells(form);
    // Every name has its own place, one under the other.
    for (int i = 1; i < 18; ++i)
        EXPECT_GE(form->LeadColumn()->LabelRect(i).y, form->LeadColumn()->LabelRect(i - 1).GetBottom()) << i;
    const wxRect window = parent->GetScreenRect();
    for (int id : std::initializer_list<int> {CPMECGForm::kIdSetting, CModuleFormView::kIdClose, CPMECGForm::kIdRatios})
        EXPECT_TRUE(window.Contains(form->FindWindow(id)->GetScreenRect())) << id;
    SaveWindowPicture(parent, "pmecg-18leads.png");
    // 10 mm/mV on two pages: the second shows leads 9 to 17.
    form->SelectGain(2);
    form->ShowPage(2);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(form->Wave()->GetLeadShown()[i], i >= 9 ? 1 : 0) << i;
    // The close keeps the classes the opening made.
    manager->CloseDocuments(true);
    RunEventLoopFor(200);
    EXPECT_EQ(SavedRatioCells(paths.pacePm), shown);
}

TEST_F(PmecgWindow, BeatKindsAnOlderVersionOverwroteAreToldOnce)
{
    WritePulses(paths);
    // An older version wrote class 12 into the second beat's kind.
    std::string beats = Bytes(paths.beats[kWilsonLeads]);
    ASSERT_GE(beats.size(), 2 * BeatRecord::kSize);
    BeatRecord record = BeatRecord::Decode(reinterpret_cast<const uint8_t*>(beats.data()) + BeatRecord::kSize);
    record.m_nClass = 12;
    record.Encode(reinterpret_cast<uint8_t*>(beats.data()) + BeatRecord::kSize);
    std::ofstream(paths.beats[kWilsonLeads], std::ios::binary) << beats;

    DialogAnswers dialogs;
    CPMECGForm* form = Open();
    ASSERT_NE(form, nullptr);
    RunEventLoopFor(200);
    EXPECT_EQ(form->LegacyKinds(), 1);
    EXPECT_EQ(dialogs.shown, 1);
    // Loading again (a refresh of the views) tells no more.
    view->OnInitialUpdate();
    RunEventLoopFor(200);
    EXPECT_EQ(dialogs.shown, 1);
}

// Setting's OK on a case whose pacemaker files cannot be written said only
// "could not be saved", and the classification made when the window opened
// went to the program log alone. The dialog names the file and why; the
// classes the load could not save reach the host, which tells the user.
TEST_F(PmecgWindow, ParametersAndClassesThatCannotBeSavedAreToldWithTheFileAndWhy)
{
    WritePulses(paths);
    fs::remove(paths.pacePm);
    fs::remove(paths.paceClass);
    // The classes made at the opening are kept to the window; they meet a
    // folder in their file's place when the window saves them.
    host->onCaseStateRead = [&] {
        if (!fs::exists(paths.paceClass))
            fs::create_directory(paths.paceClass);
    };
    CPMECGForm* form = Open();
    ASSERT_NE(form, nullptr);
    host->onCaseStateRead = nullptr;
    EXPECT_TRUE(host->notSaved.empty());
    const std::string refused = std::string(": ") + std::strerror(EISDIR);

    for (const char* pace : {"1", "0"}) {
        SCOPED_TRACE(std::string("pace field ") + pace);
        host->info.CasePace = pace;
        fs::remove(paths.pacePm);
        fs::create_directory(paths.pacePm);
        CPaceMaker dialog(form, nullptr);
        dialog.save = [form](const PaceMakerParams& values, std::string& why) {
            return form->ApplyParameters(values, why);
        };
        std::vector<std::string> messages;
        dialog.onMessage = [&](const wxString& text) { messages.push_back(text.utf8_string()); };
        EXPECT_FALSE(dialog.Accept());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind(g_language.GetString("IDS_TXT_PM_NOTSAVED"), 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(paths.pacePm + refused), std::string::npos) << messages[0];
        EXPECT_TRUE(fs::is_directory(paths.pacePm));
        fs::remove(paths.pacePm);
    }
    host->info.CasePace = "1";
    manager->CloseDocuments(true);
    RunEventLoopFor(200);
    ASSERT_EQ(host->notSaved.size(), 1u);
    EXPECT_NE(host->notSaved[0].find(paths.paceClass + refused), std::string::npos) << host->notSaved[0];
    fs::remove(paths.paceClass);
}
