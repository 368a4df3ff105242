// A termination signal (log-out, shut-down) over whatever the menus open:
// every command of the main frame's menu bar, and every command of
// Database Management over a chosen case, each with what it opens still
// showing (a dialog, a chooser, a message box, a module window, nothing),
// ends the program as Exit does: the program leaves its loop, its log
// ends, nothing crashes. Each road runs in a program of its own.
//
// What went wrong before: with Database Management's Backup Case folder
// chooser, Resume Case file chooser or Delete confirmation open, the signal
// aborted the program with "double free or corruption": the main frame
// closed while the dialogs' own loops were still on the stack, and freed
// a chooser that lived on it.
#include "platform/tests/TempFolder.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/tests/support/OwnScreen.h"
#include "workstation/app/tests/support/RunningProgram.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/app/StartCommands.h"
#include "workstation/core/ui/CommandIds.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace fs = std::filesystem;

namespace {

// The dialogs and boxes that begin to show; each shows.
class ModalSeen : public wxModalDialogHook {
public:
    ModalSeen() { Register(); }
    int entered = 0;
    std::string lastKind;

protected:
    int Enter(wxDialog* dialog) override
    {
        ++entered;
        lastKind = dialog->GetClassInfo() != nullptr ? wxString(dialog->GetClassInfo()->GetClassName()).utf8_string()
                                                     : std::string("dialog");
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// A road of the table: what the user chose, and how to choose it again in
// a program of its own.
struct Road {
    std::string name;
    std::function<void()> choose; // runs from the event loop; may run a modal loop
};

// The topmost modal dialog of class Dialog that shows.
template <typename Dialog>
Dialog* ShownModal()
{
    Dialog* found = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<Dialog*>(window);
        if (dialog != nullptr && dialog->IsModal() && dialog->IsShown())
            found = dialog;
    }
    return found;
}

// Every command of the menu bar, as the menu shows it now (Exit ends the
// program by itself).
std::vector<Road> MenuRoads(CQuillon2App& app)
{
    std::vector<Road> roads;
    wxMenuBar* bar = app.GetMainFrame()->GetMenuBar();
    std::function<void(wxMenu*, const std::string&)> walk = [&](wxMenu* menu, const std::string& path) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            const std::string name = path + " / " + wxMenuItem::GetLabelText(item->GetItemLabel()).utf8_string();
            if (item->IsSubMenu()) {
                walk(item->GetSubMenu(), name);
                continue;
            }
            const int id = item->GetId();
            if (id == wxID_EXIT)
                continue;
            roads.push_back({name, [&app, menu, id] {
                                 // As a click on the item: the menu is brought up to
                                 // date, and an item it does not offer does nothing.
                                 menu->UpdateUI();
                                 wxMenuItem* chosen = menu->FindItem(id);
                                 if (chosen != nullptr && chosen->IsEnabled())
                                     menu->SendEvent(id);
                             }});
        }
    };
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        walk(bar->GetMenu(i), wxMenuItem::GetLabelText(bar->GetMenuLabel(i)).utf8_string());
    return roads;
}

// Every command of Database Management as it shows them over a chosen
// case (its Exit only closes it): the buttons of a window made as the
// command makes it, read before the program's loop runs.
std::vector<Road> CaseManagerRoads(CQuillon2App& app, const std::string& programDir)
{
    CaseManagerContext context;
    context.db = &app.m_database;
    context.programDir = programDir;
    context.currentCase = &app.m_curCase;
    auto* manager = new CCaseManage(app.GetMainFrame(), context);
    std::vector<Road> roads;
    for (wxWindow* child : manager->GetChildren()) {
        auto* button = dynamic_cast<wxButton*>(child);
        if (button == nullptr || button->GetId() == wxID_CANCEL)
            continue;
        const int id = button->GetId();
        roads.push_back({"Database Management / " + wxControl::RemoveMnemonics(button->GetLabel()).utf8_string(), [id] {
                             CCaseManage* open = ShownModal<CCaseManage>();
                             wxWindow* clicked = open != nullptr ? open->FindWindow(id) : nullptr;
                             // One the window hides or greys cannot be chosen.
                             if (clicked == nullptr || !clicked->IsShown() || !clicked->IsEnabled())
                                 return;
                             wxCommandEvent click(wxEVT_BUTTON, id);
                             click.SetEventObject(clicked);
                             clicked->GetEventHandler()->ProcessEvent(click);
                         }});
    }
    manager->Destroy();
    return roads;
}

// The steps that open Database Management from the menu and choose its
// first case.
Steps OpenCaseManagerOnACase(CQuillon2App& app)
{
    return {
        Do([&app] {
            wxTheApp->CallAfter([&app] {
                wxMenuBar* bar = app.GetMainFrame()->GetMenuBar();
                wxMenu* menu = nullptr;
                if (bar->FindItem(ID_DATABASE_MANAGEMENT, &menu) != nullptr) {
                    menu->UpdateUI();
                    menu->SendEvent(ID_DATABASE_MANAGEMENT);
                }
            });
        }),
        Until("Database Management", [] { return ShownModal<CCaseManage>() != nullptr; }),
        Do([] {
            wxListCtrl* list = ShownModal<CCaseManage>()->GetList();
            ASSERT_GT(list->GetItemCount(), 0);
            list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }),
    };
}

