// The VCG module's windows on an analysed Frank-lead case, opened as the
// Analysis menu opens a module (document, frame, form): every tab shown and
// kept inside 1024 x 768 in English and Chinese (screenshots vcg-*.png), the
// parameter list showing the case's own record, playback that advances,
// pauses, stops and ends, a strip speed that is refused, boundary dragging
// that keeps or puts back, and closing that writes the prompt and the
// edited boundaries so that a re-opened module shows them again; the
// overview's pressed quadrant, the planes' orientation pictures and the
// strip markers' tips; a damaged diagnosis file named and kept.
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
#include "workstation/modules/vector/ui/PlanePicture.h"
#include "workstation/modules/vector/VcgLoopSteps.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

namespace fs = std::filesystem;

// The document templates are linked in with the start page's windows, which
// name the application object; these tests never open them.
// Colours in failure messages as their components.
void PrintTo(const wxColour& c, std::ostream* os)
{
    *os << "(" << int(c.Red()) << ", " << int(c.Green()) << ", " << int(c.Blue()) << ")";
}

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

// The pane as its paint draws it, into a picture of its client size.
wxImage RenderPane(CVcgLoopPane* pane)
{
    const wxSize size = pane->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        pane->Render(dc);
    }
    return bitmap.ConvertToImage();
}

wxColour Pixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Every pixel of the message's colour lies in the rectangle the drawing
// reports for it, and there are enough of them to be a message.
void ExpectNotePixelsInside(const wxImage& image, const wxColour& noteColour, const wxRect& note)
{
    int notePixels = 0, outside = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (Pixel(image, x, y) == noteColour) {
                ++notePixels;
                outside += note.Contains(x, y) ? 0 : 1;
            }
    EXPECT_GT(notePixels, 50);
    EXPECT_EQ(outside, 0);
}

// The share of the picture's figure (its pixels that are not black) that
// the rendered image shows at `at`.
double PictureShown(const wxImage& image, const wxImage& picture, const wxPoint& at)
{
    int figure = 0, shown = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            const wxColour p = Pixel(picture, x, y);
            if (p == *wxBLACK)
                continue;
            ++figure;
            const int ix = at.x + x, iy = at.y + y;
            shown += ix >= 0 && iy >= 0 && ix < image.GetWidth() && iy < image.GetHeight() && Pixel(image, ix, iy) == p;
        }
    return figure > 0 ? static_cast<double>(shown) / figure : 0.0;
}

// Runs the event loop until done() or a generous deadline.
bool WaitFor(const std::function<bool()>& done, int deadline_ms = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        RunEventLoopFor(20);
    }
    return true;
}

