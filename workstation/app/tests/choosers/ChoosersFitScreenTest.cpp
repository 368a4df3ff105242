// Every chooser of files and folders the program opens, opened by the
// button that opens it, on a 1024x768 screen under a window manager, in
// English and in Chinese: the window manager shows it whole on the screen,
// its buttons too, and its title says what it chooses. Measured on the X
// server: the toolkit does not know the size of its own choosers. Pictures
// go to build/test-artifacts/chooser-<language>-<name>.png.
//
// What went wrong before: with a stored backup folder of 200 characters the
// Backup page's folder chooser grew to 1,760 pixels, Open and Cancel off
// the screen; the settings pages' choosers, the Import dialog's and the
// signature picture's opened with an empty title, the upgrade's read
// "&Select..."; the case archives' preview got 20x34 pixels inside its
// chooser, and the toolkit complained of its scroll bars. The toolkit
// complains of nothing on any of these roads.
#include "workstation/acquisition/ui/CUpgrade.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/tests/support/ManagedRect.h"
#include "workstation/app/tests/support/OwnScreen.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/app/tests/support/RunningProgram.h"
#include "workstation/core/tests/support/ToolkitComplaints.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/controls/ui/CDirectoryPicker.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/core/ui/CommandIds.h"
#include "workstation/interchange/ui/CDlgDownloadCase.h"
#include "workstation/interchange/ui/CImportDlg.h"
#include "workstation/reportpages/ui/CQuickPrintDlg.h"
#include "workstation/settings/CSystemSettingStore.h"
#include "workstation/settings/ui/CSettingsPagePanel.h"
#include "workstation/settings/ui/CSystemSettingDlg.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <filesystem>
#include <memory>

wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace fs = std::filesystem;

namespace {

// A folder of 200 characters below `root`.
std::string LongFolder(const std::string& root)
{
    std::string folder = root;
    for (int ward = 1; folder.size() < 200; ++ward)
        folder += "/ward" + std::to_string(ward) + "-ecg-backups";
    folder.resize(200);
    while (folder.back() == '/' || folder.back() == '-')
        folder.pop_back();
    return folder;
}

// Answers message boxes at once and keeps the chooser the program shows
// (choosers are modal): the toolkit lists no chooser among its windows.
struct ModalWatch : wxModalDialogHook {
    ModalWatch() { Register(); }
    ~ModalWatch() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<wxMessageDialog*>(dialog) != nullptr)
            return wxID_OK;
        if (dynamic_cast<wxDirDialog*>(dialog) != nullptr || dynamic_cast<wxFileDialog*>(dialog) != nullptr)
            chooser = dialog;
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dialog == chooser)
            chooser = nullptr;
    }
    wxDialog* chooser = nullptr;
};

template <typename Dialog>
Dialog* ShownModal()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<Dialog*>(window); dialog != nullptr && dialog->IsModal() && dialog->IsShown())
            return dialog;
    return nullptr;
}

// The topmost window the window manager shows, with its frame, and its
// title as the window manager reads it.
struct ShownWindow {
    wxRect outer;
    std::string title;
    bool found = false;
};

ShownWindow TopmostShownWindow()
{
    ShownWindow result;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return result;
    const Window root = DefaultRootWindow(display);
    Window root_ = 0;
    const auto property = [&](Window window, const char* name, Atom wanted, std::vector<unsigned long>* values,
                              std::string* text) { ReadWindowProperty(display, window, name, wanted, values, text); };
    std::vector<unsigned long> stacking;
    property(root, "_NET_CLIENT_LIST_STACKING", AnyPropertyType, &stacking, nullptr);
    // Without a window manager the windows are the root's children.
    Window parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (stacking.empty() && XQueryTree(display, root, &root_, &parent, &children, &count) != 0 && children != nullptr) {
        stacking.assign(children, children + count);
        XFree(children);
    }
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, *it, &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, *it, root, 0, 0, &x, &y, &child);
        result.outer = wxRect(x, y, attributes.width, attributes.height);
        std::vector<unsigned long> extents;
        property(*it, "_NET_FRAME_EXTENTS", AnyPropertyType, &extents, nullptr);
        if (extents.size() == 4) {
            result.outer.x -= static_cast<int>(extents[0]);
            result.outer.width += static_cast<int>(extents[0] + extents[1]);
            result.outer.y -= static_cast<int>(extents[2]);
            result.outer.height += static_cast<int>(extents[2] + extents[3]);
        }
        property(*it, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), nullptr, &result.title);
        result.found = true;
        break;
    }
    XCloseDisplay(display);
    return result;
}