std::string ReadLog(const TrialProgramFolder& program)
{
    std::ifstream in(fs::path(program.Dir()) / "log/Log.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The road's command chosen; once what it opens shows (or the command has
// ended), the signal; the program must then end by itself.
Steps SignalOver(const Road& road, ModalSeen& seen)
{
    auto chosen = std::make_shared<bool>(false);
    auto returned = std::make_shared<bool>(false);
    auto before = std::make_shared<int>(0);
    return {
        Do([road, chosen, returned, before, &seen] {
            *before = seen.entered;
            // The command may run a modal loop: the steps go on inside it.
            wxTheApp->CallAfter([road, chosen, returned] {
                *chosen = true;
                road.choose();
                *returned = true;
            });
        }),
        Until(road.name + ": the command to open what it opens",
              [chosen, returned, before, &seen] { return *chosen && (*returned || seen.entered > *before); }),
        // What opened maps and draws.
        Do([] {}),
        Do([road, before, &seen] {
            std::fprintf(stderr, "%s: %s shows; the signal comes\n", road.name.c_str(),
                         seen.entered > *before ? seen.lastKind.c_str() : "no new dialog");
            std::raise(SIGTERM);
        }),
        // The program closes by itself; a program still open is a failure.
        Until(road.name + ": the program to close on the signal", [] { return false; }),
    };
}

// What the road's program ends with.
enum RoadEnd : int { kRoadPassed = 0, kRoadFailed = 1, kNoSuchRoad = 3 };

// Road `index` of a table, in a program of its own: `table` gives the
// table's roads, `before` the steps that lead to them.
struct Table {
    std::function<std::vector<Road>(CQuillon2App&, const TrialProgramFolder&)> roads;
    std::function<Steps(CQuillon2App&)> before;
};

RoadEnd RunRoad(const Table& table, size_t index)
{
    RunningProgram running("English");
    EXPECT_TRUE(running.started);
    if (!running.started)
        return kRoadFailed;
    CQuillon2App& app = wxGetApp();
    const std::vector<Road> roads = table.roads(app, running.program);
    if (index >= roads.size()) {
        running.Run({});
        return kNoSuchRoad;
    }
    ModalSeen seen;
    Steps steps = table.before ? table.before(app) : Steps {};
    const Steps signal = SignalOver(roads[index], seen);
    steps.insert(steps.end(), signal.begin(), signal.end());
    RunProgramSteps(steps, 400);
    const std::string log = ReadLog(running.program);
    EXPECT_NE(log.find("termination signal"), std::string::npos) << roads[index].name;
    EXPECT_NE(log.find("-----------------------------------------------------------END"), std::string::npos)
        << roads[index].name << ": the log did not end";
    return kRoadPassed;
}

// Runs the road in a child process with a screen of its own. Results: how
// the child ended (a road it failed named on standard error).
int RunRoadInChild(const Table& table, size_t index)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        RoadEnd end = kRoadPassed;
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
            VirtualScreen screen(kOwnScreenWidth, kOwnScreenHeight);
            EXPECT_TRUE(screen.IsUp()) << "Xvfb did not start";
            if (results.size() == 0)
                end = RunRoad(table, index);
        }
        for (int i = 0; i < results.size(); ++i) {
            const ::testing::TestPartResult& result = results.GetTestPartResult(i);
            if (!result.failed())
                continue;
            end = kRoadFailed;
            std::fprintf(stderr, "%s:%d: %s\n", result.file_name() != nullptr ? result.file_name() : "",
                         result.line_number(), result.message());
        }
        std::fflush(stderr);
        std::_Exit(end);
    }
    // A program that never ends fails its road, not the whole run.
    constexpr auto kRoadLimit = std::chrono::minutes(3);
    const auto deadline = std::chrono::steady_clock::now() + kRoadLimit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Every road of the table; each must end its program cleanly.
void RunEveryRoad(const Table& table)
{
    size_t index = 0;
    for (;; ++index) {
        const int end = RunRoadInChild(table, index);
        if (end == kNoSuchRoad)
            break;
        EXPECT_EQ(end, kRoadPassed) << "road " << index
                                    << (end < 0 ? " crashed or hung (see above)" : " failed (see above)");
        if (index > 200) {
            ADD_FAILURE() << "the table does not end";
            break;
        }
    }
    EXPECT_GT(index, 3u) << "too few roads: the table is not read";
}

} // namespace

TEST(TerminationSignal, EveryMenuCommandWithWhatItOpensShowing)
{
    RunEveryRoad({[](CQuillon2App& app, const TrialProgramFolder&) { return MenuRoads(app); }, nullptr});
}

// Choosers, the Delete confirmation and the dialogs above Database
// Management, each a loop inside its loop.
TEST(TerminationSignal, EveryDatabaseManagementCommandOverAChosenCase)
{
    RunEveryRoad({[](CQuillon2App& app, const TrialProgramFolder& program) {
                      return CaseManagerRoads(app, program.Dir() + "/");
                  },
                  OpenCaseManagerOnACase});
}