void SendMouse(wxWindow* pane, wxEventType type, const wxPoint& at, bool down = false)
{
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.m_leftDown = down;
    event.SetEventObject(pane);
    pane->GetEventHandler()->ProcessEvent(event);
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

// Opening the window of a case without its Frank summary wrote the file
// into the case folder, in place, while the window held the folder for
// its read. The window works the summary out for itself: no commonF.kdx is
// made, from the opening to the close.
TEST_F(VcgWindow, OpeningACaseWithoutItsFrankSummaryWritesNoSummaryIntoIt)
{
    fs::remove(paths.summary[kFrankLeads]);
    const auto summaries = [&] {
        int found = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
            found += entry.path().filename() == fs::path(paths.summary[kFrankLeads]).filename() ? 1 : 0;
        return found;
    };
    CVcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(summaries(), 0);
    EXPECT_GT(form->Editor().SampleCount(), 0) << "the case's loops are shown";
    Close();
    EXPECT_EQ(summaries(), 0);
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
        // The rotation in the interface's words ("CCW" stood in the Chinese
        // list); "8" is a figure.
        const auto rotation = [](const char* stored) {
            const char* key = RotationTextKey(stored);
            return key != nullptr ? g_language.GetString(key) : std::string(stored);
        };
        EXPECT_EQ(form->ParamText(6, 1), rotation(expected.szQrsRotation[0]));
        EXPECT_EQ(form->ParamText(6, 2), rotation(expected.szQrsRotation[1]));
        if (language[0] == 'C') {
            for (const char* stored : {"CW", "CCW"})
                EXPECT_EQ(rotation(stored).find_first_of("CW"), std::string::npos) << stored;
        }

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
    // A drag on the overview's strip: the strip of the loop pane, once the
    // window is laid out and shows the beat (a busy machine takes longer
    // than the opening's settling).
    CVcgLoopPane* overview = form->LoopPane(0);
    ASSERT_TRUE(WaitFor([&] {
        const wxRect area = overview->StripArea();
        return overview->IsShownOnScreen() && area.width > 0 && area.height > 0 && form->Editor().SampleCount() > 0;
    })) << "the overview's strip never showed";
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
    EXPECT_TRUE(WaitFor([&] { return form->CurrentTab() == 3 && form->WavePane()->IsShownOnScreen(); }));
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

// The message of a case without loops stood across the overview's divider
// over the right sagittal plane's title: it keeps inside one quadrant, clear
// of every plane's title, in both languages; on a plane page inside the
// pane.
TEST_F(VcgWindow, TheNoBeatMessageStaysInsideOneQuadrantClearOfThePlaneTitles)
{
    ASSERT_FALSE(MakeAnalysedCase(folder, "0000002", 12).empty());
    host->info.CaseID = "0000002";
    CVcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->Editor().SampleCount(), 0);
    form->SelectTab(0);
    RunEventLoopFor(100);
    CVcgLoopPane* overview = form->LoopPane(0);
    const wxColour noteColour(255, 200, 0), titleColour(144, 151, 255);
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        const wxImage image = RenderPane(overview);
        const wxRect note = overview->NoteRect();
        ASSERT_FALSE(note.IsEmpty());
        ExpectNotePixelsInside(image, noteColour, note);
        int quadrants = 0;
        for (int q = 0; q < 4; ++q)
            quadrants += overview->QuadrantRect(q).Contains(note) ? 1 : 0;
        EXPECT_EQ(quadrants, 1) << note.x << "," << note.y << " " << note.width << "x" << note.height;
        for (int plane = 0; plane < 3; ++plane) {
            // The title's pixels lie where the drawing reports it, and the
            // message is not over it.
            const wxRect title = overview->TitleRect(plane);
            ASSERT_FALSE(title.IsEmpty()) << plane;
            const wxRect quadrant = overview->QuadrantRect(plane);
            int titlePixels = 0;
            for (int y = quadrant.y; y <= quadrant.GetBottom(); ++y)
                for (int x = quadrant.x; x <= quadrant.GetRight(); ++x)
                    if (Pixel(image, x, y) == titleColour) {
                        ++titlePixels;
                        EXPECT_TRUE(title.Contains(x, y)) << plane << ": " << x << "," << y;
                    }
            EXPECT_GT(titlePixels, 0) << plane;
            EXPECT_FALSE(note.Intersects(title)) << plane;
        }
        overview->Refresh();
        RunEventLoopFor(100);
        SaveWindowPicture(parent,
                          std::string("vcg-nobeat-overview-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
    }
    // A plane page has the pane to itself: the message stays inside it and
    // off its title.
    form->SelectTab(2);
    RunEventLoopFor(100);
    CVcgLoopPane* sagittal = form->LoopPane(2);
    RenderPane(sagittal);
    EXPECT_TRUE(wxRect(sagittal->GetClientSize()).Contains(sagittal->NoteRect()));
    EXPECT_FALSE(sagittal->NoteRect().Intersects(sagittal->TitleRect(1)));
    SaveWindowPicture(parent, "vcg-nobeat-sagittal-chinese.png");
    g_language.Load("English");
    Close();
}

// On a plane page the message of a case without loops stood over the
// horizontal axis letter (the "Z" of the right sagittal plane, the "X" of
// the frontal one), and a short pane cut it off without a sign. On every
// plane page, in both languages, at 1024 x 768 and in short panes, it keeps
// clear of the axis letters and the title, and every line of it lies whole
// inside the pane.
// A pane too small for the whole message even in the smallest type cut it
// without a sign: what shows ends in an ellipsis.
TEST_F(VcgWindow, OnATinyPlanePageTheCutMessageEndsInAnEllipsis)
{
    ASSERT_FALSE(MakeAnalysedCase(folder, "0000002", 12).empty());
    host->info.CaseID = "0000002";
    CVcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    form->SelectTab(1);
    RunEventLoopFor(100);
    CVcgLoopPane* pane = form->LoopPane(1);
    const wxSize own = pane->GetSize();
    pane->SetSize(200, 56);
    RenderPane(pane);
    const std::vector<CVcgLoopPane::NoteLine>& lines = pane->NoteLines();
    ASSERT_FALSE(lines.empty());
    wxString drawn;
    for (const CVcgLoopPane::NoteLine& line : lines) {
        EXPECT_TRUE(wxRect(pane->GetClientSize()).Contains(line.rect));
        drawn += line.text;
    }
    const wxString ellipsis = wxString::FromUTF8("\u2026");
    EXPECT_TRUE(drawn.EndsWith(ellipsis)) << drawn;
    wxString message = wxString::FromUTF8(g_language.GetString("IDS_VCG_NOBEAT"));
    message.Replace(" ", "");
    drawn.Replace(" ", "");
    drawn.RemoveLast();
    EXPECT_TRUE(message.StartsWith(drawn)) << drawn;
    EXPECT_LT(drawn.length(), message.length());
    pane->SetSize(own);
    Close();
}

TEST_F(VcgWindow, OnAPlanePageTheNoBeatMessageClearsTheLettersAndTitleAndShowsWhole)
{
    const char* const kLanguages[2] = {"English", "Chinese"};
    // The pane's own size at 1024 x 768 (0 for its own), a short one and a
    // short, narrow one, where the message wraps to more lines than fit.
    struct PaneSize {
        wxSize size;
        const char* name;
    };
    const PaneSize kSizes[3] = {{{0, 0}, ""}, {{0, 96}, "-short"}, {{200, 80}, "-small"}};
    using Look = std::function<void(int language, int tab, int size, CVcgLoopPane* pane)>;
    // Every plane page in each language at each size, drawn by `look`.
    const auto eachPage = [&](const Look& look) {
        CVcgForm* form = Open();
        ASSERT_NE(form, nullptr);
        for (int language = 0; language < 2; ++language) {
            ASSERT_GT(g_language.Load(kLanguages[language]), 0);
            for (int tab = 1; tab <= 3; ++tab) {
                form->SelectTab(tab);
                RunEventLoopFor(100);
                CVcgLoopPane* pane = form->LoopPane(tab);
                const wxSize own = pane->GetSize();
                for (int size = 0; size < 3; ++size) {
                    const wxSize wanted = kSizes[size].size;
                    pane->SetSize(wanted.x > 0 ? wanted.x : own.x, wanted.y > 0 ? wanted.y : own.y);
                    look(language, tab, size, pane);
                }
                pane->SetSize(own);
            }
        }
        g_language.Load("English");
        Close();
    };

    // The case with loops draws no message: its axis letters and title are
    // the reference.
    std::map<std::tuple<int, int, int>, wxImage> withLoops;
    eachPage([&](int language, int tab, int size, CVcgLoopPane* pane) {
        withLoops[{language, tab, size}] = RenderPane(pane);
        EXPECT_TRUE(pane->NoteLines().empty());
    });

    const wxColour titleColour(144, 151, 255), noteColour(255, 200, 0);
    ASSERT_FALSE(MakeAnalysedCase(folder, "0000002", 12).empty());
    host->info.CaseID = "0000002";
    eachPage([&](int language, int tab, int size, CVcgLoopPane* pane) {
        const wxRect inside(pane->GetClientSize());
        SCOPED_TRACE(std::string(kLanguages[language]) + " tab " + std::to_string(tab) + " " +
                     std::to_string(inside.width) + "x" + std::to_string(inside.height));
        const wxImage image = RenderPane(pane);
        const wxImage& reference = withLoops[{language, tab, size}];
        ASSERT_EQ(image.GetSize(), reference.GetSize());
        // Independently of where the drawing says it put them: every pixel
        // of the letters (white, smoothed into greys brighter than the axes)
        // and of the title is still there. The orientation picture's light
        // grey is no letter.
        const wxRect picture = pane->PictureRect(tab - 1);
        int letterPixels = 0, lost = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const wxColour p = Pixel(reference, x, y);
                const int low = std::min({p.Red(), p.Green(), p.Blue()});
                const int high = std::max({p.Red(), p.Green(), p.Blue()});
                const bool letter = low >= 150 && high - low <= 10 && !picture.Contains(x, y);
                if (letter || p == titleColour) {
                    letterPixels += letter ? 1 : 0;
                    lost += Pixel(image, x, y) == p ? 0 : 1;
                }
            }
        EXPECT_GT(letterPixels, 10);
        EXPECT_EQ(lost, 0);

        // Every line lies whole inside the pane, clear of the letters and
        // the title, and together they are the whole message.
        const std::vector<CVcgLoopPane::NoteLine>& lines = pane->NoteLines();
        ASSERT_FALSE(lines.empty());
        const wxRect title = pane->TitleRect(tab - 1);
        ASSERT_FALSE(title.IsEmpty());
        ASSERT_EQ(pane->AxisLetterRects().size(), 2u);
        wxString drawn;
        for (const CVcgLoopPane::NoteLine& line : lines) {
            EXPECT_TRUE(inside.Contains(line.rect))
                << line.rect.x << "," << line.rect.y << " " << line.rect.width << "x" << line.rect.height;
            EXPECT_FALSE(line.rect.Intersects(title));
            for (const wxRect& letter : pane->AxisLetterRects())
                EXPECT_FALSE(line.rect.Intersects(letter)) << letter.x << "," << letter.y;
            drawn += line.text;
        }
        wxString message = wxString::FromUTF8(g_language.GetString("IDS_VCG_NOBEAT"));
        ASSERT_FALSE(message.empty());
        message.Replace(" ", "");
        drawn.Replace(" ", "");
        EXPECT_EQ(drawn, message);
        ExpectNotePixelsInside(image, noteColour, pane->NoteRect());

        const std::string name = std::string("vcg-nobeat-plane") + std::to_string(tab) + "-" +
                                 (language == 0 ? "english" : "chinese") + kSizes[size].name + ".png";
        if (size == 0) {
            SaveWindowPicture(parent, name);
        } else {
            fs::create_directories(ARTIFACT_DIR);
            EXPECT_TRUE(image.SaveFile(std::string(ARTIFACT_DIR) + "/" + name, wxBITMAP_TYPE_PNG));
        }
    });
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

namespace {

const wxColour kLight(240, 240, 240);
const wxColour kGrey(196, 196, 196);

} // namespace

// A press on an overview quadrant shows that quadrant's pressed look in
// the next paint only; the paint after it shows the strip raised again.
TEST_F(VcgWindow, APressedQuadrantShowsItsLookForOnePaint)
{
    CVcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    CVcgLoopPane* pane = form->LoopPane(0);
    RunEventLoopFor(200);
    // Per quadrant: a pixel of its pressed look (light lines, the strip's
    // second grey outline) and what the same pixel is when not pressed.
    struct Look {
        int quadrant;
        std::function<wxPoint(int l, int t, int r, int b)> at;
        wxColour pressed, raised;
    };
    const Look looks[] = {
        {0, [](int, int t, int r, int) { return wxPoint(r - 2, t + 3); }, kLight, *wxBLACK},
        {1, [](int l, int t, int, int) { return wxPoint(l + 1, t + 3); }, kLight, *wxBLACK},
        {2, [](int l, int t, int r, int) { return wxPoint((l + r) / 2, t + 1); }, kLight, *wxBLACK},
        {3, [](int l, int t, int, int) { return wxPoint(l + 1, t + 3); }, kGrey, *wxBLACK},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.quadrant);
        const wxRect q = pane->QuadrantRect(look.quadrant);
        const wxPoint at = look.at(q.x, q.y, q.x + q.width, q.y + q.height);
        SendMouse(pane, wxEVT_LEFT_DOWN, wxPoint(q.x + 2, q.y + 2), true);
        SendMouse(pane, wxEVT_LEFT_UP, wxPoint(q.x + 2, q.y + 2));
        EXPECT_EQ(pane->PressedQuadrant(), look.quadrant);
        ASSERT_TRUE(pane->PressPending());
        const wxImage pressed = RenderPane(pane);
        EXPECT_FALSE(pane->PressPending());
        EXPECT_EQ(Pixel(pressed, at.x, at.y), look.pressed);
        // The pressed quadrant's outline is light; the strip is not raised
        // unless it is the one pressed.
        EXPECT_EQ(Pixel(pressed, q.x, q.y + 3), kLight);
        const wxImage after = RenderPane(pane);
        EXPECT_EQ(Pixel(after, at.x, at.y), look.raised);
        EXPECT_EQ(Pixel(after, q.x, q.y + 3), look.quadrant == 3 ? kLight : kGrey);
        const wxRect strip = pane->QuadrantRect(3);
        EXPECT_EQ(Pixel(after, strip.x + strip.width - 2, strip.y + 3), kLight);
    }
    // The picture of a pressed quadrant, taken from the screen right after
    // the one paint that shows it.
    const wxRect sagittal = pane->QuadrantRect(1);
    SendMouse(pane, wxEVT_LEFT_DOWN, wxPoint(sagittal.x + 20, sagittal.y + 20), true);
    SendMouse(pane, wxEVT_LEFT_UP, wxPoint(sagittal.x + 20, sagittal.y + 20));
    RunEventLoopFor(300);
    EXPECT_FALSE(pane->PressPending());
    const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
    fs::create_directories(artifacts);
    EXPECT_TRUE(
        GrabScreenRect(parent->GetScreenRect()).SaveFile(artifacts + "/vcg-pressed-english.png", wxBITMAP_TYPE_PNG));
}

// Every plane shows its orientation picture, the one the report page draws:
// in the overview above and left of its axes inside its quadrant, on its
// own page in the top left corner.
TEST_F(VcgWindow, EveryPlaneShowsItsOrientationPicture)
{
    CVcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    // Plane codes 0 frontal (X-Y), 1 right sagittal (Z-Y), 2 horizontal
    // (X-Z); the pictures by the pages' plane index: 0 X-Y, 1 X-Z, 2 Z-Y.
    const int pictureOf[3] = {0, 2, 1};
    const auto expectPicture = [&](const wxImage& image, const wxRect& at, int code) {
        EXPECT_GE(at.width, 30) << "plane " << code;
        for (int p = 0; p < 3; ++p) {
            const wxImage picture = DrawPlanePictureBitmap(p, at.GetSize()).ConvertToImage();
            ASSERT_TRUE(picture.IsOk());
            const double shown = PictureShown(image, picture, at.GetPosition());
            if (p == pictureOf[code])
                EXPECT_GT(shown, 0.95) << "plane " << code;
            else
                EXPECT_LT(shown, 0.9) << "plane " << code << " shows picture " << p;
        }
    };
    CVcgLoopPane* overview = form->LoopPane(0);
    RunEventLoopFor(200);
    const wxImage all = RenderPane(overview);
    for (int code = 0; code < 3; ++code) {
        const wxRect at = overview->PictureRect(code);
        EXPECT_TRUE(overview->QuadrantRect(code).Contains(at)) << "plane " << code;
        expectPicture(all, at, code);
    }
    for (int tab = 1; tab <= 3; ++tab) {
        form->SelectTab(tab);
        RunEventLoopFor(150);
        CVcgLoopPane* pane = form->LoopPane(tab);
        const wxImage page = RenderPane(pane);
        EXPECT_EQ(pane->PictureRect(tab - 1), wxRect(10, 10, 51, 69));
        expectPicture(page, pane->PictureRect(tab - 1), tab - 1);
    }
    SaveWindowPicture(parent, "vcg-plane-picture-english.png");
}

// A pointer resting on a marker of the overview's strip shows the marker's
// name after a while, below and right of the pointer; it goes when the
// pointer leaves the marker, or by itself a while later, and comes back only
// when the pointer comes back onto a marker.
TEST_F(VcgWindow, ARestingPointerShowsTheOverviewMarkersTip)
{
    CVcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    CVcgLoopPane* pane = form->LoopPane(0);
    RunEventLoopFor(200);
    const wxRect strip = pane->StripArea();
    const auto markers = pane->Strip().MarkerX(form->Editor().GetBoundaries().data(), strip.width);
    const int qrsOnset = CCalcVcgPara::kQrsOn;
    const wxPoint onMarker(strip.x + markers[qrsOnset], strip.y + strip.height / 3);
    const wxPoint offMarkers(strip.x + 2, strip.y + strip.height / 3);
    ASSERT_EQ(VcgMarkerAt(markers, offMarkers.x - strip.x), -1);
    ASSERT_EQ(VcgMarkerAt(markers, onMarker.x - strip.x), qrsOnset);

    pane->SetTipTimes(700, 600000);
    SendMouse(pane, wxEVT_MOTION, onMarker);
    EXPECT_EQ(pane->TipMarker(), -1); // not at once
    ASSERT_TRUE(WaitFor([&] { return pane->TipsShown() == 1; }));
    EXPECT_EQ(pane->TipMarker(), qrsOnset);
    const wxImage shown = RenderPane(pane);
    EXPECT_EQ(Pixel(shown, onMarker.x + 3, onMarker.y + 26 + 3), wxColour(255, 255, 225));
    SaveWindowPicture(parent, "vcg-marker-tip-english.png");
    // Leaving the marker takes the tip away.
    SendMouse(pane, wxEVT_MOTION, offMarkers);
    EXPECT_EQ(pane->TipMarker(), -1);
    EXPECT_NE(Pixel(RenderPane(pane), onMarker.x + 3, onMarker.y + 26 + 3), wxColour(255, 255, 225));

    // A tip that was shown long enough goes by itself, and the pointer
    // still resting there brings no second one.
    pane->SetTipTimes(50, 50);
    SendMouse(pane, wxEVT_MOTION, onMarker);
    ASSERT_TRUE(WaitFor([&] { return pane->TipsShown() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return pane->TipMarker() == -1; }));
    SendMouse(pane, wxEVT_MOTION, wxPoint(onMarker.x, onMarker.y + 1));
    RunEventLoopFor(400);
    EXPECT_EQ(pane->TipsShown(), 2);
    EXPECT_EQ(pane->TipMarker(), -1);
}

// A DiagnoseF.kdx cut short: the window names it instead of saying the case
// has no Frank beat, and closing leaves it, and the record saved before, as
// they were (only the prompt is the window's).
TEST_F(VcgWindow, ADamagedDiagnosisFileIsNamedAndKept)
{
    const std::string diagnosis = paths.diagnose[kFrankLeads];
    const std::string cut = FileBytes(diagnosis).substr(0, 3000);
    ASSERT_TRUE(WriteFileAtomically(diagnosis, cut));
    VCG_PARAM saved;
    saved.fQrsMax[0] = 1.25f;
    std::strcpy(saved.szQrsRotation[0], "CCW");
    ASSERT_TRUE(SaveVcgReportFile(paths.vcgReport, saved, "Counter-clockwise QRS loop"));
    const std::string recordBefore = FileBytes(paths.vcgReport).substr(0, VCG_PARAM::kSize);

    CVcgForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Editor().SampleCount(), 0);
    EXPECT_EQ(form->Editor().BeatFile(), CCalcVcgPara::BeatFile::Damaged);
    EXPECT_EQ(form->GetConclusion(), "Counter-clockwise QRS loop");
    SaveWindowPicture(parent, "vcg-damaged-english.png");
    form->SetConclusion("Re-analyse");
    Close();
    EXPECT_EQ(FileBytes(diagnosis), cut);
    VCG_PARAM record;
    std::string prompt;
    ASSERT_TRUE(LoadVcgReportFile(paths.vcgReport, record, prompt));
    EXPECT_EQ(FileBytes(paths.vcgReport).substr(0, VCG_PARAM::kSize), recordBefore);
    EXPECT_EQ(prompt, "Re-analyse");
}

