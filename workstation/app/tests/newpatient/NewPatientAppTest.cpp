// The everyday road through the whole program on a temporary program
// folder: New Patient, the patient's data, a recording from a simulated cart
// on a pseudo-terminal (or the demo playback) through the live window, Stop,
// Exit, the saved and analysed case listed and selected on the start page.
#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/acquisition/ui/CCollectFrm.h"
#include "workstation/app/CCaseListBox.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/commands/AcquisitionCommands.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/UsbCom.h"
#include "workstation/cartlink/demo/DemoSignal.h"
#include "workstation/cartlink/tests/sim/CartPackets.h"
#include "workstation/cartlink/tests/sim/CartSides.h"
#include "workstation/casestore/CaseInfoXml.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/RecentPatients.h"
#include "workstation/casestore/ui/CCaseTabDlg.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/report/tests/CupsTestQueue.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The program with the acquisition windows joined in, as Corvella has it.
class CTestProgram : public CQuillon2App {
public:
    CTestProgram() { JoinAcquisitionWindows(m_commandWindows); }
};

} // namespace

CQuillon2App& wxGetApp()
{
    return *static_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

class ProgramFolder {
public:
    // `language` is the interface's ("English", "Chinese").
    explicit ProgramFolder(const std::string& language = "English")
    {
        for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
            const std::string name = entry.path().filename().string();
            const std::string ext = entry.path().extension().string();
            if (name == "Language" || ext == ".jpg" || ext == ".sys" || ext == ".ecg" || ext == ".vcg")
                fs::copy(entry.path(), fs::path(Dir()) / name, fs::copy_options::recursive);
        }
        TempFolder::WriteFile(m_folder / "Settings.ini",
                              "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=" + language + "\n");
        CADODatabase db;
        EXPECT_TRUE(OpenCaseDatabase(db, Dir() + "/")) << db.GetLastError();
        CRegistryStore registry(Config());
        EXPECT_TRUE(registry.SetString("Version", "Versioninfo", "V2.0.2"));
        EXPECT_TRUE(registry.SetDword("Setting\\Signal", "bShowLeadsHelp", 0));
        EXPECT_TRUE(registry.SetDword("Setting\\Backup", "AutoBackup", 0));
    }
    std::string Dir() const { return m_folder.Path(); }
    std::string Config() const { return m_folder / "config/Norvane/Corvel V2.0.2"; }

private:
    TempFolder m_folder;
};

bool StartApplication(const ProgramFolder& program)
{
    if (!EnterWorkstation<CTestProgram>(program.Dir(), program.Config())) {
        ADD_FAILURE() << "no display (run the window tests under xvfb-run)";
        return false;
    }
    return wxGetApp().CallOnInit();
}

// Fills the new-case dialog and answers every other dialog with OK / Yes.
class DialogAnswers : public wxModalDialogHook {
public:
    DialogAnswers() { Register(); }
    std::function<void(CCaseTabDlg&)> fill;
    std::vector<std::string> messages;
    int newCaseDialogs = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        // dynamic_cast, not wxDynamicCast: that one casts down to the asked
        // class before it checks, which is undefined for the new-case
        // dialog.
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetMessage().utf8_string());
            return (box->GetMessageDialogStyle() & wxYES_NO) != 0 ? wxID_YES : wxID_OK;
        }
        if (auto* tab = dynamic_cast<CCaseTabDlg*>(dialog)) {
            ++newCaseDialogs;
            if (fill)
                fill(*tab);
            return tab->Accept() ? wxID_OK : wxID_CANCEL;
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Steps run from the event loop; a step returning false is tried again
// 100 ms later until its time runs out.
class Script : public wxEvtHandler {
public:
    struct Step {
        std::function<bool()> run;
        int limit_ms = 20000;
    };
    explicit Script(std::vector<Step> steps) : m_steps(std::move(steps)), m_timer(this)
    {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    }
    void Start() { m_timer.StartOnce(300); }
    bool Finished() const { return m_next >= m_steps.size(); }
    std::string failed;

private:
    void Tick()
    {
        if (m_next >= m_steps.size())
            return;
        if (m_waited == 0)
            m_started = std::chrono::steady_clock::now();
        ++m_waited;
        const bool done = m_steps[m_next].run();
        const auto elapsed = std::chrono::steady_clock::now() - m_started;
        if (!done && elapsed > std::chrono::milliseconds(m_steps[m_next].limit_ms)) {
            failed = "step " + std::to_string(m_next) + " timed out";
            m_next = m_steps.size();
        } else if (done) {
            ++m_next;
            m_waited = 0;
        }
        if (m_next < m_steps.size())
            m_timer.StartOnce(100);
        else
            wxGetApp().GetMainFrame()->Close(true);
    }
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_waited = 0;
    std::chrono::steady_clock::time_point m_started;
    wxTimer m_timer;
};

std::string ArtifactFolder()
{
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    fs::create_directories(folder);
    return folder;
}

void SaveScreenshot(wxWindow* window, const std::string& name)
{
    window->Update();
    const wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(ArtifactFolder() + "/" + name), wxBITMAP_TYPE_PNG);
}

