// The SAECG module on a stored, analysed Frank-lead case, opened through
// the registry's module command as the Analysis menu does, in a window of
// 1024 x 768: the overview and both analysis modes show the case's
// results (screenshots saecg-*.png, English and Chinese), the panes'
// changes reach the results, the auto-check and conclusion dialogs keep
// their rules, and marks, selection and conclusion survive printing,
// exporting, a re-analysis and closing.
#include "platform/AtomicFile.h"
#include "workstation/modules/common/tests/ui/FormAsks.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/tests/support/ControlRoom.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"
#include "workstation/modules/latepotential/CCalcVLP.h"
#include "workstation/modules/latepotential/SaecgMeasures.h"
#include "workstation/modules/latepotential/ui/CVLPDoc.h"
#include "workstation/modules/latepotential/ui/CVLPFormView.h"
#include "workstation/modules/latepotential/ui/CVLPView.h"
#include "workstation/modules/latepotential/ui/SaecgDialogs.h"
#include "workstation/modules/latepotential/ui/SaecgPanes.h"
#include "workstation/reportpages/SaecgPage.h"
#include "workstation/reportpages/tests/RecordingDC.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

// The document templates are linked in with the start page's windows, which
// name the application object; these tests never open them.
class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

std::vector<int32_t> ReadInts(const std::string& path)
{
    std::string bytes;
    if (ReadWholeFile(path, bytes) != FileReadResult::Ok)
        return {};
    std::vector<int32_t> v(bytes.size() / 4);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int32_t>(static_cast<uint8_t>(bytes[4 * i]) | static_cast<uint8_t>(bytes[4 * i + 1]) << 8 |
                                    static_cast<uint8_t>(bytes[4 * i + 2]) << 16 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 * i + 3])) << 24);
    return v;
}

class SaecgWindow : public ModuleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModuleWindowTest::SetUp());
        caseFolder = MakeAnalysedCase(folder, kCaseId, 12, true);
        ASSERT_FALSE(caseFolder.empty());
        paths = MakeCasePaths(caseFolder);
        ASSERT_GT(GetFileLength(paths.beats[kFrankLeads]), 0u) << "the case has no Frank beats";
        savedPrintPic = CSystemSettingStore::PrintPic;
        savedNoPaper = CSystemSettingStore::NoPaper;
        savedFolder = CSystemSettingStore::PrintSavePath;
        savedType = CSystemSettingStore::PicRptType;
        OpenWorkstation("SAECG");
        host->info.CheckTime.wHour = 10;
        host->info.CheckTime.wMinute = 20;
        host->info.CheckTime.wSecond = 1;
    }
    void TearDown() override
    {
        ModuleWindowTest::TearDown();
        CSystemSettingStore::PrintPic = savedPrintPic;
        CSystemSettingStore::NoPaper = savedNoPaper;
        CSystemSettingStore::PrintSavePath = savedFolder;
        CSystemSettingStore::PicRptType = savedType;
    }

    CVLPView* Open() { return OpenView<CVLPDoc, CVLPView>(40193); }

    int savedPrintPic = 0, savedNoPaper = 0, savedType = 0;
    std::string savedFolder;
};

} // namespace

TEST_F(SaecgWindow, OpensOnTheCaseWithEveryPaneAndCommandInsideTheWindow)
{
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CVLPView* view = Open();
        ASSERT_NE(view, nullptr);
        CVLPFormView* form = view->Form();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(host->module, kModuleSaecg);
        EXPECT_EQ(host->leads, 3);
        const std::string lang = language[0] == 'E' ? "english" : "chinese";
        wxWindow* frame = view->GetFrame();

        // The overview: the case's beats from vrs.kdx, each selected by the
        // +-10 % band of the mean RR.
        const int records = static_cast<int>(GetFileLength(paths.beats[kFrankLeads]) / BeatRecord::kSize);
        ASSERT_GT(records, 3);
        EXPECT_EQ(form->ListValue(2), std::to_string(records) + g_language.GetString("IDS_TXT_002"));
        EXPECT_EQ(form->ListValue(0), "10:20:01");
        EXPECT_GT(form->WavePane()->PageCount(), 0);
        EXPECT_EQ(static_cast<int>(form->PageTabs()->GetPageCount()), form->WavePane()->PageCount());
        const wxRect client(frame->GetScreenRect());
        for (int id :
             {static_cast<int>(CVLPFormView::kIdAutoCheck), static_cast<int>(CVLPFormView::kIdWaveAffirm),
              static_cast<int>(CVLPFormView::kIdTimeDomain), static_cast<int>(CVLPFormView::kIdFrequencyDomain),
              static_cast<int>(CVLPFormView::kIdDiagnose), static_cast<int>(CModuleFormView::kIdPreview),
              static_cast<int>(CModuleFormView::kIdPrint), static_cast<int>(CModuleFormView::kIdClose)}) {
            wxWindow* button = form->FindWindow(id);
            ASSERT_NE(button, nullptr) << id;
            EXPECT_TRUE(client.Contains(button->GetScreenRect())) << id;
            EXPECT_FALSE(button->GetLabel().IsEmpty()) << id;
            EXPECT_LE(button->GetScreenRect().GetRight(), 1024) << id;
        }
        // The module has no Send.
        EXPECT_EQ(form->FindWindow(CVLPFormView::kIdSend), nullptr);
        for (int row = 0; row < 8; ++row)
            EXPECT_FALSE(form->ListLabel(row).empty()) << row;
        RunEventLoopFor(200);
        SaveWindowPicture(parent, "saecg-overview-" + lang + ".png");

        form->SetMode(CVLPFormView::kTimeDomain);
        RunEventLoopFor(200);
        const SaecgMeasures& m = form->Analysis().Measures();
        EXPECT_GT(form->Analysis().BeatsAveraged(), 0);
        EXPECT_EQ(form->ListValue(1), std::to_string(m.fqrsd_ms) + "ms");
        EXPECT_EQ(form->ListValue(2), std::to_string(m.las40_ms) + "ms");
        EXPECT_FALSE(form->AutoUpper() == 0);
        EXPECT_TRUE(form->SpectrumPane()->IsShownOnScreen());
        EXPECT_FALSE(form->WavePane()->IsShownOnScreen());
        EXPECT_FALSE(form->FindWindow(CVLPFormView::kIdAutoCheck)->IsEnabled());
        SaveWindowPicture(parent, "saecg-time-" + lang + ".png");
        form->SetMode(CVLPFormView::kFrequencyDomain);
        RunEventLoopFor(200);
        SaveWindowPicture(parent, "saecg-frequency-" + lang + ".png");
        form->LeadPane()->SetChannel(3);
        form->SetMode(CVLPFormView::kTimeDomain);
        RunEventLoopFor(200);
        SaveWindowPicture(parent, "saecg-time-all-leads-" + lang + ".png");
        {
            form->SetConclusion(language[0] == 'E' ? "No late potentials" : "未见晚电位");
            ModuleReportJob job;
            std::string error;
            ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
            EXPECT_TRUE(WriteModuleReportPicture(
                job, 0, std::string(PROGRAM_DIR) + "/../test-artifacts/saecg-page-" + lang + ".png", 3, error))
                << error;
        }
        form->SetMode(CVLPFormView::kOverview);
        EXPECT_TRUE(form->FindWindow(CVLPFormView::kIdAutoCheck)->IsEnabled());
        Close();
        EXPECT_EQ(host->module, -1);
        EXPECT_GT(host->startPageOpened, 0);
    }
}

