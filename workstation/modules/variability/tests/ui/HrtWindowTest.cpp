// The HRT module's windows on a stored case with three identical
// turbulence events of known onset and slope: opened as the module command
// opens it, stepping through the events, the average, the lead pages of
// the gains, the lead names dragged and hidden, the shown event kept in
// hrt.kdx by the Close button (and not by the frame's close box) over a
// re-open, and a re-analysis that finds fewer events (screenshots
// hrt-*.png, English and Chinese).
#include "workstation/modules/common/tests/ui/FormAsks.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/tests/support/ControlRoom.h"
#include "workstation/modules/common/ui/CModuleLeadColumn.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"
#include "workstation/modules/variability/tests/ui/support/VariabilityWindowTest.h"
#include "workstation/modules/variability/ui/CHRTDoc.h"
#include "workstation/modules/variability/ui/CHRTGraphView.h"
#include "workstation/modules/variability/ui/CHRTView.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

std::string Bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class HrtModuleWindow : public VariabilityWindowTest {
protected:
    void SetUp() override
    {
        VariabilityWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        host->info.CaseAge = "58";
        WriteEvents(3);
    }

    void WriteEvents(int events)
    {
        const std::vector<beatfiles::Beat> beats = beatfiles::TurbulenceBeats(events);
        beatfiles::WriteBeats(paths.beats[kWilsonLeads], beats);
        std::filesystem::remove(paths.summary[kWilsonLeads]);
    }

    CHRTView* Open() { return OpenView<CHRTDoc, CHRTView>(40186); }
    // The Close button of the form.
    void CloseWithButton(CHRTView* view)
    {
        view->Form()->OnCloseCommand();
        RunEventLoopFor(200);
    }
};

} // namespace

TEST_F(HrtModuleWindow, ShowsTheEventsOnsetAndSlopeAndStepsThroughThem)
{
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        std::filesystem::remove(paths.hrt);
        CHRTView* view = Open();
        ASSERT_NE(view, nullptr);
        CHRTForm* form = view->Form();
        CHRTGraphView* graph = form->Graph();
        ASSERT_TRUE(graph->HasEvents());
        EXPECT_EQ(graph->EventCount(), 3);
        EXPECT_EQ(graph->ShownEvent(), 0);
        EXPECT_NEAR(graph->Contents().event.to, -0.05, 1e-12);
        EXPECT_NEAR(graph->Contents().event.ts, 20.0, 1e-9);
        EXPECT_EQ(graph->Contents().event.slopeStart, 6);
        EXPECT_NEAR(graph->Contents().average.to, -0.05, 1e-12);
        EXPECT_NEAR(graph->Contents().average.ts, 20.0, 1e-9);
        // Opening writes nothing: the file comes with the close.
        EXPECT_FALSE(std::filesystem::exists(paths.hrt));
        HrtFileContents stored;
        // The first window starts two beats before the first premature beat (31).
        EXPECT_EQ(graph->ShownFirstBeat(), 29);
        for (int id : {static_cast<int>(CHRTForm::kIdPrevious), static_cast<int>(CHRTForm::kIdNext),
                       static_cast<int>(CHRTForm::kIdAverage), static_cast<int>(CHRTForm::kIdMeasure),
                       static_cast<int>(CModuleFormView::kIdPreview), static_cast<int>(CModuleFormView::kIdPrint),
                       static_cast<int>(CModuleFormView::kIdClose)}) {
            wxWindow* button = form->FindWindow(id);
            ASSERT_NE(button, nullptr) << id;
            EXPECT_TRUE(parent->GetScreenRect().Contains(button->GetScreenRect())) << id;
        }
        const std::string suffix = language[0] == 'E' ? "english" : "chinese";
        SaveWindowPicture(parent, "hrt-event-" + suffix + ".png");

        form->OnPrevious(); // on the first: stays
        EXPECT_EQ(graph->ShownEvent(), 0);
        form->OnNext();
        EXPECT_EQ(graph->ShownEvent(), 1);
        form->OnAverage();
        EXPECT_TRUE(graph->ShowsAverage());
        EXPECT_EQ(graph->ShownFirstBeat(), 0);
        RunEventLoopFor(100);
        SaveWindowPicture(parent, "hrt-average-" + suffix + ".png");
        // After the average, Next goes on from the event shown before it.
        form->OnNext();
        EXPECT_FALSE(graph->ShowsAverage());
        EXPECT_EQ(graph->ShownEvent(), 2);
        form->OnNext(); // on the last: stays
        EXPECT_EQ(graph->ShownEvent(), 2);
        CloseWithButton(view);
        ASSERT_TRUE(ReadHrtFile(paths.hrt, stored));
        EXPECT_EQ(stored.eventIndex, 2);
    }
}