std::vector<int16_t> ReadWords(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> words(bytes.size() / 2);
    std::memcpy(words.data(), bytes.data(), words.size() * 2);
    return words;
}

int RowCount(CADODatabase& db, const std::string& caseId, std::string& sampleFashion)
{
    CADORecordset rs(db);
    int rows = 0;
    if (!rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {caseId}))
        return -1;
    while (!rs.IsEOF()) {
        rs.GetFieldValue("SampleFasion", sampleFashion);
        ++rows;
        rs.MoveNext();
    }
    return rows;
}

// The legacy recorder streaming the demo ECG: I, II and V1 .. V6.
std::unique_ptr<cartsim::CLegacyRecorderSide> EcgRecorder()
{
    auto side = std::make_unique<cartsim::CLegacyRecorderSide>();
    auto demo = std::make_shared<std::vector<int16_t>>(MakeDemoRecording(12));
    cartsim::StreamPlan plan;
    plan.framesPerSecond = 1000;
    plan.signal = [demo](int64_t frame, int* values) {
        const size_t frames = demo->size() / 12;
        const int16_t* f = demo->data() + static_cast<size_t>(frame % static_cast<int64_t>(frames)) * 12;
        values[0] = f[0];
        values[1] = f[1];
        for (int k = 0; k < 6; ++k)
            values[2 + k] = f[6 + k];
    };
    side->SetPlan(plan);
    return side;
}

// Results: false when the simulated cart has no port; else it streams the
// demo ECG.
bool StartRecorder(cartsim::CCartSimulator& sim)
{
    if (!sim.Ok())
        return false;
    sim.Start(EcgRecorder());
    return true;
}

// New Patient from the menu.
Script::Step NewPatient(CQuillon2App& app)
{
    return {[&app] {
        wxCommandEvent command(wxEVT_MENU, wxID_NEW);
        app.ProcessEvent(command);
        return true;
    }};
}

// The port search of start-up ends; then the simulated cart is the one
// found, and New Patient starts.
Script::Step NewPatientOnCart(CQuillon2App& app, cartsim::CCartSimulator& sim)
{
    return {[&app, &sim] {
                if (!app.m_cartLink || !app.m_cartLink->WaitForPortSearch(0))
                    return false;
                app.m_cartLink->m_devices.Add({sim.PortPath(), 960000, 0, "NORVANEM1", ""});
                return NewPatient(app).run();
            },
            40000};
}

// The acquisition window is open, its Start enabled and the cart's data
// flowing.
Script::Step WindowReceiving(CCollectFrm*& window)
{
    return {[&window] {
                window = CurrentAcquisitionWindow();
                return window != nullptr && window->m_pForm->m_start->IsEnabled() &&
                       window->m_pForm->m_view->DataArrived();
            },
            30000};
}

Script::Step PressStart(CCollectFrm*& window)
{
    return {[&window] {
        window->m_pForm->OnStart();
        return true;
    }};
}

// The acquisition window has closed and the start page is back, idle.
Script::Step BackOnStartPage(CQuillon2App& app, int limitMs)
{
    return {[&app] { return CurrentAcquisitionWindow() == nullptr && app.m_startFrame != nullptr && app.m_busy == 0; },
            limitMs};
}

// Runs the script's steps in the program's event loop until the main frame
// closes.
void RunScript(CQuillon2App& app, Script& script)
{
    script.Start();
    app.OnRun();
}

// The script has run to its end; the cart (when there is one) and the
// program stop.
void EndApplication(CQuillon2App& app, const Script& script, cartsim::CCartSimulator* sim)
{
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.failed, "");
    if (sim)
        sim->Stop();
    app.OnExit();
    wxEntryCleanup();
}

} // namespace