TEST_F(SaecgWindow, PanesReportChangesThatTheResultsFollow)
{
    CVLPView* view = Open();
    ASSERT_NE(view, nullptr);
    CVLPFormView* form = view->Form();
    CVlpAnalysis& a = form->Analysis();

    // A click on a beat of the strip toggles it; a second click brings it back.
    CVLPWaveView* wave = form->WavePane();
    const int h = wave->RowHeight();
    int beat = -1;
    wxPoint at;
    for (int x = CVLPWaveView::kLeftMargin + 5; x < CVLPWaveView::kLeftMargin + wave->StripWidth() && beat < 0;
         x += 7) {
        at = wxPoint(x, h / 2);
        beat = wave->BeatAt(at);
    }
    ASSERT_GE(beat, 0);
    const int before = a.m_beatFlags[beat];
    EXPECT_EQ(wave->ClickAt(at), beat);
    EXPECT_EQ(a.m_beatFlags[beat], before != 0 ? 0 : 1);
    wave->ClickAt(at);
    EXPECT_EQ(a.m_beatFlags[beat], before != 0 ? 1 : 0);
    // The margins and a row's top 10 pixels hold no beat.
    EXPECT_EQ(wave->BeatAt(wxPoint(5, h / 2)), -1);
    EXPECT_EQ(wave->BeatAt(wxPoint(at.x, 3)), -1);

    // Paints read no recording again while the page stays.
    wxBitmap bitmap(wave->GetClientSize());
    wxMemoryDC dc(bitmap);
    wave->Draw(dc);
    const int reads = wave->ColumnReads();
    wave->Draw(dc);
    EXPECT_EQ(wave->ColumnReads(), reads);

    // The magnitude marks dragged: the measures follow the definitions on
    // the kept magnitude; the clamp keeps 40 samples between them.
    form->SetMode(CVLPFormView::kTimeDomain);
    RunEventLoopFor(100);
    const int on = a.m_nShowFQrsOn, off = a.m_nShowFQrsOff;
    CVLPTimeOrFreView* pane = form->SpectrumPane();
    pane->PressAt(pane->PlotLeft() + off);
    pane->DragTo(pane->PlotLeft() + off + 6);
    pane->Release();
    EXPECT_EQ(a.m_nShowFQrsOff, off + 6);
    EXPECT_EQ(form->ListValue(1), std::to_string(off + 6 - on) + "ms");
    // The offset dragged to within 40 samples of the onset pushes the onset
    // back to offset - 40.
    pane->PressAt(pane->PlotLeft() + off + 6);
    pane->DragTo(pane->PlotLeft() + on + 10);
    EXPECT_EQ(a.m_nShowFQrsOff, on + 10);
    EXPECT_EQ(a.m_nShowFQrsOn, std::max(on + 10 - 40, 40));
    EXPECT_EQ(a.Measures().fqrsd_ms, a.m_nShowFQrsOff - a.m_nShowFQrsOn);
    pane->DragTo(pane->PlotLeft() + 590);
    EXPECT_EQ(a.m_nShowFQrsOff, 560);
    pane->Release();

    CVLPXYZView* leads = form->LeadPane();
    // The 40 Hz filter from the pane's menu reruns the analysis.
    const int revision = a.Revision();
    form->SetFilter(CVlpAnalysis::kFilter40Hz);
    EXPECT_EQ(a.m_nFilter, CVlpAnalysis::kFilter40Hz);
    EXPECT_NE(a.Revision(), revision);
    EXPECT_EQ(form->ListValue(6), g_language.GetString("IDS_TXT_VLP_BAND_40"));
    // A paint computes nothing.
    const int painted = a.Revision();
    pane->Draw(dc);
    form->SetMode(CVLPFormView::kFrequencyDomain);
    pane->Draw(dc);
    leads->Draw(dc);
    EXPECT_EQ(a.Revision(), painted);
    form->SetMode(CVLPFormView::kTimeDomain);

    // Averaged-lead marks: the offset never passes 280, the onset never 40.
    leads->PressAt(leads->LeadLeft() + a.m_nShowQrsOff);
    leads->DragTo(leads->LeadLeft() + 300);
    EXPECT_EQ(a.m_nShowQrsOff, 280);
    leads->Release();
    leads->PressAt(leads->LeadLeft() + a.m_nShowQrsOn);
    leads->DragTo(leads->LeadLeft() + 10);
    EXPECT_EQ(a.m_nShowQrsOn, 40);
    leads->Release();

    // Frequency mode: only the window start moves; dragged to within 40
    // samples of the onset it pushes the onset to the drag - 40 and stays
    // 40 after the old onset (onset 100, start dragged to 120: 80 and 140).
    form->SetMode(CVLPFormView::kFrequencyDomain);
    form->SetLeadMarkers(100, 200);
    form->SetWindowStart(200);
    leads->PressAt(leads->LeadLeft() + 100); // the onset: not draggable here
    leads->DragTo(leads->LeadLeft() + 150);
    EXPECT_EQ(a.m_nShowQrsOn, 100);
    EXPECT_EQ(a.WindowStart(), 200);
    leads->Release();
    leads->PressAt(leads->LeadLeft() + 200);
    leads->DragTo(leads->LeadLeft() + 120);
    leads->Release();
    EXPECT_EQ(a.m_nShowQrsOn, 80);
    EXPECT_EQ(a.WindowStart(), 140);
}