// The Beat field cut "1902/2341" of a long recording, and the texts of the
// buttons touched their borders: every text is whole, with room beside
// it, in both languages and with the ruler's other label too.
// A case without an age showed "Age: 0" among the risk factors, in green
// (below 65): an age not entered is no age, and is not judged.
TEST_F(HrtModuleWindow, AnAgeNotEnteredShowsNoAge)
{
    ASSERT_GT(g_language.Load("English"), 0);
    for (const char* age : {"", " ", "?"}) {
        SCOPED_TRACE(age);
        host->info.CaseAge = age;
        CHRTView* view = Open();
        ASSERT_NE(view, nullptr);
        CHRTGraphView* graph = view->Form()->Graph();
        EXPECT_EQ(graph->Age(), kUnknownAge);
        graph->Refresh();
        graph->Update();
        const wxString label = wxString::FromUTF8(g_language.GetString("IDS_TXT_HRT14")) + ": ";
        int rows = 0;
        for (const DrawnText& text : graph->DrawnTexts()) {
            if (!text.text.StartsWith(label))
                continue;
            ++rows;
            EXPECT_EQ(text.text, label + "----");
        }
        EXPECT_EQ(rows, 1);
        CloseWithButton(view);
    }
}

TEST_F(HrtModuleWindow, TheFieldsAndButtonsHoldTheirTextsWhole)
{
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_GT(g_language.Load(language), 0);
        CHRTView* view = Open();
        ASSERT_NE(view, nullptr);
        CHRTForm* form = view->Form();
        auto* beat = dynamic_cast<wxTextCtrl*>(form->FindWindow(CHRTForm::kIdBeat));
        ASSERT_NE(beat, nullptr);
        for (const char* value : {"1902/2341", "9999/9999"}) {
            beat->ChangeValue(value);
            EXPECT_TRUE(ShowsWholeValue(*beat)) << value << " in a field of " << beat->GetSize().x;
        }
        const auto checkButtons = [&] {
            for (int id : {static_cast<int>(CHRTForm::kIdPrevious), static_cast<int>(CHRTForm::kIdNext),
                           static_cast<int>(CHRTForm::kIdAverage), static_cast<int>(CHRTForm::kIdMeasure),
                           static_cast<int>(CModuleFormView::kIdClose)}) {
                auto* button = dynamic_cast<wxButton*>(form->FindWindow(id));
                ASSERT_NE(button, nullptr) << id;
                EXPECT_GE(RoomBesideLabel(*button), kLeastRoomBesideLabel_px)
                    << button->GetLabel() << " in a button of " << button->GetSize().x;
            }
        };
        checkButtons();
        form->OnMeasure(); // the ruler on: the button's other label
        RunEventLoopFor(100);
        checkButtons();
        SaveWindowPicture(parent, std::string("hrt-texts-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        form->OnMeasure();
        Close();
    }
}

TEST_F(HrtModuleWindow, TheShownEventIsKeptAndAReanalysisFindsTheEventsAgain)
{
    CHRTView* view = Open();
    ASSERT_NE(view, nullptr);
    view->Form()->OnNext();
    CloseWithButton(view);
    view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Form()->Graph()->ShownEvent(), 1);

    // The Reanalyse road (the view saves, then the case is analysed again
    // and loaded): the beat file now holds one event, the view's events
    // follow it, and the stored index 1 is no longer one of them.
    view->SaveData();
    WriteEvents(1);
    view->OnInitialUpdate();
    CHRTGraphView* graph = view->Form()->Graph();
    EXPECT_EQ(graph->EventCount(), 1);
    EXPECT_EQ(graph->ShownEvent(), 0);
    EXPECT_FALSE(graph->Step(+1) && graph->ShownEvent() != 0);
    // What the load found goes into the case with the window's next save,
    // never as it loads.
    HrtFileContents stored;
    ASSERT_TRUE(ReadHrtFile(paths.hrt, stored));
    EXPECT_EQ(stored.eventCount, 3);
    view->SaveData();
    ASSERT_TRUE(ReadHrtFile(paths.hrt, stored));
    EXPECT_EQ(stored.eventCount, 1);

    // No event at all: no file once the window saves, nothing to print.
    WriteEvents(0);
    view->OnInitialUpdate();
    EXPECT_FALSE(view->Form()->Graph()->HasEvents());
    EXPECT_TRUE(std::filesystem::exists(paths.hrt));
    view->SaveData();
    EXPECT_FALSE(std::filesystem::exists(paths.hrt));
    EXPECT_FALSE(view->Form()->FindWindow(CModuleFormView::kIdPrint)->IsEnabled());
    RunEventLoopFor(100);
    SaveWindowPicture(parent, "hrt-none-english.png");
}