TEST(NewPatient, RecordsASimulatedCartSavesAnalysesAndListsTheCase)
{
    ProgramFolder program;
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    DialogAnswers answers;
    answers.fill = [](CCaseTabDlg& dialog) {
        CCaseInfoDlg& page = *dialog.m_pInfoPage;
        page.m_name->SetValue("O'Brien Test");
        page.m_age->SetValue("54");
    };
    cartsim::CCartSimulator sim;
    ASSERT_TRUE(StartRecorder(sim));

    CCollectFrm* window = nullptr;
    const std::string caseId = "0000001";
    int64_t recorded = 0;
    Script script({
        NewPatientOnCart(app, sim),
        {[&] {
            window = CurrentAcquisitionWindow();
            if (window == nullptr)
                return false;
            EXPECT_EQ(answers.newCaseDialogs, 1);
            EXPECT_EQ(app.m_curCase.CaseID, caseId);
            EXPECT_EQ(app.m_curCase.CaseName, "O'Brien Test");
            EXPECT_EQ(app.m_acquisitionOpen, 1);
            return true;
        }},
        {[&] {
            // The start page closes while recording; Start comes once data flows.
            return app.m_startFrame == nullptr && window->m_pForm->m_start->IsEnabled() &&
                   window->m_pForm->m_view->DataArrived();
        }},
        PressStart(window),
        {[&] {
             // 12 s of frames: enough for the 8 s analysis copy that is kept.
             recorded = window->m_pForm->m_view->Part().Session().SampleFileLength();
             return recorded >= 12 * 24000;
         },
         30000},
        {[&] {
            SaveScreenshot(window, "acquisition-live-cart.png");
            window->m_pForm->OnStop();
            window->m_pForm->OnExit();
            return true;
        }},
        BackOnStartPage(app, 60000),
        {[&] {
            // The row, the raw file as the cart sent it, the analysis files.
            std::string code;
            EXPECT_EQ(RowCount(app.m_database, caseId, code), 1);
            EXPECT_EQ(code, "10");
            const std::string folder = program.Dir() + "/Archive/" + caseId;
            const std::vector<int16_t> raw = ReadWords(folder + "/ecg.kdx");
            EXPECT_GE(raw.size(), 12u * 12000u);
            EXPECT_EQ(raw.size() % 12000, 0u) << "whole seconds";
            std::vector<cartsim::RawFrame> sent;
            sim.With<cartsim::CLegacyRecorderSide>([&](cartsim::CLegacyRecorderSide& s) { sent = s.SentFrames(); });
            const auto decoded = [&](size_t k) {
                LINK_FRAME frame {};
                const cartsim::Bytes packet = cartsim::Packet01(sent[k].data(), 0, 0);
                CUsbCom::DecodeLegacyFrame(packet.data(), false, 0, frame);
                return std::vector<int16_t>(frame.samples, frame.samples + 12);
            };
            // The recording is a run of consecutive frames of the cart.
            size_t first = sent.size();
            for (size_t k = 0; k < sent.size(); ++k) {
                if (decoded(k) == std::vector<int16_t>(raw.begin(), raw.begin() + 12) && k + 1000 < sent.size() &&
                    decoded(k + 999) == std::vector<int16_t>(raw.begin() + 999 * 12, raw.begin() + 1000 * 12)) {
                    first = k;
                    break;
                }
            }
            EXPECT_LT(first, sent.size()) << "the raw file does not hold the cart's frames";
            // Each frame of the file is a frame the cart sent, in its place;
            // a starved machine may lose a few frames on the line, which
            // moves the later ones back but never makes frames up.
            int exact = 0, checked = 0;
            for (size_t f = 0; first < sent.size() && f < raw.size() / 12; f += 97) {
                const std::vector<int16_t> got(raw.begin() + static_cast<long>(f * 12),
                                               raw.begin() + static_cast<long>(f * 12 + 12));
                ++checked;
                if (first + f < sent.size() && decoded(first + f) == got) {
                    ++exact;
                    continue;
                }
                bool near = false;
                for (size_t k = first + f; k < sent.size() && k < first + f + 400 && !near; ++k)
                    near = decoded(k) == got;
                EXPECT_TRUE(near) << "frame " << f << " is no frame the cart sent";
            }
            std::printf("%d of %d sampled frames in their exact place\n", exact, checked);
            EXPECT_TRUE(fs::exists(folder + "/tmpecg.kdx"));
            EXPECT_GT(fs::file_size(folder + "/qrs.kdx"), 0u);
            EXPECT_TRUE(fs::exists(folder + "/DiagnoseW.kdx"));
            // Listed and selected on the start page.
            CStartSplit* start = app.m_startFrame;
            const auto& ids = start->ListedCaseIds();
            EXPECT_NE(std::find(ids.begin(), ids.end(), caseId), ids.end());
            EXPECT_GE(start->GetCaseList()->GetSelection(), 0);
            EXPECT_EQ(app.m_curCase.CaseID, caseId);
            wxMenuBar* bar = app.GetMainFrame()->GetMenuBar();
            bar->GetMenu(1)->UpdateUI();
            EXPECT_TRUE(bar->IsEnabled(ID_REANALYSE));
            return true;
        }},
    });
    RunScript(app, script);
    EndApplication(app, script, &sim);
}

