// The program's message boxes as a new user meets them, in each interface
// language: every button a box shows reads the language's own text, and a
// box that tells a success shows as one. The boxes of the start-up's
// census of the case folders (the question and its answer) and the box
// that refuses a folder that is not there are opened for real; pictures of
// each go to build/test-artifacts/box-<language>-<n>.png.
//
// What went wrong before: in the Chinese interface the box that refuses a
// missing folder had an "OK" button (the toolkit labels buttons in the
// system's language); "8 of the 8 case folders are listed again as cases."
// came with a warning's icon.
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/COutlookBar.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/CorvellaProgram.h"
#include "workstation/app/tests/support/PacedSteps.h"
#include "workstation/app/tests/support/VirtualScreen.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/settings/ui/CSettingsPagePanel.h"
#include "workstation/settings/ui/CSystemSettingDlg.h"

#include <wx/control.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace fs = std::filesystem;

namespace {

constexpr int kCaseFolders = 3;

// A box as it opened: its text, the labels of the buttons its style
// shows (by the language key that names each) and its icon.
struct OpenedBox {
    std::string text;
    std::map<std::string, wxString> buttons;
    long icon = 0;
};

// A label as the user reads it: without its mnemonic mark, whether the
// language's ("&") or the toolkit's ("_").
wxString Shown(const wxString& label)
{
    wxString shown = wxControl::RemoveMnemonics(label);
    shown.Replace("_", "");
    return shown;
}

// Watches every message box the program opens. Registered before the
// program starts, it sees each box after the program's own preparations
// (the last hook registered is asked first); each box is then shown for
// real, pictured and answered Yes or OK from its own loop.
class BoxWatch : public wxModalDialogHook {
public:
    explicit BoxWatch(std::string language) : m_language(std::move(language)) { Register(); }
    std::vector<OpenedBox> boxes;
    size_t closed = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (box == nullptr)
            return wxID_NONE;
        // The class library's own box enters twice: as itself and as a dialog.
        if (m_open[dialog]++ > 0)
            return wxID_NONE;
        OpenedBox opened;
        opened.text = box->GetMessage().utf8_string();
        opened.icon = box->GetEffectiveIcon();
        const long style = box->GetMessageDialogStyle();
        if ((style & wxYES_NO) != 0) {
            opened.buttons["IDS_TXT_YES"] = Shown(box->GetYesLabel());
            opened.buttons["IDS_TXT_NO"] = Shown(box->GetNoLabel());
        } else {
            opened.buttons["IDS_BTN_OK"] = Shown(box->GetOKLabel());
        }
        if ((style & wxCANCEL) != 0)
            opened.buttons["IDS_TXT_CANCEL"] = Shown(box->GetCancelLabel());
        boxes.push_back(opened);
        const std::string picture = "box-" + m_language + "-" + std::to_string(boxes.size()) + ".png";
        const bool question = (style & wxYES_NO) != 0;
        // Pictured once the toolkit has drawn it, then answered.
        // The watch owns the timer; its handler holds it by its address.
        auto owned = std::make_unique<wxTimer>();
        wxTimer* timer = owned.get();
        auto ticks = std::make_shared<int>(0);
        timer->Bind(wxEVT_TIMER, [dialog, timer, ticks, picture, question](wxTimerEvent&) {
            const wxRect shown = ShownRect(dialog);
            if (shown.IsEmpty() && ++*ticks < 50)
                return;
            timer->Stop();
            if (dynamic_cast<wxGenericMessageDialog*>(dialog) != nullptr) {
                SaveWindowPicture(dialog, picture);
            } else {
                const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
                fs::create_directories(folder);
                EXPECT_TRUE(
                    GrabScreenRect(shown).SaveFile(wxString::FromUTF8(folder + "/" + picture), wxBITMAP_TYPE_PNG))
                    << picture;
            }
            Answer(dialog, question ? wxID_YES : wxID_OK);
        });
        timer->Start(200);
        m_timers.push_back(std::move(owned));
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        const auto open = m_open.find(dialog);
        if (open != m_open.end() && --open->second <= 0) {
            m_open.erase(open);
            ++closed;
        }
    }

private:
    // Where a box shows on the screen, once it does: the toolkit's own box
    // is a window the class library knows only by its handle.
    static wxRect ShownRect(wxDialog* dialog)
    {
        if (dynamic_cast<wxGenericMessageDialog*>(dialog) != nullptr)
            return dialog->IsShownOnScreen() ? dialog->GetScreenRect() : wxRect();
        using Window = void* (*)(void* widget);
        using Mapped = int (*)(void* widget);
        using Origin = int (*)(void* window, int* x, int* y);
        using Extent = int (*)(void* widget);
        static const auto window = reinterpret_cast<Window>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        static const auto mapped = reinterpret_cast<Mapped>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
        static const auto origin = reinterpret_cast<Origin>(dlsym(RTLD_DEFAULT, "gdk_window_get_origin"));
        static const auto width = reinterpret_cast<Extent>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
        static const auto height = reinterpret_cast<Extent>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
        void* widget = dialog->GetHandle();
        if (!window || !mapped || !origin || !width || !height || widget == nullptr || !mapped(widget) ||
            window(widget) == nullptr)
            return wxRect();
        int x = 0, y = 0;
        origin(window(widget), &x, &y);
        return wxRect(x, y, width(widget), height(widget));
    }

