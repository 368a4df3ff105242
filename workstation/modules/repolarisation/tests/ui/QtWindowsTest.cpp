// The QT-dispersion module's windows on an analysed demo case in a main
// window of 1024 x 768, opened through the module registry as the Analysis
// menu does: the results shown, every command inside the window (English
// and Chinese, screenshots qtd-*.png), the marks of the five beats on every
// lead, no Send, a moved mark and a chosen set of beats kept over close and
// reopen, the conclusion kept over a re-analysis, and the window's own
// report page.
#include "workstation/modules/common/tests/ui/FormAsks.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/repolarisation/QtColourMap.h"
#include "workstation/modules/repolarisation/QtConclusion.h"
#include "workstation/modules/repolarisation/QtResultFile.h"
#include "workstation/modules/repolarisation/RepolarisationCaseResults.h"
#include "workstation/modules/repolarisation/ui/CQTColorView.h"
#include "workstation/modules/repolarisation/ui/CQTDoc.h"
#include "workstation/modules/repolarisation/ui/CQTView.h"
#include "workstation/modules/repolarisation/ui/CQTWaveView.h"
#include "workstation/modules/repolarisation/ui/CQtForm.h"
#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/common/ui/CModuleLeadColumn.h"
#include "workstation/modules/repolarisation/tests/ui/QtStleWindowFixture.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/listctrl.h>
#include <wx/mdi.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

class QtWindows : public ModuleWindowCase {
protected:
    CQTDoc* Open() { return OpenDocument<CQTDoc>(40183); }
    static CQtForm* FormOf(CQTDoc* doc)
    {
        auto* view = doc != nullptr ? dynamic_cast<CQTView*>(doc->GetFirstView()) : nullptr;
        return view != nullptr ? view->Form() : nullptr;
    }
    // The value of a result row as the list shows it.
    static std::string Row(CQtForm* form, int row) { return form->Results()->GetItemText(row, 1).utf8_string(); }
    // module_case's value of a result.
    std::string CaseResult(const std::string& name) const
    {
        for (const auto& [key, value] : QtCaseResults(MakeCasePaths(caseFolder), 12))
            if (key == name)
                return value;
        return "missing";
    }
};

class QtWindows18 : public QtWindows {
protected:
    QtWindows18() { leads = 18; }
};

// A regular rhythm of 82 bpm, 20 s long, its beats placed so that at
// 1024 x 768 and 25 mm/s (a strip of 4.19 s) the fifth measured beat begins
// on the first page and its T wave ends on the second.
class QtWindowsAt82 : public QtWindows {
protected:
    static constexpr int kFrame = 2 * 12;       // bytes of one sample of the 12 leads
    static constexpr int kSamplesPerPixel = 10; // 25 mm/s at 1000 samples a second
    static constexpr int kBand = 35;            // the beat labels above the leads

    std::string MakeCase() override
    {
        const std::string caseFolder = folder.Path() + "/" + kCaseId;
        synth::Options options;
        options.duration_ms = 20000;
        options.beats = synth::RegularBeats(1474, 60000 / 82, options.duration_ms);
        if (!synth::WriteCase(synth::Generate(options), caseFolder))
            return {};
        return AnalyseCaseFolder(caseFolder, 12);
    }
    // The sample of a mark of measured beat `beat` on `lead`.
    static int64_t SampleOf(const CQTDoc* doc, int beat, int group, int lead)
    {
        return doc->Data()->Row(beat).m_marks[group + lead] / kFrame;
    }
};

} // namespace