namespace {

// Every rectangle of `texts` lies inside `room`, and none over another.
void ExpectInsideAndApart(const std::vector<std::pair<std::string, wxRect>>& texts, const wxRect& room)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        const wxRect& r = texts[i].second;
        EXPECT_FALSE(r.IsEmpty()) << texts[i].first;
        EXPECT_TRUE(room.Contains(r)) << texts[i].first << " at " << r.x << "," << r.y << " " << r.width << "x"
                                      << r.height << " outside " << room.x << "," << room.y << " " << room.width << "x"
                                      << room.height;
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(r.Intersects(texts[j].second)) << texts[i].first << " over " << texts[j].first;
    }
}

// The message's lines: together the whole message (in English broken only
// between words, whose blanks the breaks take) but where an ellipsis shows
// a cut: a word too wide for the room cut inside itself (the message goes
// on after it), or the message cut at its end. No line starts with a
// closing mark.
void ExpectNoteWhole(const std::vector<CVcgLoopPane::NoteLine>& lines, const wxString& message, bool english)
{
    ASSERT_FALSE(lines.empty());
    wxString drawn;
    for (const CVcgLoopPane::NoteLine& line : lines) {
        ASSERT_FALSE(line.text.empty());
        EXPECT_EQ(
            wxString::FromUTF8("\u3002\uFF0C\u3001\uFF1B\uFF1A\uFF1F\uFF01\uFF09\u300B\u300D.,;:").Find(line.text[0]),
            wxNOT_FOUND)
            << line.text.utf8_string();
        drawn += (english && !drawn.empty() ? " " : "") + line.text;
    }
    const wxString ellipsis = wxString::FromUTF8("\u2026");
    wxArrayString parts = wxSplit(drawn, ellipsis[0], 0);
    size_t at = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const wxString& part = parts[i];
        if (i + 1 == parts.size() && part.empty() && i > 0)
            return; // cut at the end
        const size_t found = message.find(part, at);
        ASSERT_NE(found, wxString::npos) << part.utf8_string() << " in " << drawn.utf8_string();
        if (i == 0) {
            EXPECT_EQ(found, 0u) << drawn.utf8_string();
        } else {
            // What the ellipsis stands for: the rest of one word.
            const wxString rest = message.Mid(at, found - at);
            EXPECT_FALSE(rest.empty()) << drawn.utf8_string();
            EXPECT_EQ(rest.Find(' '), wxNOT_FOUND) << drawn.utf8_string();
        }
        at = found + part.length();
    }
    EXPECT_EQ(at, message.length()) << drawn.utf8_string();
}

} // namespace