std::string RectText(const wxRect& rect)
{
    return std::to_string(rect.width) + "x" + std::to_string(rect.height) + " at " + std::to_string(rect.x) + "," +
           std::to_string(rect.y);
}

void Press(wxWindow* button)
{
    ASSERT_NE(button, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, button->GetId());
    press.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(press);
}

// The Browse button beside a folder or file field of a settings page.
wxWindow* BrowseOf(CSettingsPagePanel* page, const std::string& field)
{
    wxWindow* text = page != nullptr ? page->ControlOf(field) : nullptr;
    if (text == nullptr)
        return nullptr;
    const wxWindowList& children = page->GetChildren();
    for (auto it = children.begin(); it != children.end(); ++it)
        if (*it == text && ++it != children.end())
            return dynamic_cast<wxButton*>(*it);
    return nullptr;
}

// One chooser: the window its button lies in, how that is opened and
// found, how the chooser is opened from it, the title it shows.
struct ChooserRoad {
    std::string name;
    std::function<void()> openOwner;       // null: the chooser opens from the main window
    std::function<wxDialog*()> owner;      // the owner once it shows
    std::function<void(wxDialog*)> choose; // opens the chooser (runs its modal loop)
    std::string title;                     // what it shows as its title
    // When set, the title instead: the label of the field the chooser fills.
    std::shared_ptr<std::string> labelled = nullptr;
};

// A label as a title: without its colon.
std::string Trimmed(std::string text)
{
    for (const std::string colon : {":", "\xEF\xBC\x9A"})
        if (text.size() >= colon.size() && text.compare(text.size() - colon.size(), colon.size(), colon) == 0)
            text.resize(text.size() - colon.size());
    return text;
}

// The label shown before a field of a settings page.
std::string LabelOf(CSettingsPagePanel* page, const std::string& field)
{
    wxWindow* text = page != nullptr ? page->ControlOf(field) : nullptr;
    wxWindow* label = nullptr;
    for (wxWindow* child : page->GetChildren()) {
        if (child == text)
            break;
        if (dynamic_cast<wxStaticText*>(child) != nullptr)
            label = child;
    }
    return label != nullptr ? Trimmed(label->GetLabel().utf8_string()) : std::string();
}

void SendMenuCommand(CQuillon2App& app, int id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(app.GetMainFrame());
    app.GetMainFrame()->GetEventHandler()->ProcessEvent(command);
}

// Opens each chooser by its road, measures it where the window manager
// shows it, saves its picture and cancels it.
void AddRoad(Steps& steps, ModalWatch& watch, ToolkitComplaints& complaints, const std::string& language,
             const std::string& screen, const ChooserRoad& road)
{
    const std::string what = language + " " + road.name + screen;
    steps.push_back(Do([&complaints, what] { complaints.Stage(what); }));
    if (road.openOwner) {
        steps.push_back(Do([open = road.openOwner] { wxTheApp->CallAfter(open); }));
        steps.push_back(Until(what + ": its window", [owner = road.owner] {
            wxDialog* dialog = owner();
            return dialog != nullptr && dialog->IsShown();
        }));
    }
    steps.push_back(Do([road] { wxTheApp->CallAfter([road] { road.choose(road.owner ? road.owner() : nullptr); }); }));
    steps.push_back(Until(what, [&watch] { return watch.chooser != nullptr; }));
    // The window manager places it and the toolkit settles its size.
    auto last = std::make_shared<ShownWindow>();
    auto still = std::make_shared<int>(0);
    PacedSteps::Wait settled = Until(what + " settled", [last, still] {
        const ShownWindow now = TopmostShownWindow();
        *still = now.found && now.outer == last->outer ? *still + 1 : 0;
        *last = now;
        return *still >= 2;
    });
    settled.limitMs = 20000;
    steps.push_back(settled);
    steps.push_back(Do([&watch, what, road, language, screen] {
        const ShownWindow shown = TopmostShownWindow();
        ASSERT_TRUE(shown.found) << what << " is not on the screen";
        EXPECT_EQ(shown.title, road.labelled ? *road.labelled : road.title) << what;
        EXPECT_FALSE(shown.title.empty()) << what << " has no title";
        const wxRect desk(0, 0, kOwnScreenWidth, kOwnScreenHeight);
        EXPECT_TRUE(desk.Contains(shown.outer))
            << what << " lies at " << RectText(shown.outer) << " on a screen of " << RectText(desk);
        wxRect rect = shown.outer;
        rect.Intersect(desk);
        const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
        fs::create_directories(folder);
        EXPECT_TRUE(GrabScreenRect(rect).SaveFile(
            wxString::FromUTF8(folder + "/chooser-" + language + "-" + road.name + screen + ".png"),
            wxBITMAP_TYPE_PNG));
        // A control of ours inside the chooser (the archives' preview) is
        // shown at least at the size it asks: it got 20x34 pixels.
        if (auto* files = dynamic_cast<wxFileDialog*>(watch.chooser); files != nullptr && files->GetExtraControl()) {
            const wxWindow* extra = files->GetExtraControl();
            EXPECT_GE(extra->GetSize().x, extra->GetMinSize().x) << what << ": the chooser's own control";
            EXPECT_GE(extra->GetSize().y, extra->GetMinSize().y) << what << ": the chooser's own control";
            EXPECT_GT(extra->GetMinSize().y, 50) << what << ": the chooser's own control asks for no room";
        }
        if (watch.chooser != nullptr)
            watch.chooser->EndModal(wxID_CANCEL);
    }));
    steps.push_back(Until(what + " closed", [&watch] { return watch.chooser == nullptr; }));
    if (road.openOwner) {
        steps.push_back(Do([owner = road.owner] {
            if (wxDialog* dialog = owner())
                dialog->EndModal(wxID_CANCEL);
        }));
        steps.push_back(Until(what + ": its window closed", [owner = road.owner] { return owner() == nullptr; }));
    }
}