// The RR statistics were read from vrs.kdx by path on every change of the
// selection, after the window's hold had ended: a re-analysis put in place
// while the window was open gave the statistics of its beats beside the
// first analysis.
// The window re-averaged the beats from the recording a re-analysis put in
// place while it was open, when a beat was clicked or the filter changed
// (LAS40 6 ms became 86 ms, RMS40 137 uV became 0), and its close wrote its
// selection over the new analysis. It reads the state it opened, and its
// close says the case was analysed again and writes nothing.
TEST_F(SaecgWindow, TheRrStatisticsStayOfTheBeatsTheWindowOpened)
{
    CVLPView* view = Open();
    ASSERT_NE(view, nullptr);
    CVLPFormView* form = view->Form();
    std::vector<std::string> before;
    for (int row = 2; row < 8; ++row)
        before.push_back(form->ListValue(row));
    ASSERT_NE(before[3], "") << "no RR statistics shown";
    const SaecgMeasures measured = form->Analysis().Measures();
    const int rms = form->Analysis().m_nRms;
    const int averaged = form->Analysis().BeatsAveraged();
    ASSERT_GT(averaged, 0);
    ASSERT_GT(rms, 0);
    // The next analysis: every interval 1234 ms, and a flat Frank recording.
    {
        CStagedCaseFolder stage;
        ASSERT_TRUE(stage.Begin(caseFolder, kAnalysisStageKind));
        const std::string beats = stage.Paths().beats[kFrankLeads];
        std::string bytes;
        ASSERT_EQ(ReadWholeFile(beats, bytes), FileReadResult::Ok);
        for (size_t record = 0; record + BeatRecord::kSize <= bytes.size(); record += BeatRecord::kSize) {
            bytes[record + 448] = static_cast<char>(1234 & 0xFF);
            bytes[record + 449] = static_cast<char>(1234 >> 8);
            bytes[record + 450] = bytes[record + 451] = 0;
        }
        fs::remove(beats);
        ASSERT_TRUE(WriteFileAtomically(beats, bytes));
        for (const std::string& samples : {stage.Paths().raw[kFrankLeads], stage.Paths().filtered[kFrankLeads]}) {
            std::string flat(fs::file_size(samples), '\0');
            for (size_t i = 0; i + 1 < flat.size(); i += 2)
                flat[i + 1] = 0x08; // 2048, the zero line
            fs::remove(samples);
            ASSERT_TRUE(WriteFileAtomically(samples, flat));
        }
        std::string error;
        ASSERT_TRUE(stage.Commit(&error)) << error;
    }
    const std::string vlp = fs::exists(paths.vlp) ? FileBytes(paths.vlp) : std::string();
    // A beat clicked off and on again: the same selection, its rows shown
    // anew and its beats averaged anew.
    CVLPWaveView* wave = form->WavePane();
    const int h = wave->RowHeight();
    int beat = -1;
    wxPoint at;
    for (int x = CVLPWaveView::kLeftMargin + 5; x < CVLPWaveView::kLeftMargin + wave->StripWidth() && beat < 0;
         x += 7) {
        at = wxPoint(x, h / 2);
        beat = wave->BeatAt(at);
    }
    ASSERT_GE(beat, 0);
    wave->ClickAt(at);
    wave->ClickAt(at);
    for (int row = 2; row < 8; ++row)
        EXPECT_EQ(form->ListValue(row), before[static_cast<size_t>(row - 2)]) << "row " << row;
    const auto sameAverage = [&](const char* after) {
        EXPECT_EQ(form->Analysis().BeatsAveraged(), averaged) << after;
        EXPECT_EQ(form->Analysis().m_nRms, rms) << after;
        EXPECT_EQ(form->Analysis().Measures().las40_ms, measured.las40_ms) << after;
        EXPECT_EQ(form->Analysis().Measures().fqrsd_ms, measured.fqrsd_ms) << after;
    };
    sameAverage("a beat clicked");
    const int filter = form->Analysis().m_nFilter;
    form->SetFilter(filter == CVlpAnalysis::kFilter25Hz ? CVlpAnalysis::kFilter40Hz : CVlpAnalysis::kFilter25Hz);
    form->SetFilter(filter);
    sameAverage("the filter changed and back");

    const auto told = KeepAsks(*form);
    Close();
    EXPECT_EQ(*told, OneBox("IDS_TXT_REANALYSEDCLOSE"));
    EXPECT_EQ(fs::exists(paths.vlp) ? FileBytes(paths.vlp) : std::string(), vlp);
}