TEST_F(HrtModuleWindow, TheGainsPagesShowTheirLeads)
{
    struct Case {
        int gain, leads, pages, perPage;
    };
    const Case cases[] = {{2, 18, 2, 9}, {4, 15, 4, 4}, {4, 12, 4, 3}, {3, 12, 3, 4}, {1, 12, 1, 12}};
    for (const Case& c : cases) {
        int pages = 0, perPage = 0;
        CHRTForm::PagesOfGain(c.gain, c.leads, pages, perPage);
        EXPECT_EQ(pages, c.pages) << c.gain << " " << c.leads;
        EXPECT_EQ(perPage, c.perPage) << c.gain << " " << c.leads;
    }
    CHRTView* view = Open();
    ASSERT_NE(view, nullptr);
    CHRTForm* form = view->Form();
    // Opening: 10 mm/mV on four pages, page 1: the first three leads.
    EXPECT_EQ(form->CurrentPage(), 1);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(form->LeadsShown()[static_cast<size_t>(i)], i < 3 ? 1 : 0) << i;
    form->ShowPage(4);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(form->LeadsShown()[static_cast<size_t>(i)], i >= 9 ? 1 : 0) << i;

    // A right click on a lead's name hides that lead.
    RunEventLoopFor(100);
    CModuleLeadColumn* names = form->LeadNames();
    const wxRect name = names->LabelRect(10);
    ASSERT_FALSE(name.IsEmpty());
    wxMouseEvent click(wxEVT_RIGHT_UP);
    click.m_x = name.x + name.width / 2;
    click.m_y = name.y + name.height / 2;
    click.SetEventObject(names);
    names->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(form->LeadsShown()[10], 0);
    EXPECT_EQ(form->Waves()->GetLeadShown()[10], 0);
    EXPECT_EQ(form->LeadsShown()[9], 1);
    EXPECT_EQ(names->LabelColour(10), CModuleLeadColumn::kHiddenName);
    SaveWindowPicture(parent, "hrt-page4-english.png");
    // "Show All" of the names' menu shows every lead of the page again.
    form->Arrange(1, false);
    EXPECT_EQ(form->Arrangement(), 1);
    form->Arrange(1, true);
    EXPECT_EQ(form->CurrentPage(), 4);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(form->LeadsShown()[static_cast<size_t>(i)], i >= 9 ? 1 : 0) << i;
    // With the one page of 10 mm/mV it shows them all.
    form->OnGain(1);
    click.m_x = names->LabelRect(4).x + 5;
    click.m_y = names->LabelRect(4).y + 3;
    names->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(form->LeadsShown()[4], 0);
    form->Arrange(1, true);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(form->LeadsShown()[static_cast<size_t>(i)], 1) << i;
}

namespace {

// Pixels of the dragging colour in the wave pane as the screen shows it.
int DraggedLeadPixels(CHRTWaveView* waves)
{
    const wxImage image = GrabScreenRect(waves->GetScreenRect());
    const wxColour drag = CModuleLeadColumn::kDraggedLead;
    int found = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == drag.Red() && image.GetGreen(x, y) == drag.Green() &&
                image.GetBlue(x, y) == drag.Blue())
                ++found;
    return found;
}

} // namespace