// At 800 x 600 and at the window's smallest the overview's values III and
// IV (and II and I) ran into each other and into the next quadrant, the
// plane titles sat on the frame lines and "Horizontal" was cut at the
// bottom, the message of a case without loops broke inside words ("average
// / d Frank", "F / rank") and left the Chinese "。" alone on a line, and on
// the right sagittal page the title covered the "Y". At every size, in both
// languages, with loops, without and with a damaged diagnosis file: every
// text whole inside its quadrant (or its page), off the frame lines, clear
// of every other text and of the axes.
TEST_F(VcgWindow, AtEverySizeEveryTextStandsWholeInsideItsQuadrantClearOfTheOthers)
{
    ASSERT_FALSE(MakeAnalysedCase(folder, "0000002", 12).empty());
    ASSERT_FALSE(MakeAnalysedCase(folder, "0000003", 12, true).empty());
    const std::string damaged = MakeCasePaths(folder.Path() + "/0000003").diagnose[kFrankLeads];
    ASSERT_TRUE(WriteFileAtomically(damaged, FileBytes(damaged).substr(0, 3000)));
    // The main window at 800 x 600; at its smallest, 800 x 560, where the
    // workstation's menu, tool and status bars leave the loop pane 198 x
    // 431, as this bare frame does at 800 x 513; and larger.
    struct WindowSize {
        wxSize size;
        const char* name;
    };
    const WindowSize kSizes[] = {
        {{800, 600}, "800x600"}, {{800, 513}, "smallest"}, {{1024, 768}, "1024x768"}, {{1280, 1000}, "1280x1000"}};
    struct Case {
        const char* id;
        const char* name;
        const char* note; // the message's key, or none
    };
    const Case kCases[] = {{kCaseId, "loops", nullptr},
                           {"0000002", "nobeat", "IDS_VCG_NOBEAT"},
                           {"0000003", "damaged", "IDS_VCG_BADBEAT"}};
    const wxColour noteColour(255, 200, 0), titleColour(144, 151, 255);
    static const char* const kPlanes[3] = {"frontal", "sagittal", "horizontal"};
    for (const Case& c : kCases)
        for (const char* language : {"English", "Chinese"}) {
            const bool english = language[0] == 'E';
            ASSERT_GT(g_language.Load(language), 0);
            host->info.CaseID = c.id;
            CVcgForm* form = Open();
            ASSERT_NE(form, nullptr);
            ASSERT_EQ(form->Editor().SampleCount() > 0, c.note == nullptr);
            const wxString message = c.note != nullptr ? wxString::FromUTF8(g_language.GetString(c.note)) : "";
            for (const WindowSize& size : kSizes) {
                SCOPED_TRACE(std::string(c.name) + " " + language + " " + size.name);
                parent->SetSize(size.size);
                form->SelectTab(0);
                RunEventLoopFor(300);
                CVcgLoopPane* overview = form->LoopPane(0);
                const wxImage image = RenderPane(overview);
                const std::vector<wxRect>& letters = overview->AxisLetterRects();
                ASSERT_EQ(letters.size(), 9u);
                std::vector<std::pair<std::string, wxRect>> all;
                for (int code = 0; code < 3; ++code) {
                    // Off the frame line and the pressed look's lines.
                    const wxRect inside = overview->QuadrantRect(code).Deflate(2);
                    std::vector<std::pair<std::string, wxRect>> texts;
                    for (int q = 0; q < 4; ++q)
                        texts.emplace_back(std::string(kPlanes[code]) + " value " + std::to_string(q + 1),
                                           overview->ValueRect(code, q));
                    texts.emplace_back(std::string(kPlanes[code]) + " title", overview->TitleRect(code));
                    texts.emplace_back(std::string(kPlanes[code]) + " across", letters[2 * code]);
                    texts.emplace_back(std::string(kPlanes[code]) + " down", letters[2 * code + 1]);
                    texts.emplace_back(std::string(kPlanes[code]) + " picture", overview->PictureRect(code));
                    ExpectInsideAndApart(texts, inside);
                    // Clear of the axes and their arrows.
                    VcgRect axes[4];
                    VcgAxisRects(overview->OverviewPlane(code), axes);
                    for (const auto& [name, r] : texts)
                        for (const VcgRect& a : axes)
                            EXPECT_FALSE(r.Intersects(wxRect(a.x, a.y, a.width, a.height))) << name;
                    // The title's pixels lie in its rectangle, so it shows
                    // whole.
                    int titlePixels = 0, astray = 0;
                    for (int y = inside.y; y <= inside.GetBottom(); ++y)
                        for (int x = inside.x; x <= inside.GetRight(); ++x)
                            if (Pixel(image, x, y) == titleColour) {
                                ++titlePixels;
                                astray += overview->TitleRect(code).Contains(x, y) ? 0 : 1;
                            }
                    EXPECT_GT(titlePixels, 0) << kPlanes[code];
                    EXPECT_EQ(astray, 0) << kPlanes[code];
                    texts.pop_back(); // the picture is no text
                    all.insert(all.end(), texts.begin(), texts.end());
                }
                // The strip's letters and the message in the strip's
                // quadrant.
                std::vector<std::pair<std::string, wxRect>> strip;
                for (size_t i = 6; i < 9; ++i)
                    strip.emplace_back("strip letter " + std::to_string(i - 6), letters[i]);
                for (const CVcgLoopPane::NoteLine& line : overview->NoteLines())
                    strip.emplace_back("message line " + line.text.utf8_string(), line.rect);
                ExpectInsideAndApart(strip, overview->QuadrantRect(3).Deflate(2));
                all.insert(all.end(), strip.begin(), strip.end());
                ExpectInsideAndApart(all, wxRect(overview->GetClientSize()));
                if (c.note != nullptr) {
                    ExpectNoteWhole(overview->NoteLines(), message, english);
                    ExpectNotePixelsInside(image, noteColour, overview->NoteRect());
                } else {
                    EXPECT_TRUE(overview->NoteLines().empty());
                }
                const std::string suffix = std::string(c.name) + "-" + (english ? "english" : "chinese") + ".png";
                if (size.name == std::string("smallest"))
                    SaveWindowPicture(parent, "vcg-smallest-overview-" + suffix);

                // The plane pages: title, letters and message inside the
                // page, clear of each other.
                for (int tab = 1; tab <= 3; ++tab) {
                    SCOPED_TRACE(kPlanes[tab - 1]);
                    form->SelectTab(tab);
                    RunEventLoopFor(150);
                    CVcgLoopPane* page = form->LoopPane(tab);
                    const wxImage pageImage = RenderPane(page);
                    std::vector<std::pair<std::string, wxRect>> texts;
                    texts.emplace_back("title", page->TitleRect(tab - 1));
                    ASSERT_EQ(page->AxisLetterRects().size(), 2u);
                    texts.emplace_back("across", page->AxisLetterRects()[0]);
                    texts.emplace_back("down", page->AxisLetterRects()[1]);
                    for (const CVcgLoopPane::NoteLine& line : page->NoteLines())
                        texts.emplace_back("message line " + line.text.utf8_string(), line.rect);
                    ExpectInsideAndApart(texts, wxRect(page->GetClientSize()));
                    int astray = 0;
                    for (int y = 0; y < pageImage.GetHeight(); ++y)
                        for (int x = 0; x < pageImage.GetWidth(); ++x)
                            astray += Pixel(pageImage, x, y) == titleColour && !page->TitleRect(tab - 1).Contains(x, y);
                    EXPECT_EQ(astray, 0);
                    if (c.note != nullptr)
                        ExpectNoteWhole(page->NoteLines(), message, english);
                    if (size.name == std::string("smallest") && tab == 2)
                        SaveWindowPicture(parent, "vcg-smallest-sagittal-" + suffix);
                }
            }
            Close();
            parent->SetSize(1024, 768);
        }
    g_language.Load("English");
}