TEST_F(SaecgWindow, AutoCheckDialogRules)
{
    struct Case {
        int maxIn, minIn;
        bool byDefault;
        int maxOut, minOut;
    };
    const Case cases[] = {
        {10, 10, false, 10, 10},
        {1, 30, false, 3, 23},
        {23, 3, false, 23, 3},
        {17, 5, true, 10, 10},
    };
    for (const Case& c : cases) {
        CVLPAutoCheckDlg dialog(parent, 10, 10);
        dialog.SetSliders(c.maxIn, c.minIn);
        if (c.byDefault)
            dialog.OnDefault();
        dialog.OnOK();
        EXPECT_EQ(dialog.m_nMaxPercent, c.maxOut) << c.maxIn;
        EXPECT_EQ(dialog.m_nMinPercent, c.minOut) << c.minIn;
        EXPECT_EQ(dialog.LabelText(0), wxString::Format("%d%%", c.maxOut));
    }

    // OK selects the beats whose RR lies in the band around the mean of the
    // intervals above 0; closing the dialog otherwise changes nothing.
    CVLPView* view = Open();
    ASSERT_NE(view, nullptr);
    CVLPFormView* form = view->Form();
    std::vector<VlpBeat> beats;
    ASSERT_TRUE(ReadVlpBeats(paths.beats[kFrankLeads], beats));
    long sum = 0, timed = 0;
    for (const VlpBeat& b : beats)
        if (b.rr_ms > 0) {
            sum += b.rr_ms;
            ++timed;
        }
    ASSERT_GT(timed, 0);
    const int mean = static_cast<int>(sum / timed);
    const std::vector<int> before = form->Flags();
    form->onModal = [](wxDialog& dialog) {
        auto& check = dynamic_cast<CVLPAutoCheckDlg&>(dialog);
        check.SetSliders(3, 3);
        return static_cast<int>(wxID_CANCEL);
    };
    form->OnAutoCheck();
    EXPECT_EQ(form->Flags(), before);
    form->onModal = [](wxDialog& dialog) {
        auto& check = dynamic_cast<CVLPAutoCheckDlg&>(dialog);
        check.SetSliders(3, 5);
        check.OnOK();
        return static_cast<int>(wxID_OK);
    };
    form->OnAutoCheck();
    ASSERT_EQ(form->Flags().size(), beats.size());
    for (size_t i = 0; i < beats.size(); ++i) {
        const int rr = beats[i].rr_ms;
        const bool in = rr > 0 && rr >= mean - mean * 5 / 100 && rr <= mean + mean * 3 / 100;
        EXPECT_EQ(form->Flags()[i] != 0, in) << i << " rr " << rr << " mean " << mean;
    }
    EXPECT_EQ(form->AutoUpper(), 3);
    EXPECT_EQ(form->AutoLower(), 5);
}

TEST_F(SaecgWindow, MarksSelectionAndConclusionSurvivePrintingReanalysisAndClosing)
{
    CVLPView* view = Open();
    ASSERT_NE(view, nullptr);
    CVLPFormView* form = view->Form();
    CVlpAnalysis& a = form->Analysis();
    form->SetMode(CVLPFormView::kTimeDomain);

    // The conclusion editor: Cancel changes nothing, OK takes the text.
    form->SetConclusion("Sinus rhythm");
    form->onModal = [](wxDialog& dialog) {
        dynamic_cast<CVLPConclusionDlg&>(dialog).SetEditText("discarded");
        return static_cast<int>(wxID_CANCEL);
    };
    form->OnDiagnose();
    EXPECT_EQ(form->GetConclusion(), "Sinus rhythm");
    form->onModal = [](wxDialog& dialog) {
        dynamic_cast<CVLPConclusionDlg&>(dialog).SetEditText("Late potentials absent");
        return static_cast<int>(wxID_OK);
    };
    form->OnDiagnose();
    EXPECT_EQ(form->GetConclusion(), "Late potentials absent");

    // Marks placed by hand and a beat left out.
    form->SetMagnitudeMarkers(a.m_nShowFQrsOn + 2, a.m_nShowFQrsOff + 7);
    form->SetLeadMarkers(a.m_nShowQrsOn - 1, a.m_nShowQrsOff + 3);
    const int marks[4] = {a.m_nShowQrsOn, a.m_nShowQrsOff, a.m_nShowFQrsOn, a.m_nShowFQrsOff};
    std::vector<int> flags = form->Flags();
    flags[1] = 0;
    form->SetBeatFlags(flags);
    const int fqrsd = a.Measures().fqrsd_ms;

    // The electronic report (PDF) draws the edited state and reloads nothing.
    CSystemSettingStore::PrintSavePath = folder.Path() + "/reports";
    CSystemSettingStore::PicRptType = 0;
    form->onAsk = [](const wxString&, long) { return static_cast<int>(wxID_YES); };
    ASSERT_TRUE(form->ExportElectronicReport());
    bool pdf = false;
    for (const auto& entry : fs::directory_iterator(folder.Path() + "/reports"))
        pdf = pdf || entry.path().string().find("_VLP.pdf") != std::string::npos;
    EXPECT_TRUE(pdf);
    EXPECT_EQ(a.m_nShowFQrsOff, marks[3]);
    EXPECT_EQ(a.m_nShowQrsOn, marks[0]);
    EXPECT_EQ(a.Measures().fqrsd_ms, fqrsd);
    // The window's own page, kept to be looked at.
    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    EXPECT_TRUE(WriteModuleReportPicture(job, 0, std::string(PROGRAM_DIR) + "/../test-artifacts/saecg-window-page.png",
                                         3, error))
        << error;
    // A folder that cannot be made (a file stands in its way): the export
    // reports the failure and leaves no report.
    std::ofstream(folder.Path() + "/blocked") << "x";
    CSystemSettingStore::PrintSavePath = folder.Path() + "/blocked/reports";
    EXPECT_FALSE(form->ExportElectronicReport());
    EXPECT_FALSE(fs::exists(folder.Path() + "/blocked/reports"));

    // A re-analysis with the module open: saved first, then loaded again
    // with the beats selected afresh; conclusion and hand-placed marks stay.
    view->SaveData();
    const std::string command =
        std::string("\"") + REANALYSE_CASE_PATH + "\" \"" + caseFolder + "\" 12 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    host->reanalysing = true;
    view->OnInitialUpdate();
    host->reanalysing = false;
    EXPECT_EQ(form->GetConclusion(), "Late potentials absent");
    EXPECT_EQ(a.m_nShowFQrsOn, marks[2]);
    EXPECT_EQ(a.m_nShowFQrsOff, marks[3]);

    // Closing writes vlp.kdx (long layout, the marks) and vlp.diag.
    Close();
    const std::vector<int32_t> vlp = ReadInts(paths.vlp);
    const int records = static_cast<int>(GetFileLength(paths.beats[kFrankLeads]) / BeatRecord::kSize);
    ASSERT_EQ(static_cast<int>(vlp.size()), 6 + records);
    EXPECT_EQ(vlp[2], marks[0]);
    EXPECT_EQ(vlp[3], marks[1]);
    EXPECT_EQ(vlp[4], marks[2]);
    EXPECT_EQ(vlp[5], marks[3]);
    std::string diag;
    ASSERT_EQ(ReadWholeFile(caseFolder + "/vlp.diag", diag), FileReadResult::Ok);
    EXPECT_EQ(diag, "Late potentials absent");

    // Opened again: the same marks, the same conclusion.
    view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Form()->GetConclusion(), "Late potentials absent");
    EXPECT_EQ(view->Form()->Analysis().m_nShowFQrsOff, marks[3]);
    EXPECT_EQ(view->Form()->Analysis().m_nShowQrsOff, marks[1]);
}