TEST_F(HrtModuleWindow, ALeadNameDraggedMovesItsLead)
{
    CHRTView* view = Open();
    ASSERT_NE(view, nullptr);
    CHRTForm* form = view->Form();
    CModuleLeadColumn* names = form->LeadNames();
    CHRTWaveView* waves = form->Waves();
    RunEventLoopFor(100);
    // Page 1 of four: I, II, III, each name at its lead's row below the
    // waves' 35 pixels of beat labels.
    const int top = waves->ClientToScreen(wxPoint(0, 0)).y - names->ClientToScreen(wxPoint(0, 0)).y + 35;
    const int height = waves->GetClientSize().y - 35;
    for (int i = 0; i < 3; ++i) {
        const wxRect label = names->LabelRect(i);
        ASSERT_FALSE(label.IsEmpty()) << i;
        EXPECT_NEAR(label.y + label.height / 2.0, top + height * waves->GetLeadPositions()[i], 1.5) << i;
    }
    EXPECT_EQ(DraggedLeadPixels(waves), 0);

    // Held: the name light green, its lead dark green, both moving down.
    const wxRect before = names->LabelRect(1);
    const wxPoint grab(before.x + 5, before.y + before.height / 2);
    ASSERT_TRUE(names->BeginDrag(grab));
    EXPECT_EQ(names->DraggedLead(), 1);
    EXPECT_EQ(names->LabelColour(1), CModuleLeadColumn::kDraggedName);
    names->DragTo(wxPoint(grab.x, grab.y + 40));
    EXPECT_EQ(names->LabelRect(1).y, before.y + 40);
    const double held = waves->GetLeadPositions()[1];
    EXPECT_NEAR(top + height * held, before.y + 40 + before.height / 2, 1.0);
    // Above the column's top or below its bottom the name stays.
    names->DragTo(wxPoint(grab.x, top - 5));
    EXPECT_EQ(names->LabelRect(1).y, before.y + 40);
    names->DragTo(wxPoint(grab.x, top + height));
    EXPECT_EQ(names->LabelRect(1).y, before.y + 40);
    EXPECT_EQ(waves->GetLeadPositions()[1], held);
    RunEventLoopFor(150);
    EXPECT_GT(DraggedLeadPixels(waves), 100);
    SaveWindowPicture(parent, "hrt-label-drag.png");

    // Let go: the lead stays where the name was dropped, drawn black.
    names->EndDrag();
    EXPECT_EQ(names->DraggedLead(), -1);
    EXPECT_EQ(names->LabelColour(1), *wxWHITE);
    EXPECT_EQ(waves->GetLeadPositions()[1], held);
    EXPECT_EQ(names->LabelRect(1).y, before.y + 40);
    RunEventLoopFor(150);
    EXPECT_EQ(DraggedLeadPixels(waves), 0);
    // A press beside every name drags nothing.
    EXPECT_FALSE(names->BeginDrag(wxPoint(5, 1)));
}

TEST_F(HrtModuleWindow, TheCloseButtonKeepsTheShownEventTheCloseBoxLeavesTheFile)
{
    CHRTView* view = Open();
    ASSERT_NE(view, nullptr);
    view->Form()->OnNext();
    view->Form()->OnNext();
    ASSERT_EQ(view->Form()->Graph()->ShownEvent(), 2);
    // The frame's close box: the case as it was, without hrt.kdx (the
    // opening wrote none).
    ASSERT_NE(view->GetFrame(), nullptr);
    view->GetFrame()->Close();
    RunEventLoopFor(300);
    EXPECT_EQ(host->module, -1);
    EXPECT_FALSE(std::filesystem::exists(paths.hrt));
    HrtFileContents contents;
    view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Form()->Graph()->ShownEvent(), 0);
    view->Form()->OnNext();
    // The Close button keeps event 1.
    wxCommandEvent press(wxEVT_BUTTON, CModuleFormView::kIdClose);
    wxWindow* close = view->Form()->FindWindow(CModuleFormView::kIdClose);
    ASSERT_NE(close, nullptr);
    press.SetEventObject(close);
    close->GetEventHandler()->ProcessEvent(press);
    RunEventLoopFor(300);
    EXPECT_EQ(host->module, -1);
    ASSERT_TRUE(ReadHrtFile(paths.hrt, contents));
    EXPECT_EQ(contents.eventIndex, 1);
}

// Previous and Next read the beat file by path again: after a re-analysis
// the window showed TO 0 and TS 0 for an event whose beats give -5 % and 20
// ms/RR, and its Close saved them over the new analysis. It steps through
// the beats it read and its Close writes nothing over the new analysis,
// saying why.
TEST_F(HrtModuleWindow, SteppingAfterAReanalysisShowsTheEventsReadAndItsCloseSaysWhyItKeepsNothing)
{
    CHRTView* view = Open();
    ASSERT_NE(view, nullptr);
    CHRTGraphView* graph = view->Form()->Graph();
    ASSERT_EQ(graph->EventCount(), 3);
    // The next analysis: sinus rhythm of 800 ms around the same beats.
    {
        CStagedCaseFolder stage;
        ASSERT_TRUE(stage.Begin(caseFolder, kAnalysisStageKind));
        std::vector<beatfiles::Beat> beats = beatfiles::TurbulenceBeats(3);
        for (beatfiles::Beat& beat : beats)
            beat.rr = 800;
        const std::string file = stage.Paths().beats[kWilsonLeads];
        std::filesystem::remove(file);
        beatfiles::WriteBeats(file, beats);
        std::string error;
        ASSERT_TRUE(stage.Commit(&error)) << error;
    }
    const std::string hrt = Bytes(paths.hrt);
    for (int step : {+1, +1, -1}) {
        if (step > 0)
            view->Form()->OnNext();
        else
            view->Form()->OnPrevious();
        EXPECT_NEAR(graph->Contents().event.to, -0.05, 1e-12) << "event " << graph->ShownEvent();
        EXPECT_NEAR(graph->Contents().event.ts, 20.0, 1e-9) << "event " << graph->ShownEvent();
    }
    EXPECT_EQ(graph->ShownEvent(), 1);
    const auto told = KeepAsks(*view->Form());
    CloseWithButton(view);
    EXPECT_EQ(*told, OneBox("IDS_TXT_REANALYSEDCLOSE"));
    EXPECT_EQ(Bytes(paths.hrt), hrt);
}