// The demo playback shows the waves and records nothing: no row, no folder
// of the demo left, and the new case keeps its number.
TEST(NewPatient, DemoPlaybackShowsWavesAndKeepsNothing)
{
    ProgramFolder program;
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    DialogAnswers answers;
    answers.fill = [](CCaseTabDlg& dialog) {
        CCaseInfoDlg& page = *dialog.m_pInfoPage;
        page.m_name->SetValue("Demo Patient");
        page.m_type->SetSelection(1);
    };
    CCollectFrm* window = nullptr;
    Script script({
        NewPatient(app),
        {[&] {
            window = CurrentAcquisitionWindow();
            return window != nullptr && window->m_pForm->m_start->IsEnabled();
        }},
        PressStart(window),
        {[&] { return window->m_pForm->m_view->Part().Session().SampleFileLength() >= 5 * 24000; }},
        {[&] {
            SaveScreenshot(window, "acquisition-live-demo.png");
            EXPECT_TRUE(fs::exists(program.Dir() + "/Archive/DemoTempData/ecg.kdx"));
            EXPECT_FALSE(fs::exists(program.Dir() + "/Archive/0000001"));
            window->m_pForm->OnStop();
            window->m_pForm->OnExit();
            return true;
        }},
        BackOnStartPage(app, 20000),
        {[&] {
            std::string code;
            EXPECT_EQ(RowCount(app.m_database, "0000001", code), 0);
            EXPECT_FALSE(fs::exists(program.Dir() + "/Archive/DemoTempData"));
            // The demo's number names no stored case, and the demo's own
            // folder is gone: with no case listed none is current.
            EXPECT_EQ(app.m_curCase.CaseID, "");
            EXPECT_TRUE(app.m_startFrame->ListedCaseIds().empty());
            // Nothing was recorded: nothing to measure again, from the menu
            // or the start page's button.
            wxMenuBar* bar = app.GetMainFrame()->GetMenuBar();
            bar->GetMenu(1)->UpdateUI();
            EXPECT_FALSE(bar->IsEnabled(ID_REANALYSE));
            wxToolBar* tools = app.m_startFrame->GetToolBar();
            tools->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);
            EXPECT_FALSE(tools->GetToolEnabled(ID_REANALYSE));
            return true;
        }},
    });
    RunScript(app, script);
    EndApplication(app, script, nullptr);
}

// Without a cart the wave area says so: the message ran past the wave area
// of the smallest window ("No cart is connected. Connect the cart a...").
// It is wrapped inside it, whole, in either language.
void ExpectNoCartMessageWhole(const std::string& language)
{
    ProgramFolder program(language);
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    DialogAnswers answers;
    answers.fill = [](CCaseTabDlg& dialog) {
        dialog.m_pInfoPage->m_name->SetValue("No Cart");
        dialog.m_pInfoPage->m_type->SetSelection(0);
    };
    const wxSize least(CMainFrame::kMinWidth_px, CMainFrame::kMinHeight_px);
    CCollectFrm* window = nullptr;
    Script script({
        {[&app] { return app.m_cartLink && app.m_cartLink->WaitForPortSearch(0); }, 40000},
        NewPatient(app),
        {[&] {
            window = CurrentAcquisitionWindow();
            return window != nullptr && window->m_pForm->m_view->m_startFailed;
        }},
        {[&] {
            app.GetMainFrame()->Maximize(false);
            app.GetMainFrame()->SetSize(wxRect(wxPoint(0, 0), least));
            return true;
        }},
        {[&] { return app.GetMainFrame()->GetSize() == least; }},
        {[&] {
            CCollectView* view = window->m_pForm->m_view;
            const wxSize size = view->GetClientSize();
            wxBitmap bitmap(size);
            {
                wxMemoryDC dc(bitmap);
                view->DrawWaitingText(dc, size);
            }
            const std::string message = g_language.GetString("IDS_TXT_NOCART");
            EXPECT_FALSE(message.empty());
            std::string shown;
            for (const DrawnText& line : view->DrawnTexts()) {
                EXPECT_TRUE(wxRect(size).Contains(line.rect))
                    << "\"" << line.text.utf8_string() << "\" at " << line.rect.x << "," << line.rect.y << " "
                    << line.rect.width << "x" << line.rect.height << " in a wave area of " << size.x << "x" << size.y;
                shown += line.text.utf8_string();
            }
            // Whole: every character of the message, the spaces it broke at aside.
            std::string words = message;
            std::erase(words, ' ');
            std::erase(shown, ' ');
            EXPECT_EQ(shown, words);
            // The wave area lies inside what the window shows.
            const wxRect area(view->ClientToScreen(wxPoint(0, 0)), size);
            const wxRect frame(app.GetMainFrame()->ClientToScreen(wxPoint(0, 0)), app.GetMainFrame()->GetClientSize());
            EXPECT_TRUE(frame.Contains(area)) << "the wave area " << size.x << "x" << size.y << " at " << area.x << ","
                                              << area.y << " reaches past the window's " << frame.width << "x"
                                              << frame.height << " at " << frame.x << "," << frame.y;
            view->Refresh();
            return true;
        }},
        {[&] {
            SaveScreenshot(app.GetMainFrame(), "acquisition-no-cart-940x630-" + language + ".png");
            window->m_pForm->OnExit();
            return true;
        }},
        BackOnStartPage(app, 20000),
    });
    RunScript(app, script);
    EndApplication(app, script, nullptr);
}