TEST_F(SaecgWindow, ACaseWithoutFrankLeadsOpensEmptyAndMakesNoReport)
{
    ASSERT_FALSE(MakeAnalysedCase(folder, "0000002", 12, false).empty());
    host->info.CaseID = "0000002";
    CVLPView* view = Open();
    ASSERT_NE(view, nullptr);
    CVLPFormView* form = view->Form();
    EXPECT_EQ(form->Recording().BeatCount(), 0);
    EXPECT_EQ(form->ListValue(2), "0" + g_language.GetString("IDS_TXT_002"));
    // Every pane paints on nothing; a click chooses no beat.
    wxBitmap bitmap(400, 300);
    wxMemoryDC dc(bitmap);
    for (int mode : {CVLPFormView::kOverview, CVLPFormView::kTimeDomain, CVLPFormView::kFrequencyDomain}) {
        form->SetMode(mode);
        form->TrendPane()->Draw(dc);
        form->WavePane()->Draw(dc);
        form->LeadPane()->Draw(dc);
        form->SpectrumPane()->Draw(dc);
    }
    EXPECT_EQ(form->TrendPane()->ClickAt(100, 50), -1);
    EXPECT_EQ(form->WavePane()->BeatAt(wxPoint(100, 40)), -1);
    // No report of nothing: the reason instead.
    ModuleReportJob job;
    std::string error;
    EXPECT_FALSE(form->MakeReportJob(job, error));
    EXPECT_FALSE(error.empty());
    Close();
    EXPECT_EQ(host->module, -1);
    EXPECT_FALSE(fs::exists(folder.Path() + "/0000002/vlp.kdx"));
    EXPECT_FALSE(fs::exists(folder.Path() + "/0000002/vlp.diag"));
}

// Opened on a case without the Frank leads, the panes stayed empty beside
// "Length 0sec" and "0 beats" with no word why: the strip of the overview
// and the pane of each analysis mode say that the case has no Frank
// recording, as the VCG and TVCG windows do, whole and inside the pane.
TEST_F(SaecgWindow, ACaseWithoutFrankLeadsSaysSo)
{
    ASSERT_FALSE(MakeAnalysedCase(folder, "0000002", 12, false).empty());
    host->info.CaseID = "0000002";
    const auto squeezed = [](wxString text) {
        text.Replace(" ", "");
        return text;
    };
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        const wxString note = wxString::FromUTF8(g_language.GetString("IDS_TVCG_NOFRANK"));
        ASSERT_FALSE(note.empty());
        CVLPView* view = Open();
        ASSERT_NE(view, nullptr);
        CVLPFormView* form = view->Form();
        const std::string lang = language[0] == 'E' ? "english" : "chinese";
        const struct {
            int mode;
            const char* name;
        } modes[] = {{CVLPFormView::kOverview, "overview"},
                     {CVLPFormView::kTimeDomain, "time"},
                     {CVLPFormView::kFrequencyDomain, "frequency"}};
        for (const auto& mode : modes) {
            SCOPED_TRACE(mode.name);
            form->SetMode(mode.mode);
            wxWindow* pane =
                mode.mode == CVLPFormView::kOverview ? static_cast<wxWindow*>(form->WavePane()) : form->SpectrumPane();
            pane->Refresh();
            RunEventLoopFor(200);
            const std::vector<SaecgNoteLine>& lines = mode.mode == CVLPFormView::kOverview
                                                          ? form->WavePane()->NoteLines()
                                                          : form->SpectrumPane()->NoteLines();
            ASSERT_FALSE(lines.empty());
            wxString shown;
            for (const SaecgNoteLine& line : lines) {
                shown += line.text;
                EXPECT_TRUE(wxRect(pane->GetClientSize()).Contains(line.rect)) << line.text;
            }
            EXPECT_EQ(squeezed(shown), squeezed(note));
            SaveWindowPicture(view->GetFrame(), "saecg-nofrank-" + std::string(mode.name) + "-" + lang + ".png");
        }
        Close();
    }
}