    // Ends a box: the class library's own by its modal loop, the toolkit's
    // by the answer of its dialog.
    static void Answer(wxDialog* dialog, int answer)
    {
        if (dynamic_cast<wxGenericMessageDialog*>(dialog) != nullptr) {
            dialog->EndModal(answer);
            return;
        }
        using Respond = void (*)(void* dialog, int response);
        static const auto respond = reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        ASSERT_NE(respond, nullptr);
        // GTK_RESPONSE_OK and GTK_RESPONSE_YES.
        respond(dialog->GetHandle(), answer == wxID_YES ? -8 : -5);
    }

    std::string m_language;
    std::map<wxDialog*, int> m_open;
    std::vector<std::unique_ptr<wxTimer>> m_timers;
};

// A program folder as installed in the language given, whose case
// database went while its case folders stayed.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& language)
    {
        for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name == "Language" || entry.path().extension() == ".jpg" || entry.path().extension() == ".sys")
                fs::copy(entry.path(), fs::path(Dir()) / name, fs::copy_options::recursive);
        }
        TempFolder::WriteFile(m_folder / "Settings.ini",
                              "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=" + language + "\n");
        CRegistryStore registry(Config());
        EXPECT_TRUE(registry.SetString("Version", "Versioninfo", "V2.0.2"));
        for (int n = 1; n <= kCaseFolders; ++n) {
            const std::string folder = "Archive/000000" + std::to_string(n);
            fs::create_directories(m_folder / folder);
            TempFolder::WriteFile(m_folder / (folder + "/" + CaseMember::kRaw[kWilsonLeads]), std::string(64, '\0'));
        }
    }
    std::string Dir() const { return m_folder.Path(); }
    std::string Config() const { return m_folder / "config/Norvane/Corvel V2.0.2"; }

private:
    TempFolder m_folder;
};

CSystemSettingDlg* OpenSettings()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<CSystemSettingDlg*>(window); dialog != nullptr && dialog->IsModal())
            return dialog;
    return nullptr;
}

void RunTheBoxes(const std::string& language)
{
    VirtualScreen screen(1024, 768);
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start";
    ProgramFolder program(language);
    // The texts the language file gives, read apart from the program.
    const std::string savedDir = g_languageDir;
    g_languageDir = program.Dir() + "/Language";
    CLanguage texts;
    ASSERT_GT(texts.Load(language), 0);
    g_languageDir = savedDir;
    const std::string missing = program.Dir() + "/no such folder";

    BoxWatch watch(language);
    ASSERT_TRUE(EnterWorkstation<CCorvellaProgram>(program.Dir(), program.Config()));
    CQuillon2App& app = wxGetApp();
    ASSERT_TRUE(app.CallOnInit());
    ASSERT_NE(app.m_startFrame, nullptr);
    const size_t startupBoxes = watch.boxes.size();

    RunProgramSteps(
        Steps {
            Do([&] {
                wxTheApp->CallAfter(
                    [&app] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemSettings); });
            }),
            Until("System Settings", [] { return OpenSettings() != nullptr && OpenSettings()->IsShown(); }),
            Do([&] {
                CSystemSettingDlg* dialog = OpenSettings();
                dialog->ShowPage(SettingsPage::Backup);
                auto* field = dynamic_cast<wxTextCtrl*>(dialog->PageOf(SettingsPage::Backup)->ControlOf("SavePath"));
                ASSERT_NE(field, nullptr);
                field->ChangeValue(wxString::FromUTF8(missing));
                // OK refuses the folder in a box and keeps the dialog open.
                dialog->CallAfter([dialog] { EXPECT_FALSE(dialog->OnOk()); });
            }),
            Until("the refusal answered", [&] { return watch.closed > startupBoxes; }),
            Do([] { OpenSettings()->EndModal(wxID_CANCEL); }),
            Until("System Settings closed", [] { return OpenSettings() == nullptr; }),
            Do([&app] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemExit); }),
        },
        400);

    // Each road's box: what it tells, and whether that is a success.
    const std::string count = std::to_string(kCaseFolders);
    const struct {
        std::string text;
        bool success;
    } roads[] = {
        {texts.GetString("IDS_TXT_DB_ASK_RELIST", {count}), false},
        {texts.GetString("IDS_TXT_DB_RELISTED", {count, count}), true},
        {texts.GetString("IDS_TXT_NOSUCHFOLDER", {missing}), false},
    };
    ASSERT_EQ(watch.boxes.size(), std::size(roads));
    for (size_t i = 0; i < watch.boxes.size(); ++i) {
        const OpenedBox& box = watch.boxes[i];
        SCOPED_TRACE(language + " box " + std::to_string(i + 1) + ": " + box.text);
        // The box wraps its lines.
        std::string text = box.text;
        for (char& c : text)
            c = c == '\n' ? ' ' : c;
        EXPECT_NE(text.find(roads[i].text.substr(0, 20)), std::string::npos);
        EXPECT_FALSE(box.buttons.empty());
        for (const auto& [key, label] : box.buttons)
            EXPECT_EQ(label, Shown(wxString::FromUTF8(texts.GetString(key)))) << key;
        if (roads[i].success)
            EXPECT_EQ(box.icon, wxICON_INFORMATION) << "a success told with another icon";
        else
            EXPECT_NE(box.icon, wxICON_INFORMATION) << "a warning told as a success";
    }
}

} // namespace

TEST(MessageBoxes, SpeakTheInterfaceLanguageAndTellASuccessAsOneInEnglish)
{
    RunTheBoxes("English");
}

TEST(MessageBoxes, SpeakTheInterfaceLanguageAndTellASuccessAsOneInChinese)
{
    RunTheBoxes("Chinese");
}
