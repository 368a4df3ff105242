// The running workstation at the least size of its frame (940 x 630) and
// larger: the heart-rate box of the review, HRT and the pacemaker ECG shows
// the case's analysed rate at both sizes, and the pacemaker window's time
// labels stand clear of its traces.
//
// What went wrong before: the box showed the mean of the visible beats, 74
// in a large frame and 75 in the least one for the same case; "1s" ... "6s"
// stood at the foot of the leads where V6's waves ran through them.
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/commands/ModuleCommands.h"
#include "workstation/app/commands/ReviewCommand.h"
#include "workstation/app/tests/support/AnalysisMenu.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/modules/repolarisation/ui/CPMECGDoc.h"
#include "workstation/modules/repolarisation/ui/CPMECGForm.h"
#include "workstation/modules/repolarisation/ui/CPMECGView.h"
#include "workstation/modules/repolarisation/ui/CPMWaveView.h"
#include "workstation/modules/variability/ui/CHRTDoc.h"
#include "workstation/review/tests/ReviewCaseSupport.h"
#include "workstation/review/ui/CCHANSFrame.h"
#include "workstation/review/ui/CChanView.h"
#include "workstation/review/ui/CChanWaveView.h"

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class OkToAll : public wxModalDialogHook {
public:
    OkToAll() { Register(); }

protected:
    int Enter(wxDialog*) override { return wxID_OK; }
    void Exit(wxDialog*) override {}
};

const wxSize kLeast(CMainFrame::kMinWidth_px, CMainFrame::kMinHeight_px);
const wxSize kLarge(1270, 1000);

void SendCommand(CQuillon2App& app, int number)
{
    wxCommandEvent command(wxEVT_MENU, ModuleCommand(number));
    app.ProcessEvent(command);
}

// Sizes the main frame and waits until `pane` has been laid out anew.
bool SizeFrame(CQuillon2App& app, const wxSize& size, wxWindow* pane)
{
    const wxSize before = pane->GetSize();
    const bool resized = app.GetMainFrame()->GetSize() != size;
    app.GetMainFrame()->SetSize(wxRect(wxPoint(0, 0), size));
    return RunEventLoopUntil(
        [&] { return app.GetMainFrame()->GetSize() == size && (pane->GetSize() != before || !resized); }, 5000);
}

// The global heart rate of the case's Wilson diagnosis file, read by its
// layout; 0 when the file is not whole.
int DiagnosedRate(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12)
        return 0;
    const int channels = le::GetI32(bytes.data(), 8);
    const size_t at = static_cast<size_t>(DiagnosisFileLayout::GlobalMeasureAt(channels)) + 36;
    return bytes.size() >= at + 4 ? le::GetI32(bytes.data(), at) : 0;
}

// Writes `rate` as the case's global heart rate into its diagnosis file.
void SetDiagnosedRate(const std::string& path, int rate)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    uint8_t header[12] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    const int channels = le::GetI32(header, 8);
    uint8_t value[4] = {};
    le::PutU32(value, 0, static_cast<uint32_t>(rate));
    file.seekp(DiagnosisFileLayout::GlobalMeasureAt(channels) + 36);
    file.write(reinterpret_cast<const char*>(value), sizeof value);
}

class SmallestFrame : public ::testing::Test {
protected:
    explicit SmallestFrame(const std::string& language = "English") : program("0000001", language) {}
    void SetUp() override
    {
        ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config()))
            << "no display (run the window tests under xvfb-run)";
        JoinModuleCommands(App().m_commandWindows);
        App().m_commandWindows.review = [](CQuillon2App& a) { RunReview(a, false); };
        ASSERT_TRUE(App().CallOnInit());
        ASSERT_TRUE(RunEventLoopUntil([&] { return App().m_startFrame != nullptr; }));
        entered = true;
    }
    void TearDown() override
    {
        if (!entered)
            return;
        App().GetDocManager()->CloseDocuments(true);
        App().GetMainFrame()->Close(true);
        RunEventLoopUntil([&] { return App().GetTopWindow() == nullptr; }, 3000);
        App().OnExit();
        wxEntryCleanup();
    }
    static CQuillon2App& App() { return wxGetApp(); }
    // Closes every window of a case and waits for the start page.
    void BackToStartPage()
    {
        App().GetDocManager()->CloseDocuments(true);
        ASSERT_TRUE(RunEventLoopUntil([&] { return App().m_startFrame != nullptr; }));
    }

    AnalysedProgramFolder program;
    OkToAll answers;
    bool entered = false;
};

class SmallestFrameInChinese : public SmallestFrame {
protected:
    SmallestFrameInChinese() : SmallestFrame("Chinese") {}
};