// The texts of the command row and of Close touched the buttons' borders:
// each button leaves room beside its text, in both languages.
TEST_F(SaecgWindow, TheButtonsLeaveRoomBesideTheirTexts)
{
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CVLPView* view = Open();
        ASSERT_NE(view, nullptr);
        CVLPFormView* form = view->Form();
        for (int id :
             {static_cast<int>(CVLPFormView::kIdAutoCheck), static_cast<int>(CVLPFormView::kIdWaveAffirm),
              static_cast<int>(CVLPFormView::kIdTimeDomain), static_cast<int>(CVLPFormView::kIdFrequencyDomain),
              static_cast<int>(CVLPFormView::kIdDiagnose), static_cast<int>(CModuleFormView::kIdClose)}) {
            auto* button = dynamic_cast<wxButton*>(form->FindWindow(id));
            ASSERT_NE(button, nullptr) << id;
            EXPECT_GE(RoomBesideLabel(*button), kLeastRoomBesideLabel_px)
                << button->GetLabel() << " in a button of " << button->GetSize().x;
        }
        SaveWindowPicture(view->GetFrame(),
                          std::string("saecg-buttons-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        Close();
    }
}

// On a case without the Frank leads the time-domain list showed the
// measures of an average of no beat (QRS 0 ms, fQRSd and LAS40 199 ms,
// RMS40 0 uV) with a verdict on them, and the overview RR intervals of
// 0 ms: where nothing was measured the list shows no value. The counts,
// true as they stand, and the filter chosen stay.
TEST_F(SaecgWindow, ACaseWithoutFrankLeadsShowsNoMeasures)
{
    ASSERT_FALSE(MakeAnalysedCase(folder, "0000002", 12, false).empty());
    host->info.CaseID = "0000002";
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        const std::string beats = g_language.GetString("IDS_TXT_002");
        CVLPView* view = Open();
        ASSERT_NE(view, nullptr);
        CVLPFormView* form = view->Form();
        auto* list = dynamic_cast<wxListCtrl*>(form->FindWindow(CVLPFormView::kIdList));
        ASSERT_NE(list, nullptr);
        // Rows 0..3 in columns 0 and 1, rows 4..7 in columns 2 and 3.
        const auto shown = [list](int row) { return list->GetItemText(row % 4, row < 4 ? 1 : 3).utf8_string(); };
        form->SetMode(CVLPFormView::kOverview);
        EXPECT_EQ(form->ListValue(2), "0" + beats);
        EXPECT_EQ(form->ListValue(3), "0" + beats);
        for (int row = 5; row <= 7; ++row) {
            EXPECT_EQ(form->ListValue(row), "") << "overview row " << row;
            EXPECT_EQ(shown(row), "") << "overview row " << row;
        }
        form->SetMode(CVLPFormView::kTimeDomain);
        RunEventLoopFor(200);
        for (int row = 0; row <= 5; ++row) {
            EXPECT_EQ(form->ListValue(row), "") << "time-domain row " << row;
            EXPECT_EQ(shown(row), "") << "time-domain row " << row;
        }
        EXPECT_EQ(form->ListValue(6), g_language.GetString("IDS_TXT_VLP_BAND_25"));
        EXPECT_EQ(form->ListValue(7), "0" + beats);
        SaveWindowPicture(view->GetFrame(),
                          std::string("saecg-nofrank-list-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        Close();
    }
}

TEST_F(SaecgWindow, DialogsInBothLanguages)
{
    for (const char* language : {"English", "Chinese"}) {
        ASSERT_GT(g_language.Load(language), 0);
        const std::string lang = language[0] == 'E' ? "english" : "chinese";
        {
            auto* check = new CVLPAutoCheckDlg(parent, 12, 8);
            check->Show();
            RunEventLoopFor(150);
            for (int id : {CVLPAutoCheckDlg::kIdDefault, static_cast<int>(wxID_OK)}) {
                wxWindow* button = check->FindWindow(id);
                ASSERT_NE(button, nullptr);
                EXPECT_FALSE(button->GetLabel().IsEmpty());
                EXPECT_TRUE(check->GetClientRect().Contains(wxRect(button->GetPosition(), button->GetSize())));
            }
            SaveWindowPicture(check, "saecg-autocheck-" + lang + ".png");
            check->Destroy();
        }
        {
            auto* editor = new CVLPConclusionDlg(parent, language[0] == 'E' ? "No late potentials" : "未见晚电位");
            editor->Show();
            RunEventLoopFor(150);
            SaveWindowPicture(editor, "saecg-conclusion-" + lang + ".png");
            editor->Destroy();
        }
        RunEventLoopFor(100);
    }
}

// At the window's usual size and at the size the main window's smallest
// leaves the module, every row of the strip names its three leads and
// every RR label ends above lead X's trace. What went wrong before: rows
// under 72 pixels showed one lead name of three and drew the labels over
// lead X.
TEST_F(SaecgWindow, EveryRowOfTheStripNamesItsLeadsAndKeepsItsLabelsOffTheTraces)
{
    ASSERT_GT(g_language.Load("English"), 0);
    CVLPView* view = Open();
    ASSERT_NE(view, nullptr);
    CVLPFormView* form = view->Form();
    CVLPWaveView* wave = form->WavePane();
    for (const wxSize& size : {wxSize(1024, 768), wxSize(940, 630), wxSize(900, 560)}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        const int before = wave->GetClientSize().y;
        parent->SetSize(size);
        ASSERT_TRUE(RunEventLoopUntil([&] { return parent->GetSize() == size && wave->GetClientSize().y != 0; }, 5000));
        if (size != wxSize(1024, 768)) {
            ASSERT_TRUE(RunEventLoopUntil([&] { return wave->GetClientSize().y < before; }, 5000));
        }
        wxBitmap bitmap(wave->GetClientSize());
        {
            wxMemoryDC dc(bitmap);
            wave->Draw(dc);
        }
        SaveWindowPicture(parent, "saecg-strip-" + std::to_string(size.x) + "x" + std::to_string(size.y) + ".png");
        const int h = wave->RowHeight();
        const std::vector<DrawnText>& texts = wave->DrawnTexts();
        int labels = 0;
        for (int row = 0; row < CVLPWaveView::kRows; ++row) {
            const wxRect band(0, row * h, wave->GetClientSize().x, h);
            bool hasTime = false;
            int names = 0;
            for (const DrawnText& text : texts) {
                if (!band.Contains(text.rect.GetTopLeft()))
                    continue;
                if (text.text.Contains(":"))
                    hasTime = true;
                else if (text.text.StartsWith("Ch."))
                    ++names;
                else {
                    ++labels;
                    EXPECT_LT(text.rect.GetBottom(), wave->LaneBaseline(row, 0))
                        << "RR label " << text.text.utf8_string() << " of row " << row << " at y " << text.rect.y;
                }
            }
            if (hasTime) {
                EXPECT_EQ(names, 3) << "row " << row << " is " << h << " pixels high";
            }
        }
        EXPECT_GT(labels, 0);
        // Whole and clear of each other.
        const wxRect client(wave->GetClientSize());
        for (size_t t = 0; t < texts.size(); ++t) {
            EXPECT_TRUE(client.Contains(texts[t].rect)) << texts[t].text.utf8_string();
            for (size_t u = t + 1; u < texts.size(); ++u)
                EXPECT_FALSE(texts[t].rect.Intersects(texts[u].rect))
                    << texts[t].text.utf8_string() << " over " << texts[u].text.utf8_string();
        }
    }
    Close();
}

// The spectral-temporal map starts under its title and the lead's box, at
// every size. What went wrong before: its peaks covered the title.
TEST_F(SaecgWindow, TheSpectralMapLeavesItsTitleClear)
{
    ASSERT_GT(g_language.Load("English"), 0);
    CVLPView* view = Open();
    ASSERT_NE(view, nullptr);
    CVLPFormView* form = view->Form();
    form->SetMode(CVLPFormView::kFrequencyDomain);
    CVLPTimeOrFreView* pane = form->SpectrumPane();
    for (const wxSize& size : {wxSize(660, 280), wxSize(660, 180), wxSize(900, 420)}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        pane->SetClientSize(size);
        wxBitmap bitmap(size);
        {
            wxMemoryDC dc(bitmap);
            pane->Draw(dc);
        }
        bitmap.SaveFile(wxString::FromUTF8(std::string(PROGRAM_DIR) + "/../test-artifacts/saecg-map-" +
                                           std::to_string(size.x) + "x" + std::to_string(size.y) + ".png"),
                        wxBITMAP_TYPE_PNG);
        int header = 0;
        for (const DrawnText& text : pane->DrawnTexts())
            header = std::max(header, text.rect.GetBottom());
        ASSERT_GT(header, 0) << "no title drawn";
        // The map's lines are the only pixels whose blue is their red
        // plus 128; the title, the box and the background are not.
        // (Inside the lead's blue box its text's smoothed edges can be so too.)
        const wxImage image = bitmap.ConvertToImage();
        const auto inText = [pane](int x, int y) {
            for (const DrawnText& text : pane->DrawnTexts())
                if (wxRect(text.rect).Inflate(12, 6).Contains(x, y))
                    return true;
            return false;
        };
        int mapPixels = 0, mapInHeader = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const bool map = image.GetBlue(x, y) == image.GetRed(x, y) + 128 && !inText(x, y);
                mapPixels += map;
                mapInHeader += map && y <= header + 1;
            }
        EXPECT_GT(mapPixels, 1000) << "no map drawn";
        EXPECT_EQ(mapInHeader, 0) << "the map reaches into the title's rows (down to " << header << ")";
    }
    Close();
}

namespace {

// The columns (or rows) where `colour` is found along a line of a picture.
std::vector<int> Where(const wxImage& image, const wxColour& colour, bool alongRow, int at)
{
    std::vector<int> found;
    const int n = alongRow ? image.GetWidth() : image.GetHeight();
    for (int i = 0; i < n; ++i) {
        const int x = alongRow ? i : at, y = alongRow ? at : i;
        if (image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
            image.GetBlue(x, y) == colour.Blue())
            found.push_back(i);
    }
    return found;
}

// The columns of a pane's two marks along a row: in `colour`, or in the
// highlight of the mark the keys move.
std::vector<int> Marks(const wxImage& image, const wxColour& colour, int row)
{
    std::vector<int> marks = Where(image, colour, true, row);
    const std::vector<int> highlighted = Where(image, wxColour(0, 255, 255), true, row);
    marks.insert(marks.end(), highlighted.begin(), highlighted.end());
    std::sort(marks.begin(), marks.end());
    return marks;
}

// The number before `unit` in the first drawn text that holds it; -1 when
// none does.
int LabelledDivision(const std::vector<DrawnText>& texts, const std::string& unit)
{
    for (const DrawnText& t : texts) {
        const std::string text = t.text.utf8_string();
        const size_t at = text.find(unit);
        if (at == std::string::npos)
            continue;
        size_t start = at;
        while (start > 0 && (std::isdigit(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == ' '))
            --start;
        return std::atoi(text.substr(start, at - start).c_str());
    }
    return -1;
}

// The grid's pitch along a row of the picture, in pixels: the most common
// step between the grid's columns.
int GridPitch(const wxImage& image, int row)
{
    const std::vector<int> columns = Where(image, wxColour(128, 128, 128), true, row);
    std::map<int, int> steps;
    for (size_t i = 1; i < columns.size(); ++i)
        ++steps[columns[i] - columns[i - 1]];
    int pitch = 0, most = 0;
    for (const auto& [step, count] : steps)
        if (count > most)
            std::tie(pitch, most) = std::tie(step, count);
    return pitch;
}

wxImage Picture(wxWindow* pane, const std::function<void(wxDC&)>& draw)
{
    wxBitmap bitmap(pane->GetClientSize());
    wxMemoryDC dc(bitmap);
    draw(dc);
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

} // namespace

// The printed page's magnitude pane said "25ms/div" over the page's 5-mm
// grid, which a sample of 1 ms a quarter millimetre crosses in 20 ms.
TEST(SaecgPage, TheMagnitudePaneLabelsTheDivisionTheGridDraws)
{
    SaecgPageData data;
    for (auto* wave : {&data.rawX, &data.rawY, &data.rawZ, &data.filtX, &data.filtY, &data.filtZ})
        wave->assign(600, 0.0f);
    data.magnitude.assign(600, 0.0);
    data.spectra.assign(3 * 25 * 1024, 0.0f);
    box_test::RecordingDC dc;
    DrawSaecgPage(dc, {0, 0, 4950, 7008}, data, PrintContext {});
    std::vector<std::string> divisions;
    for (const auto& text : dc.texts)
        if (text.text.find("ms/div") != std::string::npos)
            divisions.push_back(text.text);
    EXPECT_EQ(divisions, std::vector<std::string> {"20ms/div"});
}

// The time and averaged-lead panes said "25 ms/div" over a grid of 20
// pixels at one pixel a millisecond: durations counted from the divisions
// read 25 % long. Each pane's labels, in both languages and at each scale,
// are what its picture shows: the grid's pitch over the pixels a known
// span of samples (between two marks) and a known voltage (a step in the
// data) take.
TEST_F(SaecgWindow, ThePanesLabelTheDivisionsTheirGridDraws)
{
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CVLPView* view = Open();
        ASSERT_NE(view, nullptr);
        CVLPFormView* form = view->Form();
        form->SetMode(CVLPFormView::kTimeDomain);
        RunEventLoopFor(200);
        CVlpAnalysis& a = form->Analysis();
        constexpr int kFrom = 150, kTo = 350; // samples: 200 ms apart
        constexpr double kStep_uV = 200;

        // The averaged leads: X only, 0 until kFrom, then kStep_uV.
        CVLPXYZView* leads = form->LeadPane();
        leads->SetChannel(0);
        a.m_nShowQrsOn = kFrom;
        a.m_nShowQrsOff = kTo;
        for (int p = 0; p < CVlpAnalysis::kWindow; ++p)
            a.m_fRawX[p] = p < kFrom ? 0.0f : static_cast<float>(kStep_uV / 2.25);
        const wxImage lp = Picture(leads, [&](wxDC& dc) { leads->Draw(dc); });
        const std::vector<int> marks = Marks(lp, wxColour(250, 250, 250), lp.GetHeight() - 3);
        ASSERT_EQ(marks.size(), 2u);
        const double pxPerMs = (marks[1] - marks[0]) / double(kTo - kFrom);
        const int pitch = GridPitch(lp, 10);
        ASSERT_GT(pitch, 0);
        const wxColour x(200, 210, 0);
        const std::vector<int> before = Where(lp, x, false, leads->LeadLeft() + kFrom / 2);
        const std::vector<int> after = Where(lp, x, false, leads->LeadLeft() + (kFrom + kTo) / 2);
        ASSERT_FALSE(before.empty());
        ASSERT_FALSE(after.empty());
        const double pxPerUv = (before.front() - after.front()) / kStep_uV;
        EXPECT_NEAR(LabelledDivision(leads->DrawnTexts(), "ms/div"), pitch / pxPerMs, 0.01);
        EXPECT_NEAR(LabelledDivision(leads->DrawnTexts(), "uV/div"), pitch / pxPerUv, 1.0);

        // The filtered magnitude, at both scales: 10 uV until kFrom, then 30.
        CVLPTimeOrFreView* magnitude = form->SpectrumPane();
        for (int gain : {CVlpAnalysis::kGain10uV, CVlpAnalysis::kGain5uV}) {
            SCOPED_TRACE(gain);
            form->SetGain(gain);
            a.m_nShowFQrsOn = kFrom;
            a.m_nShowFQrsOff = kTo;
            for (int p = 0; p < CVlpAnalysis::kWindow; ++p)
                a.m_dFiltMag[p] = (p < kFrom || p > kTo ? 10.0 : 30.0) / 2.25;
            const wxImage mp = Picture(magnitude, [&](wxDC& dc) { magnitude->Draw(dc); });
            const std::vector<int> mMarks = Marks(mp, wxColour(255, 255, 255), 100);
            ASSERT_EQ(mMarks.size(), 2u);
            const double mPxPerMs = (mMarks[1] - mMarks[0]) / double(kTo - kFrom);
            const int mPitch = GridPitch(mp, 10);
            const wxColour green(0, 255, 0);
            const std::vector<int> base = Where(mp, green, false, magnitude->PlotLeft() + kFrom / 2);
            const std::vector<int> top = Where(mp, green, false, magnitude->PlotLeft() + (kFrom + kTo) / 2 - 30);
            ASSERT_FALSE(base.empty());
            ASSERT_FALSE(top.empty());
            const double mPxPerUv = (base.front() - top.front()) / 20.0;
            EXPECT_NEAR(LabelledDivision(magnitude->DrawnTexts(), "ms/div"), mPitch / mPxPerMs, 0.01);
            EXPECT_NEAR(LabelledDivision(magnitude->DrawnTexts(), "uV/div"), mPitch / mPxPerUv, 0.5);
        }
        form->SetGain(CVlpAnalysis::kGain10uV);
        a.RunAnalysis();
        form->Refresh();
        RunEventLoopFor(200);
        SaveWindowPicture(parent,
                          std::string("saecg-time-scales-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        Close();
    }
}