TEST_F(QtWindows, OpensWithTheCaseResultsAndEveryCommandInsideTheWindowInBothLanguages)
{
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CQTDoc* doc = Open();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(host->module, kModuleQt);
        CQtForm* form = FormOf(doc);
        ASSERT_NE(form, nullptr);
        // The list shows what module_case reads from the case's files.
        EXPECT_EQ(Row(form, 3), CaseResult("QTd_ms") + " ms");
        EXPECT_EQ(Row(form, 0), CaseResult("QTmax_ms") + " ms");
        EXPECT_EQ(Row(form, 5), CaseResult("QTcmax_ms") + " ms");
        EXPECT_EQ(Row(form, 9), CaseResult("JTcd_ms") + " ms");
        const wxRect client = parent->GetScreenRect();
        for (int id : std::initializer_list<int> {CQtForm::kIdGain, CQtForm::kIdSpeed, CQtForm::kIdDiagnose,
                                                  CQtForm::kIdRuler, CQtForm::kIdResults, CQtForm::kIdInsert,
                                                  CQtForm::kIdPreview, CQtForm::kIdPrint, CQtForm::kIdClose}) {
            wxWindow* control = form->FindWindow(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_TRUE(client.Contains(control->GetScreenRect())) << id;
            EXPECT_TRUE(control->IsShownOnScreen()) << id;
        }
        for (wxWindow* pane : {static_cast<wxWindow*>(form->Wave()), static_cast<wxWindow*>(form->ColourMap()),
                               static_cast<wxWindow*>(form->Labels())}) {
            EXPECT_TRUE(client.Contains(pane->GetScreenRect()));
            EXPECT_GT(pane->GetSize().x, 30);
        }
        // The colour map has all five beats of every lead.
        for (const auto& beat : form->ColourMap()->Map())
            EXPECT_EQ(beat.size(), 12u);
        SaveWindowPicture(parent, std::string("qtd-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        Close();
        EXPECT_EQ(host->module, -1);
    }
}

// The colour map read qrs.kdx and tmpecg.kdx by path on every change of
// the beats, after the window's hold had ended: a re-analysis put in place
// while the window was open was mapped beside the QT data of the first.
TEST_F(QtWindows, TheColourMapStaysOfTheAnalysisTheWindowOpened)
{
    CQTDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CQtForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    const int beats = doc->Data()->GetBeatCount();
    ASSERT_GE(beats, 6);
    // The state the window opened, kept aside to map it independently.
    const std::string opened = folder.Path() + "/opened";
    fs::copy(caseFolder, opened);
    // The next analysis: a flat recording.
    {
        CStagedCaseFolder stage;
        ASSERT_TRUE(stage.Begin(caseFolder, kAnalysisStageKind));
        const std::string samples = stage.Paths().filtered[kWilsonLeads];
        const uintmax_t bytes = fs::file_size(samples);
        fs::remove(samples);
        std::string flat(bytes, '\0');
        for (size_t i = 0; i + 1 < flat.size(); i += 2)
            flat[i + 1] = 0x08; // 2048, the zero line
        ASSERT_TRUE(WriteFileAtomically(samples, flat));
        std::string error;
        ASSERT_TRUE(stage.Commit(&error)) << error;
    }
    form->Wave()->ChooseCentreBeat(beats - 1);
    const int first = doc->Data()->GetFirstBeat();
    ASSERT_EQ(first, beats - 5);
    const QtColourMapData expected = ComputeQtColourMap(MakeCasePaths(opened), 12, first);
    ASSERT_FALSE(expected[0].empty());
    EXPECT_TRUE(form->ColourMap()->Map() == expected) << "the map was read from the analysis put in place since";
    const auto told = KeepAsks(*form);
    Close();
    EXPECT_EQ(*told, OneBox("IDS_TXT_REANALYSEDCLOSE"));
}

namespace {

std::string Bytes(const std::string& path)
{
    std::string data;
    ReadWholeFile(path, data);
    return data;
}

} // namespace

// Closing the window without an edit, after a re-analysis that dropped the
// first beat record was put in place, rewrote 480 bytes of the new qrs.kdx:
// the marks of the old beats put against the new R positions (QRS onsets
// from -32 to about -830 samples). Nothing is written over the new
// analysis, and the window says why.
TEST_F(QtWindows, ClosingAfterAReanalysisWritesNothingOverItAndSaysWhy)
{
    const CasePaths live = MakeCasePaths(caseFolder);
    ASSERT_TRUE(WriteFileAtomically(live.qtDiag, "QT dispersion normal"));
    CQTDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CQtForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    ASSERT_GE(doc->Data()->GetBeatCount(), 6);
    {
        CStagedCaseFolder stage;
        ASSERT_TRUE(stage.Begin(caseFolder, kAnalysisStageKind));
        const std::string beats = stage.Paths().beats[kWilsonLeads];
        const std::string records = Bytes(beats);
        ASSERT_GT(records.size(), 2 * BeatRecord::kSize);
        fs::remove(beats);
        ASSERT_TRUE(WriteFileAtomically(beats, records.substr(BeatRecord::kSize)));
        std::string error;
        ASSERT_TRUE(stage.Commit(&error)) << error;
    }
    const std::string beats = Bytes(live.beats[kWilsonLeads]);
    const std::string qt = Bytes(live.qt);
    const auto told = KeepAsks(*form);
    Close();
    EXPECT_EQ(*told, OneBox("IDS_TXT_REANALYSEDCLOSE"));
    EXPECT_EQ(Bytes(live.beats[kWilsonLeads]), beats) << "the new beat file was written over";
    EXPECT_EQ(Bytes(live.qt), qt);
    EXPECT_EQ(Bytes(live.qtDiag), "QT dispersion normal");
}

// The window's conclusion and its five beats are of the state its load
// read: a QT.diag and a beat file put in place as the load began are not
// what it shows.
TEST_F(QtWindows, TheConclusionAndTheBeatsAreOfTheStateTheWindowRead)
{
    const CasePaths live = MakeCasePaths(caseFolder);
    ASSERT_TRUE(WriteFileAtomically(live.qtDiag, "as the window read it"));
    CStagedCaseFolder stage;
    ASSERT_TRUE(stage.Begin(caseFolder, kAnalysisStageKind));
    ASSERT_TRUE(WriteFileAtomically(stage.Paths().qtDiag, "put in place later"));
    {
        const std::string beats = stage.Paths().beats[kWilsonLeads];
        const std::string records = Bytes(beats);
        fs::remove(beats);
        ASSERT_TRUE(WriteFileAtomically(beats, records.substr(0, 2 * BeatRecord::kSize)));
    }
    bool committed = false;
    host->onCaseStateRead = [&] {
        if (!committed)
            committed = stage.Commit();
    };
    CQTDoc* doc = Open();
    host->onCaseStateRead = nullptr;
    ASSERT_TRUE(committed);
    ASSERT_NE(doc, nullptr);
    CQtForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetConclusion(), "as the window read it");
    EXPECT_GE(doc->Data()->GetBeatCount(), 6) << "the beats put in place later were read";
    const auto told = KeepAsks(*form);
    Close();
    EXPECT_EQ(*told, OneBox("IDS_TXT_REANALYSEDCLOSE"));
    EXPECT_EQ(Bytes(live.qtDiag), "put in place later");
}

TEST_F(QtWindows, AMovedMarkAndTheChosenBeatsAreKeptOverCloseAndReopen)
{
    CQTDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CQtForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    CQtCaseData* data = doc->Data();
    ASSERT_NE(data, nullptr);
    const int beats = data->GetBeatCount();
    ASSERT_GE(beats, 6);
    // The last beat's label measures the last five beats; then lead V2's T
    // end of their first beat goes 30 ms later.
    form->Wave()->ChooseCentreBeat(beats - 1);
    const int first = beats - 5;
    EXPECT_EQ(data->GetFirstBeat(), first);
    const uint32_t before = data->Row(0).m_marks[QtMarks::kTEnd + 7];
    form->Wave()->SelectLead(7);
    form->Wave()->SelectMark(0, 2);
    form->Wave()->MoveSelectedMark(3); // 3 pixels at 25 mm/s: 30 ms
    const uint32_t moved = data->Row(0).m_marks[QtMarks::kTEnd + 7];
    EXPECT_EQ(moved, before + 30 * 2 * 12);
    const std::string qtd = Row(form, 3);
    form->SetConclusion("QT dispersion within normal limits");
    SaveWindowPicture(parent, "qtd-marks.png");
    Close();

    // qt.kdx names the chosen beats and QT.diag holds the conclusion.
    QtResultFile stored;
    ASSERT_TRUE(ReadQtResultFile(MakeCasePaths(caseFolder).qt, 12, stored));
    EXPECT_EQ(stored.firstBeat, first);
    EXPECT_EQ(ReadQtConclusion(MakeCasePaths(caseFolder)), "QT dispersion within normal limits");

    doc = Open();
    ASSERT_NE(doc, nullptr);
    form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(doc->Data()->GetFirstBeat(), first);
    EXPECT_EQ(doc->Data()->Row(0).m_marks[QtMarks::kTEnd + 7], moved);
    EXPECT_EQ(Row(form, 3), qtd);
    EXPECT_EQ(form->GetConclusion(), "QT dispersion within normal limits");
}

TEST_F(QtWindows, MarksStayInOrderWhateverTheKeysAsk)
{
    CQTDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CQtForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    CQTWaveView* wave = form->Wave();
    wave->SelectLead(1);
    // The QRS end pushed far right stops at the T end; the T end pushed far
    // left stops at the QRS end: no negative JT or QT.
    wave->SelectMark(2, 1);
    for (int i = 0; i < 100; ++i)
        wave->MoveSelectedMark(1);
    const QtMarks& row = doc->Data()->Row(2);
    EXPECT_LE(row.m_marks[QtMarks::kQrsEnd + 1], row.m_marks[QtMarks::kTEnd + 1]);
    wave->SelectMark(2, 2);
    for (int i = 0; i < 200; ++i)
        wave->MoveSelectedMark(-1);
    EXPECT_GE(row.m_marks[QtMarks::kTEnd + 1], row.m_marks[QtMarks::kQrsEnd + 1]);
    EXPECT_GE(row.m_marks[QtMarks::kQrsEnd + 1], row.m_marks[QtMarks::kQrsOnset + 1]);
    // Tab goes round the three marks.
    wave->SelectMark(0, 0);
    const int expected[4] = {1, 2, 0, 1};
    for (int step : expected) {
        wave->CycleMark();
        EXPECT_EQ(wave->SelectedMark(), step);
    }
}

// A user at 1024 x 768 saw the marks of the first beat of lead I only: every
// shown lead carries the QRS onset, QRS end and T end of all five beats, in
// the grey and red of the marks' pens where the screen shows them.
TEST_F(QtWindows, TheFiveBeatsMarksStandOnEveryShownLeadAndSendIsNotOffered)
{
    CQTDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CQtForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->FindWindow(CModuleFormView::kIdSend), nullptr);
    CQTWaveView* wave = form->Wave();
    wave->SelectLead(4);
    wave->SelectMark(3, 2);
    RunEventLoopFor(300);
    const wxSize size = wave->GetClientSize();
    const wxImage image = GrabScreenRect(wxRect(wave->ClientToScreen(wxPoint(0, 0)), size));
    const auto pen = [&](int x, int y, int r, int g, int b) {
        return image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
    };
    const int band = 35, leads = 12;
    const int height = size.y - band;
    const CQtCaseData* data = doc->Data();
    const int groups[3] = {QtMarks::kQrsOnset, QtMarks::kQrsEnd, QtMarks::kTEnd};
    int checked = 0;
    for (int b = 0; b < 5; ++b) {
        for (int lead = 0; lead < leads; ++lead) {
            const int centre = band + static_cast<int>(height * wave->GetLeadPositions()[lead]);
            const int reach = height / leads / 2 + 10;
            for (int k = 0; k < 3; ++k) {
                // 25 mm/s: 10 samples a pixel; 2 x 12 bytes a sample.
                const int64_t bytes =
                    static_cast<int64_t>(data->Row(b).m_marks[groups[k] + lead]) - wave->GetStartOffset();
                const int column = bytes < 0 ? -1 : static_cast<int>(bytes / 24 / 10);
                // Every mark on the strip is drawn.
                if (column < 0 || column >= size.x)
                    continue;
                const bool selected = b == 3 && lead == 4 && k == 2;
                bool found = false;
                for (int y = std::max(centre - reach, 0); y < std::min(centre + reach, size.y) && !found; ++y)
                    for (int x = std::max(column - 1, 0); x <= std::min(column + 1, size.x - 1) && !found; ++x)
                        found = selected ? pen(x, y, 255, 0, 0) : pen(x, y, 100, 100, 100);
                EXPECT_TRUE(found) << "beat " << b << " lead " << lead << " mark " << k;
                ++checked;
            }
        }
    }
    // The strip at 25 mm/s holds at least the first four of the five beats.
    EXPECT_GE(checked, 4 * 12 * 3);
    SaveWindowPicture(parent, "qtd-marks-every-lead.png");
}