// The Close after the case folder was removed (or replaced by a restore)
// wrote nothing and told nothing; the log said only that there was no
// case folder.
TEST_F(HrtModuleWindow, TheCloseOfACaseRemovedOrRestoredUnderTheWindowSaysSo)
{
    const struct {
        const char* what;
        std::function<void()> change;
        const char* key;
    } changes[] = {
        {"removed", [&] { std::filesystem::remove_all(caseFolder); }, "IDS_TXT_CASEREMOVEDCLOSE"},
        {"restored",
         [&] {
             const std::string made = caseFolder + "-restored";
             std::filesystem::copy(caseFolder, made);
             ASSERT_TRUE(PutCaseFolderInPlace(made, caseFolder, made + "-old", kReplacedByRestore));
             std::filesystem::remove_all(made + "-old");
         },
         "IDS_TXT_CASEREPLACEDCLOSE"},
    };
    const std::string kept = folder.Path() + "/kept";
    std::filesystem::copy(caseFolder, kept);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        std::filesystem::remove_all(caseFolder);
        std::filesystem::copy(kept, caseFolder);
        CHRTView* view = Open();
        ASSERT_NE(view, nullptr);
        view->Form()->OnNext();
        change.change();
        const std::string hrt = Bytes(paths.hrt);
        const auto told = KeepAsks(*view->Form());
        CloseWithButton(view);
        EXPECT_EQ(*told, OneBox(change.key));
        EXPECT_EQ(Bytes(paths.hrt), hrt);
        EXPECT_EQ(std::filesystem::exists(caseFolder), change.key != std::string("IDS_TXT_CASEREMOVEDCLOSE"));
    }
}

TEST_F(HrtModuleWindow, ItsReportIsThePageOfTheShownEvent)
{
    CHRTView* view = Open();
    ASSERT_NE(view, nullptr);
    view->Form()->OnNext();
    ModuleReportJob job;
    std::string error;
    ASSERT_TRUE(view->Form()->MakeReportJob(job, error)) << error;
    std::filesystem::create_directories(std::string(ARTIFACT_DIR));
    EXPECT_TRUE(WriteModuleReportPicture(job, 0, std::string(ARTIFACT_DIR) + "/hrt-window-page.png", 5.0, error))
        << error;
    const std::string pdf = folder.Path() + "/hrt.pdf";
    ASSERT_TRUE(WriteModuleReportPdf(job, pdf, error)) << error;
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
}

// hrt.kdx that could not be written at the opening or at the Close button
// went to the program log alone. Both roads tell the host the case's file
// and why (a folder in its place here).
TEST_F(HrtModuleWindow, AnEventThatCannotBeKeptIsToldWithTheFileAndWhy)
{
    const std::string refused = paths.hrt + ": " + std::strerror(EISDIR);
    std::filesystem::remove(paths.hrt);
    // The opening computes the events and writes nothing; the close finds
    // hrt.kdx cannot be written.
    host->onCaseStateRead = [&] { std::filesystem::create_directory(paths.hrt); };
    CHRTView* view = Open();
    host->onCaseStateRead = nullptr;
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(host->notSaved.empty());
    view->Form()->OnNext();
    view->Form()->OnCloseCommand();
    ASSERT_EQ(host->notSaved.size(), 1u);
    EXPECT_NE(host->notSaved[0].find(refused), std::string::npos) << host->notSaved[0];
    EXPECT_TRUE(std::filesystem::is_directory(paths.hrt));
    std::filesystem::remove(paths.hrt);
}