void RunEveryChooser(const std::string& language, const std::string& screenName)
{
    // A chooser keeps its own settings in the desk's settings store, which
    // a virtual screen has none of.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ToolkitComplaints complaints;
    RunningProgram running(language);
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    ModalWatch watch;
    const std::string dir = running.program.Dir();
    const std::string longExisting = LongFolder(dir + "/backups");
    fs::create_directories(longExisting);
    const std::string longMissing = LongFolder("/srv/hospital");
    const auto text = [](const char* key) { return g_language.GetString(key); };
    const auto settings = [&app](std::string stored) {
        return [&app, stored] {
            CSystemSettingStore::SavePath = stored;
            wxCommandEvent command(wxEVT_MENU, ID_SYSTEM_SETTINGS);
            app.GetMainFrame()->GetEventHandler()->ProcessEvent(command);
        };
    };
    const auto settingsDialog = [] { return static_cast<wxDialog*>(ShownModal<CSystemSettingDlg>()); };
    const auto browse = [](SettingsPage page, const char* field, std::shared_ptr<std::string> label) {
        return [page, field, label](wxDialog* owner) {
            auto* dialog = dynamic_cast<CSystemSettingDlg*>(owner);
            ASSERT_NE(dialog, nullptr);
            dialog->ShowPage(page);
            *label = LabelOf(dialog->PageOf(page), field);
            EXPECT_FALSE(label->empty()) << field;
            Press(BrowseOf(dialog->PageOf(page), field));
        };
    };
    const auto pictureBrowse = [](wxDialog* owner) {
        auto* dialog = dynamic_cast<CSystemSettingDlg*>(owner);
        ASSERT_NE(dialog, nullptr);
        dialog->ShowPage(SettingsPage::Physician);
        wxWindow* browse = nullptr;
        for (wxWindow* child : dialog->PageOf(SettingsPage::Physician)->GetChildren())
            if (dynamic_cast<wxButton*>(child) != nullptr && child->GetLabel().Contains("..."))
                browse = child;
        Press(browse);
    };
    const auto caseManager = [] { return static_cast<wxDialog*>(ShownModal<CCaseManage>()); };
    const auto openCaseManager = [&app] {
        if (app.m_startFrame != nullptr)
            app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemDatabase);
    };
    const auto caseButton = [](int id, bool select) {
        return [id, select](wxDialog* owner) {
            auto* manager = dynamic_cast<CCaseManage*>(owner);
            ASSERT_NE(manager, nullptr);
            if (select)
                manager->SelectRows({0});
            Press(manager->FindWindow(id));
        };
    };
    const auto mainFrame = [&app] { return static_cast<wxWindow*>(app.GetMainFrame()); };
    CCartLinkHost upgradeHost;
    upgradeHost.appDir = dir + "/";
    // Titles: a settings field's chooser is titled as the field is labelled,
    // read from the page once it shows; the others by their texts.
    std::vector<std::shared_ptr<std::string>> labels;
    const auto newLabel = [](std::vector<std::shared_ptr<std::string>>& all) {
        return all.emplace_back(std::make_shared<std::string>());
    };
    const std::vector<ChooserRoad> roads = {
        {"backup-folder", settings(longMissing), settingsDialog,
         browse(SettingsPage::Backup, "SavePath", newLabel(labels)), "", labels.back()},
        {"backup-folder-existing", settings(longExisting), settingsDialog,
         browse(SettingsPage::Backup, "SavePath", newLabel(labels)), "", labels.back()},
        {"import-folder-setting", settings(longMissing), settingsDialog,
         browse(SettingsPage::Import, "LOCALPATH", newLabel(labels)), "", labels.back()},
        {"report-folder", settings(longMissing), settingsDialog,
         browse(SettingsPage::Others, "PrintSavePath", newLabel(labels)), "", labels.back()},
        {"outside-program", settings(longMissing), settingsDialog,
         browse(SettingsPage::Others, "OutExeFile1", newLabel(labels)), "", labels.back()},
        {"signature-picture", settings(longMissing), settingsDialog, pictureBrowse, text("IDS_TXT_SIGNPICTURE")},
        {"import-dialog", [&app] { SendMenuCommand(app, ID_IMPORT); },
         [] { return static_cast<wxDialog*>(ShownModal<CDlgDownloadCase>()); },
         [](wxDialog* owner) { Press(owner->FindWindow(CDlgDownloadCase::kIdBrowse)); },
         text("IDS_TXT_IMPORTSOURCEFOLDER")},
        {"case-backup", openCaseManager, caseManager, caseButton(2251, true), text("IDS_TXT_BACKUPFOLDER")},
        {"case-resume", openCaseManager, caseManager, caseButton(2252, false), text("IDS_TXT_RESTOREFILES")},
        {"case-import", openCaseManager, caseManager, caseButton(2273, false), text("IDS_TXT_IMPORTFOLDER")},
        {"quick-print-folder",
         [&app] {
             if (app.m_startFrame != nullptr)
                 app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemQuickPrint);
         },
         [] { return static_cast<wxDialog*>(ShownModal<CQuickPrintDlg>()); },
         [](wxDialog* owner) { static_cast<CQuickPrintDlg*>(owner)->ChooseFolder(); }, text("IDS_TXT_QP_SAVETO")},
        {"upgrade-package", nullptr, nullptr,
         [&](wxDialog*) {
             CUpgrade upgrade(mainFrame(), upgradeHost);
             upgrade.OnSelect();
         },
         text("IDS_UPG_PACKAGE")},
        {"case-archives", nullptr, nullptr,
         [&](wxDialog*) {
             CImportDlg chooser(mainFrame());
             chooser.ShowModal();
         },
         text("IDS_TXT_RESTOREFILES")},
        {"folder-picker", nullptr, nullptr,
         [&](wxDialog*) {
             CDirectoryPicker picker(text("IDS_TXT_BACKUPFOLDER"));
             picker.m_initialFolder = longMissing;
             picker.Browse(mainFrame());
         },
         text("IDS_TXT_BACKUPFOLDER")},
    };
    Steps steps;
    for (const ChooserRoad& road : roads)
        AddRoad(steps, watch, complaints, language, screenName, road);
    running.Run(steps);
    EXPECT_EQ(complaints.Text(), "") << "the toolkit complained";
}

} // namespace

TEST(ChoosersAt1024x768, EachFitsTheScreenAndSaysWhatItChoosesInEnglish)
{
    EXPECT_ON_OWN_SCREEN(RunEveryChooser("English", ""));
}

TEST(ChoosersAt1024x768, EachFitsTheScreenAndSaysWhatItChoosesInChinese)
{
    EXPECT_ON_OWN_SCREEN(RunEveryChooser("Chinese", ""));
}

// A window manager may shrink a window that asks for more than the screen
// (openbox does); without one each shows as large as it asks to be.
TEST(ChoosersAt1024x768, EachAsksForNoMoreThanTheScreen)
{
    EXPECT_EXIT(RunOnOwnScreen([] { RunEveryChooser("English", "-bare"); }, false), ::testing::ExitedWithCode(0), "");
}