TEST(NewPatient, WithoutACartTheMessageStaysWholeInTheWaveAreaInEnglish)
{
    ExpectNoCartMessageWhole("English");
}

TEST(NewPatient, WithoutACartTheMessageStaysWholeInTheWaveAreaInChinese)
{
    ExpectNoCartMessageWhole("Chinese");
}

// The outside input program: started by argument vector with the path of
// the new case's XML, which it writes; the case is numbered after a prefixed
// top case ID; Exit without Start discards the case and keeps the patient.
TEST(NewPatient, OutsideInputProgramNumbersAfterAPrefixedCaseAndExitWithoutStartDiscards)
{
    ProgramFolder program;
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, program.Dir() + "/"));
        CASE_INFO stored;
        stored.CaseID = "01-0000041";
        stored.CaseName = "Stored Patient";
        stored.SampleFasion = "10";
        CADORecordset rs(db);
        std::string sign;
        ASSERT_TRUE(rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew());
        ASSERT_TRUE(WriteCaseRecord(rs, stored, program.Dir() + "/", sign));
        ASSERT_TRUE(rs.Update());
        fs::create_directories(program.Dir() + "/Archive/01-0000041");
        TempFolder::WriteFile(program.Dir() + "/Archive/01-0000041/ecg.kdx", std::string(24000, '\0'));
    }
    const std::string script = program.Dir() + "/his input.sh";
    TempFolder::WriteFile(script, "#!/bin/sh\ncat > \"$1\" <<'END'\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<CaseInfo><Name>Outside Patient</Name><Sex>1</Sex><Wilson>1</Wilson></CaseInfo>\n"
                                  "END\n");
    fs::permissions(script, fs::perms::owner_all);
    {
        CRegistryStore registry(program.Config());
        EXPECT_TRUE(registry.SetDword("Setting\\Others", "UseExe1", 1));
        EXPECT_TRUE(registry.SetString("Setting\\Others", "OutExeFile1", script));
        EXPECT_TRUE(registry.SetString("Setting\\Hospital", "CaseIDAdd", "01"));
    }
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    DialogAnswers answers;
    CCollectFrm* window = nullptr;
    const std::string folder = program.Dir() + "/Archive/01-0000042";
    Script steps({
        NewPatient(app),
        {[&] {
            window = CurrentAcquisitionWindow();
            if (window == nullptr)
                return false;
            EXPECT_EQ(answers.newCaseDialogs, 0) << "the outside program replaces the dialog";
            EXPECT_EQ(app.m_curCase.CaseID, "01-0000042");
            EXPECT_EQ(app.m_curCase.CaseName, "Outside Patient");
            EXPECT_EQ(app.m_plan.m_wilsonLeadCode, 1);
            EXPECT_TRUE(fs::exists(folder + "/01-0000042.xml"));
            EXPECT_TRUE(fs::exists(program.Dir() + "/Archive/01-0000041/ecg.kdx")) << "the stored case stays";
            return true;
        }},
        {[&] {
            window->m_pForm->OnExit();
            return true;
        }},
        BackOnStartPage(app, 20000),
        {[&] {
            EXPECT_FALSE(fs::exists(folder));
            EXPECT_TRUE(fs::exists(program.Dir() + "/Archive/01-0000041/ecg.kdx"));
            std::string code;
            EXPECT_EQ(RowCount(app.m_database, "01-0000042", code), 0);
            std::vector<std::string> names;
            CCacheInfo::ReadNames(names);
            EXPECT_FALSE(names.empty());
            if (!names.empty()) {
                EXPECT_EQ(names.back(), "Outside Patient");
            }
            return true;
        }},
    });
    RunScript(app, steps);
    EndApplication(app, steps, nullptr);
}

// Records the message boxes and cancels every other dialog.
class BoxesThenCancel : public wxModalDialogHook {
public:
    BoxesThenCancel() { Register(); }
    std::vector<std::string> boxes;
    int others = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back(box->GetMessage().utf8_string());
            return wxID_OK;
        }
        ++others;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// The outside input program writing the case information in UTF-16, or