// The review at the least frame size: every time label of its wave area
// lies whole inside the wave area and inside what each window around it
// shows, clear of the others. "8s" was cut at the right edge; then "9s",
// past the edge, was pulled whole onto it.
void ExpectReviewTimeLabelsWhole(CQuillon2App& app, const std::string& picture)
{
    SendCommand(app, 40180);
    CWaveDoc* doc = nullptr;
    ASSERT_TRUE(RunEventLoopUntil([&] {
        doc = OpenDocument<CWaveDoc>(app);
        return doc != nullptr && doc->Pane() != nullptr;
    }));
    CChanWaveView* wave = doc->Pane()->GetWavePane();
    ASSERT_TRUE(SizeFrame(app, kLeast, wave));
    const wxSize client = wave->GetClientSize();
    ASSERT_GT(client.y, 100);
    wxBitmap bitmap(client);
    {
        wxMemoryDC dc(bitmap);
        wave->DrawAll(dc, client);
    }
    const std::vector<wxRect>& labels = wave->TimeLabelRects();
    ASSERT_GE(labels.size(), 2u);
    for (size_t i = 0; i < labels.size(); ++i) {
        const wxRect& label = labels[i];
        // The second past the edge was pulled onto it, over the last one.
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(label.Intersects(labels[j])) << "the time label at " << label.x << "," << label.y
                                                      << " stands on the one at " << labels[j].x << "," << labels[j].y;
        const wxRect onScreen(wave->ClientToScreen(label.GetPosition()), label.GetSize());
        for (wxWindow* window = wave; window != nullptr; window = window->GetParent()) {
            const wxRect shown(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
            EXPECT_TRUE(shown.Contains(onScreen))
                << "a time label at " << label.x << "," << label.y << " " << label.width << "x" << label.height
                << " of a wave area " << client.x << "x" << client.y << " lies outside what "
                << window->GetClassInfo()->GetClassName() << " shows";
            if (window->IsTopLevel())
                break;
        }
    }
    SaveWindowPicture(app.GetMainFrame(), picture);
}

} // namespace

// The analysed rate is set apart from any mean of the recording's beats, so
// a box that shows the visible beats' mean cannot match it by chance.
TEST_F(SmallestFrame, TheHeartRateBoxShowsTheCasesRateAtEverySize)
{
    const std::string diagnosis = program.CaseFolder() + "/DiagnoseW.kdx";
    const int analysed = DiagnosedRate(diagnosis);
    ASSERT_GT(analysed, 20);
    SetDiagnosedRate(diagnosis, analysed + 9);
    ASSERT_EQ(DiagnosedRate(diagnosis), analysed + 9);
    const wxString expected = wxString::Format("%d", analysed + 9);

    const struct {
        const char* window;
        int command;
    } windows[] = {{"review", 40180}, {"HRT", 40186}, {"pacemaker ECG", 40187}};
    for (const auto& window : windows) {
        SCOPED_TRACE(window.window);
        App().GetMainFrame()->SetSize(wxRect(wxPoint(0, 0), kLarge));
        SendCommand(App(), window.command);
        wxTextCtrl* box = nullptr;
        ASSERT_TRUE(RunEventLoopUntil([&] {
            const wxString title = App().OpenCaseWindowTitle();
            for (wxDocument* doc : App().GetDocManager()->GetDocumentsVector())
                if (wxView* v = doc->GetFirstView(); v != nullptr && v->GetFrame() != nullptr && !title.empty())
                    box = dynamic_cast<wxTextCtrl*>(v->GetFrame()->FindWindow(2091));
            return box != nullptr;
        }));
        for (const wxSize& size : {kLarge, kLeast}) {
            SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
            App().GetMainFrame()->SetSize(wxRect(wxPoint(0, 0), size));
            EXPECT_TRUE(RunEventLoopUntil(
                [&] { return App().GetMainFrame()->GetSize() == size && box->GetValue() == expected; }, 5000))
                << "the box shows " << box->GetValue().utf8_string();
        }
        BackToStartPage();
    }
}

// The pacemaker ECG window's "1s" ... "6s" stood at the foot of the leads,
// where V6's T waves ran through them: no trace pixel lies in a label's
// box, at either size and at every gain.
TEST_F(SmallestFrame, ThePacemakerWindowsTimeLabelsStandClearOfTheTraces)
{
    SendCommand(App(), 40187);
    ASSERT_TRUE(RunEventLoopUntil([&] { return OpenDocument<CPMECGDoc>(App()) != nullptr; }));
    auto* view = dynamic_cast<CPMECGView*>(OpenDocument<CPMECGDoc>(App())->GetFirstView());
    ASSERT_NE(view, nullptr);
    CPMWaveView* wave = view->Form()->Wave();
    for (const wxSize& size : {kLarge, kLeast}) {
        ASSERT_TRUE(SizeFrame(App(), size, wave));
        for (int gain : {1, 2}) {
            SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y) + " gain " + std::to_string(gain));
            wave->SetGainIndex(gain);
            const wxSize client = wave->GetClientSize();
            ASSERT_GT(client.y, 100);
            wxBitmap bitmap(client);
            {
                wxMemoryDC dc(bitmap);
                dc.SetBackground(*wxWHITE_BRUSH);
                dc.Clear();
                wave->DrawAll(dc, client);
            }
            const wxImage image = bitmap.ConvertToImage();
            ASSERT_GE(wave->TimeLabelRects().size(), 2u);
            for (const wxRect& box : wave->TimeLabelRects()) {
                int dark = 0;
                for (int y = std::max(0, box.y); y <= std::min(box.GetBottom(), client.y - 1); ++y)
                    for (int x = std::max(0, box.x); x <= std::min(box.GetRight(), client.x - 1); ++x)
                        dark += image.GetRed(x, y) < 90 && image.GetGreen(x, y) < 90 && image.GetBlue(x, y) < 90;
                EXPECT_EQ(dark, 0) << "a trace runs through the label at " << box.x << "," << box.y;
                EXPECT_GE(box.y, wave::kLabelBand) << "the label left the leads' area";
            }
        }
    }
    wave->SetGainIndex(1);
    SaveWindowPicture(App().GetMainFrame(), "pmecg-time-labels-940x630.png");
}

TEST_F(SmallestFrame, TheReviewsTimeLabelsStandWholeInEnglish)
{
    ExpectReviewTimeLabelsWhole(App(), "review-time-labels-940x630-english.png");
}

TEST_F(SmallestFrameInChinese, TheReviewsTimeLabelsStandWholeInChinese)
{
    ExpectReviewTimeLabelsWhole(App(), "review-time-labels-940x630-chinese.png");
}