// At 1024 x 768 and 25 mm/s the strip shows about 4.2 s: on this case of
// 75 bpm the T end of the fifth measured beat lies past its right edge. The
// scroll bar, Page Down (wherever the focus is in the form) and selecting
// that beat by a click on its QRS-onset mark each bring the T end onto the
// strip, where its tick is drawn.
TEST_F(QtWindows, TheFifthBeatsTEndIsReachedByScrolling)
{
    struct Road {
        const char* name;
        std::function<void(CQtForm*, CQTWaveView*)> scroll;
    };
    // Marks are byte positions: 12 leads of 2 bytes a sample, 1000 samples
    // a second, 10 samples a pixel at 25 mm/s.
    constexpr int kFrame = 2 * 12, kSamplesPerPixel = 10, kBand = 35, kLead = 0;
    const auto column = [](const CQTWaveView* wave, uint32_t mark) {
        return static_cast<int>((static_cast<int64_t>(mark) - static_cast<int64_t>(wave->GetStartOffset())) / kFrame /
                                kSamplesPerPixel);
    };
    const auto markOf = [](const CQTDoc* doc, int beat, int group) {
        return doc->Data()->Row(beat).m_marks[group + kLead];
    };
    CQTDoc* doc = nullptr;
    const Road roads[] = {
        {"scroll-bar",
         [](CQtForm*, CQTWaveView* wave) {
             wxScrollWinEvent page(wxEVT_SCROLLWIN_PAGEDOWN, 0, wxHORIZONTAL);
             page.SetEventObject(wave);
             wave->GetEventHandler()->ProcessEvent(page);
         }},
        {"page-down",
         [](CQtForm* form, CQTWaveView*) {
             wxWindow* gain = form->FindWindow(CQtForm::kIdGain);
             gain->SetFocus();
             wxKeyEvent key(wxEVT_CHAR_HOOK);
             key.m_keyCode = WXK_PAGEDOWN;
             key.SetEventObject(gain);
             gain->GetEventHandler()->ProcessEvent(key);
         }},
        {"select-beat",
         [&](CQtForm*, CQTWaveView* wave) {
             const int height = wave->GetClientSize().y - kBand;
             wxMouseEvent click(wxEVT_LEFT_DOWN);
             click.SetPosition(wxPoint(column(wave, markOf(doc, 4, QtMarks::kQrsOnset)),
                                       kBand + static_cast<int>(height * wave->GetLeadPositions()[kLead])));
             wave->GetEventHandler()->ProcessEvent(click);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        doc = Open();
        ASSERT_NE(doc, nullptr);
        CQtForm* form = FormOf(doc);
        ASSERT_NE(form, nullptr);
        CQTWaveView* wave = form->Wave();
        ASSERT_EQ(wave->GetSpeedIndex(), 1);
        ASSERT_EQ(doc->Data()->GetFirstBeat(), 0);
        RunEventLoopFor(300);
        const int width = wave->GetClientSize().x;
        // A case of 72 to 82 bpm whose fifth beat's T end lies off the strip
        // and its QRS onset on it.
        const int rr_ms =
            static_cast<int>((markOf(doc, 4, QtMarks::kQrsOnset) - markOf(doc, 3, QtMarks::kQrsOnset)) / kFrame);
        ASSERT_GT(rr_ms, 60000 / 82);
        ASSERT_LT(rr_ms, 60000 / 72);
        ASSERT_GE(column(wave, markOf(doc, 4, QtMarks::kTEnd)), width);
        ASSERT_LT(column(wave, markOf(doc, 4, QtMarks::kQrsOnset)), width);

        road.scroll(form, wave);
        RunEventLoopFor(300);
        const int tEnd = column(wave, markOf(doc, 4, QtMarks::kTEnd));
        EXPECT_GE(tEnd, 0);
        ASSERT_LT(tEnd, width);
        // Its grey tick (red when it is the selected mark) stands there on
        // the lead.
        const wxSize size = wave->GetClientSize();
        const wxImage image = GrabScreenRect(wxRect(wave->ClientToScreen(wxPoint(0, 0)), size));
        const int centre = kBand + static_cast<int>((size.y - kBand) * wave->GetLeadPositions()[kLead]);
        const int reach = (size.y - kBand) / 12 / 2 + 10;
        bool tick = false;
        for (int y = std::max(centre - reach, 0); y < std::min(centre + reach, size.y) && !tick; ++y)
            for (int x = std::max(tEnd - 1, 0); x <= std::min(tEnd + 1, size.x - 1) && !tick; ++x) {
                const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
                tick = (r == 100 && g == 100 && b == 100) || (r == 255 && g == 0 && b == 0);
            }
        EXPECT_TRUE(tick);
        SaveWindowPicture(parent, std::string("qtd-fifth-beat-") + road.name + ".png");
        Close();
    }
}

TEST_F(QtWindows, AReanalysisKeepsTheTypedConclusionAndTheReportIsWhatTheWindowShows)
{
    CQTDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CQTView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    CQtForm* form = view->Form();
    form->SetConclusion("Prolonged QTc");
    // The Reanalyse road: the views save, then load again.
    view->SaveData();
    view->OnInitialUpdate();
    EXPECT_EQ(view->Form(), form);
    EXPECT_EQ(form->GetConclusion(), "Prolonged QTc");

    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    const std::string pdf = folder.Path() + "/qtd.pdf";
    ASSERT_TRUE(WriteModuleReportPdf(job, pdf, error)) << error;
    EXPECT_GT(fs::file_size(pdf), 1000u);
    Close();
    EXPECT_EQ(ReadQtConclusion(MakeCasePaths(caseFolder)), "Prolonged QTc");
}

// A case on which no beat has a T wave to measure (every lead's T end on
// its T middle): the list and the page read "--", not the search's start
// values (a smallest QT of 10000 ms).
TEST_F(QtWindows, NothingMeasuredShowsNoValue)
{
    const CasePaths paths = MakeCasePaths(caseFolder);
    std::string beats;
    ASSERT_EQ(ReadWholeFile(paths.beats[kWilsonLeads], beats), FileReadResult::Ok);
    for (size_t record = 0; record + 504 <= beats.size(); record += 504)
        for (size_t k = 0; k < 12; ++k) {
            const size_t item = record + 8 + 24 * k;
            beats[item + 22] = beats[item + 20]; // T end = T middle
            beats[item + 23] = beats[item + 21];
        }
    ASSERT_TRUE(WriteFileAtomically(paths.beats[kWilsonLeads], beats));
    fs::remove(paths.qt);
    CQTDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CQtForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(Row(form, row), "--") << row;
    EXPECT_EQ(CaseResult("QTmin_ms"), "n/a");
    SaveWindowPicture(parent, "qtd-nothing-measured.png");
    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    EXPECT_TRUE(WriteModuleReportPicture(
        job, 0, std::string(PROGRAM_DIR) + "/../test-artifacts/qtd-nothing-measured-page.png", 5.0, error))
        << error;
    Close();
}

TEST_F(QtWindows18, EighteenLeadsEachKeepTheirOwnBandOfTheColourMap)
{
    CQTDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->LeadCount(), 18);
    CQtForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    for (const auto& beat : form->ColourMap()->Map())
        EXPECT_EQ(beat.size(), 18u);
    SaveWindowPicture(parent, "qtd-18-leads.png");
}

TEST_F(QtWindows, AConclusionTooLongForThePageIsAskedAboutBeforeTheReport)
{
    using Store = CSystemSettingStore;
    const std::string savedFolder = Store::PrintSavePath;
    const int savedType = Store::PicRptType;
    Store::PrintSavePath = folder.Path() + "/reports";
    Store::PicRptType = 0;
    CQtForm* form = FormOf(Open());
    ASSERT_NE(form, nullptr);
    int asked = 0;
    form->onAsk = [&](const wxString&, long) {
        ++asked;
        return wxID_NO;
    };
    // Sixty lines do not fit the conclusion's cell; No ends the report.
    std::string longText;
    for (int i = 0; i < 60; ++i)
        longText += "Line " + std::to_string(i) + "\n";
    form->SetConclusion(longText);
    EXPECT_FALSE(form->ExportElectronicReport());
    EXPECT_EQ(asked, 1);
    // One line fits: no question, the report is written.
    form->SetConclusion("Normal QT dispersion");
    EXPECT_TRUE(form->ExportElectronicReport());
    EXPECT_EQ(asked, 1);
    Store::PrintSavePath = savedFolder;
    Store::PicRptType = savedType;
}

TEST_F(QtWindows, AnOwnTemplatesBoxDrawsTheBeatsTheWindowShows)
{
    const std::string templates = folder.Path() + "/ReportTemplate/QT";
    fs::create_directories(templates);
    ASSERT_TRUE(WriteFileAtomically(templates + "/Mine.rpt", "paper:210,297\r\n"
                                                             "report_box:0.5,0.5,7.5,10,,18,0,1,0.02,0,0,0,0\r\n"));
    const CasePaths saved = g_casePaths;
    SetCurrentCasePaths(caseFolder);
    CQTDoc* doc = Open();
    CQtForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    wxMenu menu;
    form->BuildPrintStyleMenu(menu);
    ASSERT_EQ(form->TemplateFiles().size(), 1u);
    form->OnSelectOwnTemplate(0);
    EXPECT_EQ(form->SelfTemplateName(), "Mine");
    const int beats = doc->Data()->GetBeatCount();
    form->Wave()->ChooseCentreBeat(beats - 1);

    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(form->MakeReportJob(job, error)) << error;
    const std::vector<RgbImage> pages = DrawModuleReportPreview(job, 5, error);
    ASSERT_EQ(pages.size(), 1u) << error;
    // The box holds the page (ink all over it) of the beats chosen now.
    int ink = 0;
    const RgbImage& page = pages[0];
    for (int y = 100; y < 900 && y < page.height; ++y)
        for (int x = 100; x < 800 && x < page.width; ++x)
            ink += page.pixels[(static_cast<size_t>(y) * page.width + x) * 3] < 128 ? 1 : 0;
    EXPECT_GT(ink, 5000);
    QtResultFile stored;
    ASSERT_TRUE(ReadQtResultFile(MakeCasePaths(caseFolder).qt, 12, stored));
    EXPECT_EQ(stored.firstBeat, beats - 5);
    g_casePaths = saved;
}

TEST_F(QtWindows, LeadNamesHideAndShowLeadsAndTheSpeedScalesTheMarks)
{
    CQtForm* form = FormOf(Open());
    ASSERT_NE(form, nullptr);
    CModuleLeadColumn* labels = form->Labels();
    CQTWaveView* wave = form->Wave();
    RunEventLoopFor(100);
    const wxRect name = labels->LabelRect(3);
    ASSERT_TRUE(labels->ToggleLeadAt(wxPoint(name.x + name.width / 2, name.y + name.height / 2)));
    EXPECT_EQ(labels->Shown()[3], 0);
    EXPECT_EQ(labels->LabelColour(3), CModuleLeadColumn::kHiddenName);
    EXPECT_EQ(wave->GetLeadShown()[3], 0);
    // Down from III skips the hidden aVR to aVL.
    wave->SelectLead(2);
    wave->StepLead(1);
    EXPECT_EQ(wave->SelectedLead(), 4);
    labels->RunMenuCommand(CModuleLeadColumn::kIdShowAll);
    EXPECT_EQ(labels->Shown()[3], 1);
    EXPECT_EQ(wave->GetLeadShown()[3], 1);

    // A mark 1 s into the strip: 100 pixels at 25 mm/s, 200 at 50 mm/s.
    const uint32_t oneSecond = 1000 * 2 * 12;
    EXPECT_EQ(wave->ColumnOf(oneSecond), 100);
    form->SetSpeedIndex(2);
    EXPECT_EQ(wave->ColumnOf(oneSecond), 200);
    form->SetSpeedIndex(0);
    EXPECT_EQ(wave->ColumnOf(oneSecond), 50);
}

// Right after the window opened Page Down did nothing until a click into the
// window: its page of the main window never gave the waves the keyboard.
// Pressed on the keyboard with no click first, it turns the strip to the
// next page, in English and in Chinese.
TEST_F(QtWindowsAt82, PageDownTurnsTheStripFromTheWindowsOpening)
{
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CQtForm* form = FormOf(Open());
        ASSERT_NE(form, nullptr);
        CQTWaveView* wave = form->Wave();
        ASSERT_EQ(wave->GetStartOffset(), 0u);
        const wxSize size = wave->GetClientSize();
        // The pointer rests on the strip, as a hand on the mouse leaves it;
        // without a window manager the keys go to the window under it.
        wxUIActionSimulator input;
        input.MouseMove(wave->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
        input.Char(WXK_PAGEDOWN);
        EXPECT_TRUE(RunEventLoopUntil([&] { return wave->GetStartOffset() != 0; })) << "the strip did not move";
        // One page: ten steps of a tenth of the strip's width.
        EXPECT_EQ(wave->GetStartOffset(), static_cast<uint64_t>(size.x) * kSamplesPerPixel * kFrame);
        SaveWindowPicture(parent,
                          std::string("qtd-page-down-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        Close();
    }
}

// The waves take the keyboard when the page opens, but a page brought back
// to the front gives it back to the window that had it: a conclusion being
// typed must not lose its caret to the waves.
TEST_F(QtWindowsAt82, APageBroughtBackGivesTheKeyboardBackWhereItWas)
{
    CQtForm* form = FormOf(Open());
    ASSERT_NE(form, nullptr);
    CQTWaveView* wave = form->Wave();
    wxWindow* conclusion = form->FindWindow(CModuleFormView::kIdConclusion);
    ASSERT_NE(conclusion, nullptr);
    wxMDIChildFrame* page = nullptr;
    for (wxWindow* up = wave->GetParent(); up != nullptr && page == nullptr; up = up->GetParent())
        page = dynamic_cast<wxMDIChildFrame*>(up);
    ASSERT_NE(page, nullptr);
    wxUIActionSimulator input;
    input.MouseMove(wave->GetScreenRect().GetPosition() + wxPoint(20, 20));
    ASSERT_TRUE(RunEventLoopUntil([&] { return wxWindow::FindFocus() == wave; })) << "the waves never had the keyboard";

    conclusion->SetFocus();
    ASSERT_TRUE(RunEventLoopUntil([&] { return wxWindow::FindFocus() == conclusion; }));
    // The page goes behind another and comes to the front again.
    parent->GetClientWindow()->SetFocus();
    ASSERT_TRUE(RunEventLoopUntil([&] { return wxWindow::FindFocus() != conclusion; }));
    for (const bool active : {false, true}) {
        wxActivateEvent activate(wxEVT_ACTIVATE, active, page->GetId());
        activate.SetEventObject(page);
        page->GetEventHandler()->ProcessEvent(activate);
    }
    EXPECT_TRUE(RunEventLoopUntil([&] { return wxWindow::FindFocus() == conclusion; }))
        << "the keyboard went to " << (wxWindow::FindFocus() == wave ? "the waves" : "another window");
}

// After Page Down the fifth measured beat, begun on the first page, had no
// mark on the second: its QRS onset left of the strip hid its T end at the
// strip's left edge. Every mark on the strip is drawn, whichever page its
// beat began on.
TEST_F(QtWindowsAt82, AfterPageDownTheFifthBeatsTEndStandsAtTheStripsLeftEdge)
{
    CQTDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    CQtForm* form = FormOf(doc);
    ASSERT_NE(form, nullptr);
    CQTWaveView* wave = form->Wave();
    ASSERT_EQ(doc->Data()->GetFirstBeat(), 0);
    ASSERT_EQ(wave->GetSpeedIndex(), 1);
    const wxSize size = wave->GetClientSize();
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_PAGEDOWN;
    key.SetEventObject(wave);
    wave->GetEventHandler()->ProcessEvent(key);
    // The second page starts one strip's width into the recording.
    const int64_t pageStart = static_cast<int64_t>(size.x) * kSamplesPerPixel;
    ASSERT_EQ(wave->GetStartOffset(), static_cast<uint64_t>(pageStart * kFrame));

    constexpr int kFifth = 4, kLeads = 12;
    const int height = size.y - kBand;
    std::vector<int> columns(kLeads, -1);
    for (int lead = 0; lead < kLeads; ++lead) {
        const int64_t onset = SampleOf(doc, kFifth, QtMarks::kQrsOnset, lead);
        const int64_t tEnd = SampleOf(doc, kFifth, QtMarks::kTEnd, lead);
        ASSERT_LT(onset, pageStart) << "lead " << lead;
        ASSERT_GE(tEnd, pageStart) << "lead " << lead;
        columns[static_cast<size_t>(lead)] = static_cast<int>((tEnd - pageStart) / kSamplesPerPixel);
        ASSERT_LT(columns[static_cast<size_t>(lead)], size.x) << "lead " << lead;
    }
    // The grey tick of the mark (red when selected) in the lead's band, at
    // its column give or take a pixel.
    const auto ticks = [&] {
        const wxImage image = GrabScreenRect(wxRect(wave->ClientToScreen(wxPoint(0, 0)), size));
        std::vector<bool> found(kLeads, false);
        for (int lead = 0; lead < kLeads; ++lead) {
            const int centre = kBand + static_cast<int>(height * wave->GetLeadPositions()[lead]);
            const int reach = height / kLeads / 2 + 10;
            const int column = columns[static_cast<size_t>(lead)];
            for (int y = std::max(centre - reach, 0); y < std::min(centre + reach, size.y); ++y)
                for (int x = std::max(column - 1, 0); x <= std::min(column + 1, size.x - 1); ++x) {
                    const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
                    if ((r == 100 && g == 100 && b == 100) || (r == 255 && g == 0 && b == 0))
                        found[static_cast<size_t>(lead)] = true;
                }
        }
        return found;
    };
    std::vector<bool> found;
    RunEventLoopUntil([&] {
        found = ticks();
        return std::find(found.begin(), found.end(), false) == found.end();
    });
    for (int lead = 0; lead < kLeads; ++lead)
        EXPECT_TRUE(found[static_cast<size_t>(lead)])
            << "lead " << lead << " column " << columns[static_cast<size_t>(lead)];
    SaveWindowPicture(parent, "qtd-fifth-beat-after-page-down.png");

    // The mark drawn is a mark to pick: a click on it selects the fifth
    // beat's T end.
    constexpr int kLead = 1;
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(wxPoint(columns[kLead], kBand + static_cast<int>(height * wave->GetLeadPositions()[kLead])));
    wave->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(wave->SelectedLead(), kLead);
    EXPECT_EQ(wave->SelectedBeatOfFive(), kFifth);
    EXPECT_EQ(wave->SelectedMark(), 2);
}

// At the least size of the main window (940 x 630, with its menu bar and
// status bar) every one of the ten results is in view, in English and in
// Chinese (screenshots qtd-940x630-*.png). Min QTc, QTc, JTd and JTcd lay
// below the list's edge before.
TEST_F(QtWindows, AllTenResultsAreInViewAtTheLeastSizeInBothLanguages)
{
    parent->Destroy();
    RunEventLoopFor(100);
    parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Corvella", wxPoint(0, 0), wxSize(1024, 768));
    auto* bar = new wxMenuBar;
    for (const char* title : {"Express &Task", "&Analysis", "&Help"}) {
        auto* menu = new wxMenu;
        menu->Append(wxID_ANY, "Item");
        bar->Append(menu, title);
    }
    parent->SetMenuBar(bar);
    parent->CreateStatusBar(3);
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        parent->SetSize(wxRect(0, 0, 1024, 768));
        CQTDoc* doc = Open();
        ASSERT_NE(doc, nullptr);
        CQtForm* form = FormOf(doc);
        ASSERT_NE(form, nullptr);
        wxListCtrl* results = form->Results();
        ASSERT_EQ(results->GetItemCount(), 10);
        parent->SetSize(wxRect(0, 0, 940, 630));
        // A row is in view when it lies inside the list and the list's
        // part that the main window's client area shows.
        const auto rowInView = [&](int row) {
            wxRect rect;
            if (!results->GetItemRect(row, rect))
                return false;
            const int bottom = parent->ScreenToClient(results->ClientToScreen(rect.GetBottomLeft())).y;
            return rect.y >= 0 && rect.GetBottom() < results->GetClientSize().y && bottom < parent->GetClientSize().y;
        };
        RunEventLoopUntil([&] { return parent->GetSize() == wxSize(940, 630) && rowInView(9); }, 5000);
        for (int row = 0; row < 10; ++row)
            EXPECT_TRUE(rowInView(row)) << "result " << row << " " << results->GetItemText(row).utf8_string()
                                        << " is out of view";
        EXPECT_GT(form->ColourMap()->GetSize().y, 0);
        SaveWindowPicture(parent, std::string("qtd-940x630-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        Close();
    }
}