// with an entity declaration, ended New Patient with no box and no log
// line; a named pipe in its place held the program. Each fault of the
// file ends New Patient with one box and a log line that say why, naming
// the file, and no recording starts. Settings.xml made a named pipe held
// the sampling-type dialog in open() for good: it opens, and says why its
// presets were not read.
TEST(NewPatient, OutsideInputDataThatCannotBeReadEndsTellingWhy)
{
    ProgramFolder program;
    TempFolder faults;
    const std::string script = program.Dir() + "/his input.sh";
    const std::string caseInfo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CaseInfo><Name>Outside "
                                 "Patient</Name><Wilson>1</Wilson></CaseInfo>\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : caseInfo)
        utf16 += std::string {c, '\0'};
    TempFolder::WriteFile(faults / "utf16.xml", utf16);
    TempFolder::WriteFile(faults / "entity.xml",
                          "<!DOCTYPE CaseInfo [<!ENTITY e \"x\">]>\n" + caseInfo.substr(caseInfo.find('\n') + 1));
    TempFolder::WriteFile(faults / "large.xml", caseInfo);
    ASSERT_EQ(::truncate((faults / "large.xml").c_str(), static_cast<off_t>(kMaxCaseInfoXmlBytes + 1)), 0);
    const struct Case {
        const char* what;
        std::string command; // what the program does with its file "$1"
        std::string said;    // after "the case information file <its path> "
    } cases[] = {
        {"UTF-16", "cp '" + (faults / "utf16.xml") + "' \"$1\"",
         "cannot be used: the document is UTF-16 text (little-endian, with a byte-order mark)"},
        {"an entity declaration", "cp '" + (faults / "entity.xml") + "' \"$1\"",
         "cannot be used: the document type declares the entity &e;"},
        {"a named pipe", "mkfifo \"$1\"", "is a named pipe, not a file"},
        {"over its limit", "cp '" + (faults / "large.xml") + "' \"$1\"",
         "holds " + std::to_string(kMaxCaseInfoXmlBytes + 1) + " bytes"},
    };
    {
        CRegistryStore registry(program.Config());
        EXPECT_TRUE(registry.SetDword("Setting\\Others", "UseExe1", 1));
        EXPECT_TRUE(registry.SetString("Setting\\Others", "OutExeFile1", script));
    }
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    BoxesThenCancel answers;
    const auto log = [&] { return TempFolder::ReadFile(program.Dir() + "/log/Log.txt"); };
    std::vector<Script::Step> steps;
    for (const Case& c : cases) {
        steps.push_back({[&, c] {
            TempFolder::WriteFile(script, "#!/bin/sh\n" + c.command + "\n");
            fs::permissions(script, fs::perms::owner_all);
            const size_t boxes = answers.boxes.size();
            const size_t logged = log().size();
            NewPatient(app).run();
            SCOPED_TRACE(c.what);
            // The first number, after the hospital's prefix.
            const std::string prefix = CSystemSettingStore::CaseIDAdd;
            const std::string id = (prefix.empty() ? "" : prefix + "-") + "0000001";
            const std::string said =
                "the case information file " + program.Dir() + "/Archive/" + id + "/" + id + ".xml " + c.said;
            EXPECT_EQ(answers.boxes.size(), boxes + 1);
            if (answers.boxes.size() == boxes + 1) {
                EXPECT_NE(answers.boxes.back().find(said), std::string::npos) << answers.boxes.back();
            }
            EXPECT_NE(log().find(said, logged), std::string::npos) << log().substr(logged);
            EXPECT_FALSE(fs::exists(program.Dir() + "/Archive/" + id)) << "no case is left";
            EXPECT_EQ(CurrentAcquisitionWindow(), nullptr);
            EXPECT_EQ(app.m_busy, 0);
            return true;
        }});
    }
    // The sampling-type dialog over a Settings.xml that is a named pipe.
    steps.push_back({[&] {
        TempFolder::WriteFile(script, "#!/bin/sh\ncat > \"$1\" <<'END'\n" + caseInfo + "END\n");
        EXPECT_EQ(::mkfifo((program.Dir() + "/Settings.xml").c_str(), 0600), 0);
        CSystemSettingStore::UseSmpSel = 1;
        const size_t boxes = answers.boxes.size();
        const int others = answers.others;
        NewPatient(app).run();
        CSystemSettingStore::UseSmpSel = 0;
        EXPECT_EQ(answers.others, others + 1) << "the dialog opened";
        EXPECT_EQ(answers.boxes.size(), boxes + 1);
        if (answers.boxes.size() == boxes + 1) {
            EXPECT_NE(answers.boxes.back().find("the recording settings file " + program.Dir() +
                                                "/Settings.xml is a named pipe, not a file"),
                      std::string::npos)
                << answers.boxes.back();
        }
        EXPECT_EQ(CurrentAcquisitionWindow(), nullptr);
        return true;
    }});
    Script run(steps);
    RunScript(app, run);
    EndApplication(app, run, nullptr);
}

// Frank first, then Wilson: two windows one after the other, one case row
// whose code the second part updates.
TEST(NewPatient, FrankThenWilsonMakeOneCase)
{
    ProgramFolder program;
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    DialogAnswers answers;
    answers.fill = [](CCaseTabDlg& dialog) {
        CCaseInfoDlg& page = *dialog.m_pInfoPage;
        page.m_name->SetValue("Two Parts");
        page.m_wilsonBox->SetValue(true);
        page.m_wilsonList->SetSelection(0);
        page.m_frankBox->SetValue(true);
        page.UpdateLeadControls();
        page.OnOrderButton(1);
    };
    cartsim::CCartSimulator sim;
    ASSERT_TRUE(StartRecorder(sim));
    CCollectFrm* window = nullptr;
    int parts[2] = {-1, -1};
    int windowsSeen = 0;
    const auto recordPart = [&](int index) {
        return std::vector<Script::Step> {
            {[&, index] {
                 window = CurrentAcquisitionWindow();
                 if (window == nullptr || !window->m_pForm->m_start->IsEnabled())
                     return false;
                 parts[index] = window->m_pForm->m_part;
                 ++windowsSeen;
                 window->m_pForm->OnStart();
                 return true;
             },
             30000},
            {[&] {
                 return window->m_pForm->m_view->Part().Session().SampleFileLength() >=
                        12 * 1000 * 2 * window->m_pForm->m_leadCount;
             },
             30000},
            {[&] {
                window->m_pForm->OnStop();
                window->m_pForm->OnExit();
                return true;
            }},
        };
    };
    std::vector<Script::Step> steps = {
        NewPatientOnCart(app, sim),
    };
    for (int index : {0, 1})
        for (auto& step : recordPart(index))
            steps.push_back(step);
    steps.push_back(BackOnStartPage(app, 60000));
    steps.push_back({[&] {
        EXPECT_EQ(windowsSeen, 2);
        EXPECT_EQ(parts[0], 1) << "Frank first";
        EXPECT_EQ(parts[1], 0);
        std::string code;
        EXPECT_EQ(RowCount(app.m_database, "0000001", code), 1);
        EXPECT_EQ(code, "11");
        const std::string folder = program.Dir() + "/Archive/0000001";
        EXPECT_TRUE(fs::exists(folder + "/vcg.kdx"));
        EXPECT_TRUE(fs::exists(folder + "/ecg.kdx"));
        return true;
    }});
    Script script(steps);
    RunScript(app, script);
    EndApplication(app, script, &sim);
}

// A timed part stops and ends by itself when its time is reached, and is
// saved like any other.
TEST(NewPatient, TimedPartEndsByItself)
{
    ProgramFolder program;
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    DialogAnswers answers;
    answers.fill = [](CCaseTabDlg& dialog) {
        CCaseInfoDlg& page = *dialog.m_pInfoPage;
        page.m_name->SetValue("Timed Patient");
        page.m_wilsonBox->SetValue(true);
        page.m_wilsonTimed->SetValue(true);
        page.UpdateLeadControls();
        page.m_wilsonSpin->SetValue(12);
    };
    cartsim::CCartSimulator sim;
    ASSERT_TRUE(StartRecorder(sim));
    CCollectFrm* window = nullptr;
    Script script({
        NewPatientOnCart(app, sim),
        {[&] {
             window = CurrentAcquisitionWindow();
             if (window == nullptr || !window->m_pForm->m_start->IsEnabled())
                 return false;
             EXPECT_EQ(app.m_plan.m_wilsonTimed, 1);
             EXPECT_EQ(app.m_plan.m_wilsonSeconds, 12);
             window->m_pForm->OnStart();
             return true;
         },
         30000},
        BackOnStartPage(app, 60000),
        {[&] {
            std::string code;
            EXPECT_EQ(RowCount(app.m_database, "0000001", code), 1);
            EXPECT_EQ(code, "10");
            const auto bytes = fs::file_size(program.Dir() + "/Archive/0000001/ecg.kdx");
            // The elapsed seconds count the shown frames, which begin after the
            // analysis has warmed up for three seconds.
            EXPECT_GE(bytes, 12u * 24000u);
            EXPECT_LE(bytes, 16u * 24000u);
            return true;
        }},
    });
    RunScript(app, script);
    EndApplication(app, script, &sim);
}

// The current strip prints off the window's thread while Start and Exit
// wait for it; a time-limit Exit in the middle closes the window without
// harming the page, which still reaches the print queue once.
TEST(NewPatient, CurrentStripPrintsWhileTheWindowCloses)
{
    ProgramFolder program;
    // A folder of its own: the queue's device runs as another user, who
    // cannot enter the program folder.
    TempFolder cups;
    CCupsTestQueue queue;
    std::string whyNot;
    if (!queue.Start(cups.Path(), whyNot))
        GTEST_SKIP() << whyNot;
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    DialogAnswers answers;
    answers.fill = [](CCaseTabDlg& dialog) { dialog.m_pInfoPage->m_name->SetValue("Strip Patient"); };
    cartsim::CCartSimulator sim;
    ASSERT_TRUE(StartRecorder(sim));
    CCollectFrm* window = nullptr;
    const std::string pdf = program.Dir() + "/strip.pdf";
    Script script({
        NewPatientOnCart(app, sim),
        WindowReceiving(window),
        PressStart(window),
        {[&] { return window->m_pForm->m_currentPrint->IsEnabled(); }, 40000},
        {[&] {
            CCollectFView* form = window->m_pForm;
            form->m_stripPdfCopy = pdf;
            // The strip prints with the switches as they are checked now.
            form->m_pfFilter->SetValue(false);
            form->m_baseFilter->SetValue(true);
            form->m_emgFilter->SetValue(true);
            EXPECT_TRUE(form->StartStripPrint(0));
            EXPECT_EQ(app.m_printPowerFilter, 0);
            EXPECT_EQ(app.m_printBaseFilter, 1);
            EXPECT_EQ(app.m_printEmgFilter, 1);
            EXPECT_TRUE(form->Printing());
            EXPECT_FALSE(form->StartStripPrint(0)) << "one page at a time";
            EXPECT_FALSE(form->m_start->IsEnabled());
            EXPECT_FALSE(form->m_exit->IsEnabled());
            form->OnStop();
            EXPECT_FALSE(form->m_start->IsEnabled()) << "a restart would drop the copy the print reads";
            // What the time limit does, whatever the buttons say.
            form->OnExit();
            return true;
        }},
        BackOnStartPage(app, 60000),
        {[&] {
            EXPECT_EQ(queue.PrintedPages(), 1);
            EXPECT_TRUE(fs::exists(pdf));
            EXPECT_GT(fs::exists(pdf) ? fs::file_size(pdf) : 0u, 1000u);
            const std::string text = program.Dir() + "/strip.txt";
            // The caption's filter text, where pdftotext is installed.
            if (std::system(("pdftotext -raw '" + pdf + "' '" + text + "' 2>/dev/null").c_str()) == 0) {
                std::ifstream in(text);
                const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                EXPECT_NE(content.find("\nDFT+EMG\n"), std::string::npos) << content;
            }
            // Exit gives printing the settings' switches again.
            EXPECT_EQ(app.m_printPowerFilter, static_cast<int>(CSystemSettingStore::Filter50Hz));
            EXPECT_EQ(app.m_printBaseFilter, static_cast<int>(CSystemSettingStore::FilterBase));
            EXPECT_EQ(app.m_printEmgFilter, static_cast<int>(CSystemSettingStore::FilterEMG));
            return true;
        }},
    });
    RunScript(app, script);
    EndApplication(app, script, &sim);
}

// With no printer the print ends with one message and the buttons back.
TEST(NewPatient, StripPrintWithoutPrinterTellsOnce)
{
    ProgramFolder program;
    ASSERT_TRUE(StartApplication(program));
    // A print system that answers nowhere (worker threads read the server
    // from the environment).
    setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    CQuillon2App& app = wxGetApp();
    DialogAnswers answers;
    answers.fill = [](CCaseTabDlg& dialog) { dialog.m_pInfoPage->m_name->SetValue("Strip Patient"); };
    cartsim::CCartSimulator sim;
    ASSERT_TRUE(StartRecorder(sim));
    CCollectFrm* window = nullptr;
    size_t messagesBefore = 0;
    Script script({
        NewPatientOnCart(app, sim),
        WindowReceiving(window),
        PressStart(window),
        {[&] { return window->m_pForm->m_currentPrint->IsEnabled(); }, 40000},
        {[&] {
            messagesBefore = answers.messages.size();
            EXPECT_TRUE(window->m_pForm->StartStripPrint(0));
            return true;
        }},
        {[&] { return !window->m_pForm->Printing(); }, 20000},
        {[&] {
            CCollectFView* form = window->m_pForm;
            EXPECT_EQ(form->m_printsDone, 1);
            EXPECT_EQ(answers.messages.size(), messagesBefore + 1);
            EXPECT_TRUE(form->m_exit->IsEnabled());
            EXPECT_TRUE(form->m_currentPrint->IsEnabled());
            form->OnStop();
            EXPECT_TRUE(form->m_start->IsEnabled());
            form->OnExit();
            return true;
        }},
        BackOnStartPage(app, 60000),
    });
    RunScript(app, script);
    unsetenv("CUPS_SERVER");
    EndApplication(app, script, &sim);
}
