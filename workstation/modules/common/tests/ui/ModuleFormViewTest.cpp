// The common commands of a module form in a window of 1024 x 768: every
// command inside the window, the conclusion's term rules, the print-style
// button only while the template folder holds a template, the choice of an
// own template kept in Settings.ini, the electronic report and Send from
// the form, a Print refused for want of a printer told in the status bar
// and the log, in English and Chinese (screenshots module-form-*.png).
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/core/tests/support/UserNotices.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"
#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/common/ui/CModuleLeadColumn.h"
#include "workstation/review/tests/ReviewCaseSupport.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

// The document templates are linked in with the start page's windows, which
// name the application object; these tests never open them.
class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

using Store = CSystemSettingStore;

// A module form whose page is a frame and its conclusion.
class TestForm : public CModuleFormView {
public:
    using CModuleFormView::CModuleFormView;
    int ReportPart() const override { return part; }
    int part = 0;

protected:
    bool GatherReport(ModuleReportJob& job, std::string&) override
    {
        job.drawPage = [text = job.conclusion](CReportDC& dc, const ReportRect& page, int) {
            dc.Rectangle(page.left + 300, page.top + 300, page.right - 300, page.bottom - 300);
            dc.TextOut(400, 400, text);
            return true;
        };
        return true;
    }
};

// The texts the main window's status bar is given, while it lives.
class StatusTexts {
public:
    StatusTexts()
    {
        SetStatusTextSink([this](const std::string& text) { texts.push_back(text); });
    }
    ~StatusTexts() { SetMainWindowSink(nullptr); }
    // What the status bar shows now.
    std::string Shown() const { return texts.empty() ? std::string() : texts.back(); }

    std::vector<std::string> texts;
};

// While it lives, the print system answers nowhere: no printer is installed.
class NoPrintSystem {
public:
    NoPrintSystem()
    {
        setenv("CUPS_SERVER", "127.0.0.1:1", 1);
        cupsSetServer("127.0.0.1:1");
    }
    ~NoPrintSystem()
    {
        unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
};

class ModuleForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        ASSERT_GT(g_language.Load("English"), 0);
        SetProgramFolder(folder.Path());
        const std::string caseFolder = MakeAnalysedCase(folder, "0000001", 12);
        ASSERT_FALSE(caseFolder.empty());
        host.info.CaseID = "0000001";
        host.info.CaseName = "Alice Smith";
        host.programFolder = folder.Path() + "/";
        host.archiveFolder = folder.Path();
        saved[0] = Store::SingleReport;
        saved[1] = Store::NoPaper;
        saved[2] = Store::PrintPic;
        saved[3] = Store::PicRptType;
        savedFolder = Store::PrintSavePath;
    }
    void TearDown() override
    {
        Store::SingleReport = saved[0];
        Store::NoPaper = saved[1];
        Store::PrintPic = saved[2];
        Store::PicRptType = saved[3];
        Store::PrintSavePath = savedFolder;
        if (frame != nullptr)
            frame->Destroy();
        RunEventLoopFor(150);
        g_language.Load("English");
        SetProgramFolder("");
    }

    TestForm* Open(const std::string& module)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Module", wxPoint(0, 0), wxSize(1024, 768));
        const ModuleDescriptor* m = host.registry.FindById(module);
        form = new TestForm(frame, host, *m, 12, ModuleFormOptions {true, true, true});
        // The state of the case a module view's load hands its form.
        auto state = std::make_shared<CCaseReadState>();
        EXPECT_TRUE(ReadModuleCaseState(host, *state));
        form->SetCaseState(state);
        form->ContentPanel()->SetBackgroundColour(*wxWHITE);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(form, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        RunEventLoopFor(150);
        return form;
    }

    TempFolder folder;
    TestModuleHost host;
    wxFrame* frame = nullptr;
    TestForm* form = nullptr;
    // The settings a test changes, put back afterwards.
    int saved[4] = {};
    std::string savedFolder;
};

} // namespace

TEST_F(ModuleForm, EveryCommandInsideAWindowOf1024By768InBothLanguages)
{
    ASSERT_TRUE(host.AddReportTemplate("HRT", "Own"));
    for (const char* language : {"English", "Chinese"}) {
        ASSERT_GT(g_language.Load(language), 0);
        Open("hrt"); // a module with templates and Send
        form->SetConclusion("Sinus rhythm");
        const wxRect client = frame->GetClientRect();
        for (int id : {TestForm::kIdInsert, TestForm::kIdClear, TestForm::kIdEditDictionary, TestForm::kIdDictionary,
                       TestForm::kIdPreview, TestForm::kIdPrint, TestForm::kIdPrintStyle, TestForm::kIdSend,
                       TestForm::kIdClose}) {
            wxWindow* button = frame->FindWindow(id);
            ASSERT_NE(button, nullptr) << id;
            const wxRect r(frame->ScreenToClient(button->GetScreenPosition()), button->GetSize());
            EXPECT_TRUE(client.Contains(r)) << language << " command " << id;
            EXPECT_FALSE(static_cast<wxButton*>(button)->GetLabel().IsEmpty()) << id;
        }
        SaveWindowPicture(frame, std::string("module-form-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        frame->Destroy();
        frame = nullptr;
        RunEventLoopFor(150);
    }
}

TEST_F(ModuleForm, TermsGoOnANewLineWhileTheConclusionStaysUnder1000Characters)
{
    Open("stle");
    form->SetConclusion("Sinus rhythm");
    EXPECT_TRUE(form->OnTermSelected("ST normal"));
    EXPECT_EQ(form->GetConclusion(), "Sinus rhythm\r\nST normal");
    // 995 characters and a term of 5: 995 is not below 1000 - 5.
    form->SetConclusion(std::string(995, 'x'));
    EXPECT_FALSE(form->OnTermSelected("abcde"));
    EXPECT_EQ(form->GetConclusion().size(), 995u);
    form->SetConclusion(std::string(990, 'x'));
    EXPECT_TRUE(form->OnTermSelected("abcd"));
    form->OnClear();
    EXPECT_EQ(form->GetConclusion(), "");
}

TEST_F(ModuleForm, TheTemplateChoiceIsKeptInSettingsIni)
{
    const std::string templates = folder.Path() + "/ReportTemplate/FCG_A";
    fs::create_directories(templates);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(WriteFileAtomically(templates + "/T" + std::to_string(100 + i) + ".rpt", "paper:210,297\r\n"));
    Open("fcg");
    const std::vector<std::string> files = form->TemplateFiles();
    ASSERT_EQ(files.size(), 16u); // a 20th template is not offered
    {
        wxMenu menu;
        const int system = form->BuildPrintStyleMenu(menu);
        EXPECT_EQ(system, 40205 - 20000);
        EXPECT_TRUE(menu.IsChecked(system)); // nothing chosen: the system template
        wxMenuItem* own = menu.FindItemByPosition(2);
        ASSERT_TRUE(own->IsSubMenu());
        ASSERT_EQ(own->GetSubMenu()->GetMenuItemCount(), 16u);
        EXPECT_EQ(own->GetSubMenu()->FindItemByPosition(0)->GetItemLabelText(), "T100"); // no folder, no ".rpt"
    }
    EXPECT_EQ(form->SelfTemplateName(), "");
    form->OnSelectOwnTemplate(3);
    EXPECT_EQ(form->SelfTemplateName(), "T103");
    {
        wxMenu menu;
        const int system = form->BuildPrintStyleMenu(menu);
        EXPECT_FALSE(menu.IsChecked(system));
        EXPECT_TRUE(menu.IsChecked(TestForm::kIdOwnTemplate + 3));
    }
    EXPECT_EQ(CIniFile(folder.Path() + "/Settings.ini").GetString("PRINT_STYLE_12", "SelfRptName_FCG_A", ""), "T103");
    form->OnSystemTemplate();
    EXPECT_EQ(form->SelfTemplateName(), "");
    EXPECT_EQ(CIniFile(folder.Path() + "/Settings.ini").GetString("PRINT_STYLE_12", "SelfRptName_FCG_A", "x"), "");
    // A choice whose file went meanwhile changes nothing.
    wxMenu menu;
    form->BuildPrintStyleMenu(menu);
    fs::remove(templates + "/T105.rpt");
    form->OnSelectOwnTemplate(5);
    EXPECT_EQ(form->SelfTemplateName(), "");
}

TEST_F(ModuleForm, ThePrintStyleButtonShowsOnlyWhileTheFolderHoldsATemplate)
{
    // FCG: page A's folder holds a template, page B's has none.
    ASSERT_TRUE(host.AddReportTemplate("FCG_A", "Own"));
    fs::create_directories(folder.Path() + "/ReportTemplate/FCG_B");
    Open("fcg");
    wxWindow* style = frame->FindWindow(TestForm::kIdPrintStyle);
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(style->IsShownOnScreen());
    EXPECT_TRUE(
        frame->GetClientRect().Contains(wxRect(frame->ScreenToClient(style->GetScreenPosition()), style->GetSize())));
    form->part = 1;
    form->UpdatePrintStyleButton();
    EXPECT_FALSE(style->IsShown());
    form->part = 0;
    form->UpdatePrintStyleButton();
    EXPECT_TRUE(style->IsShown());
    frame->Destroy();
    frame = nullptr;
    RunEventLoopFor(150);
    // A folder with other files only, or none at all: hidden.
    fs::create_directories(folder.Path() + "/ReportTemplate/QT");
    ASSERT_TRUE(WriteFileAtomically(folder.Path() + "/ReportTemplate/QT/notes.txt", "not a template"));
    for (const char* module : {"qt", "hrv"}) {
        Open(module);
        style = frame->FindWindow(TestForm::kIdPrintStyle);
        ASSERT_NE(style, nullptr) << module;
        EXPECT_FALSE(style->IsShown()) << module;
        if (module[0] == 'q')
            SaveWindowPicture(frame, "module-form-no-templates.png");
        frame->Destroy();
        frame = nullptr;
        RunEventLoopFor(150);
    }
}

TEST_F(ModuleForm, TheElectronicReportAndSendFromTheForm)
{
    Open("hrv");
    form->SetConclusion("Normal HRV");
    Store::PrintSavePath = folder.Path() + "/reports";
    Store::PicRptType = 0;
    ASSERT_TRUE(form->ExportElectronicReport());
    int pdfs = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path() + "/reports"))
        pdfs += entry.path().extension() == ".pdf" ? 1 : 0;
    EXPECT_EQ(pdfs, 1);

    // SingleReport: the fixed name, listed and counted.
    Store::SingleReport = 1;
    int asked = 0;
    form->onAsk = [&asked](const wxString&, long) {
        ++asked;
        return wxID_OK;
    };
    form->OnSend();
    EXPECT_TRUE(fs::exists(folder.Path() + "/0000001/HRV.pdf"));
    EXPECT_EQ(host.files, std::vector<std::string> {"HRV.pdf"});
    EXPECT_EQ(host.kinds, std::vector<std::string> {"HRV:  Normal HRV"});
    EXPECT_EQ(CIniFile(folder.Path() + "/0000001/Rptlog.ini").GetInt("RPT_TYPE_NUM", "HRV", 0), 1);
    EXPECT_EQ(asked, 0); // no question before the first Send
    form->OnSend();
    EXPECT_EQ(asked, 1); // a report was sent before: asked, OK
    EXPECT_EQ(CIniFile(folder.Path() + "/0000001/Rptlog.ini").GetInt("RPT_TYPE_NUM", "HRV", 0), 2);
    // No sending channel: said so, nothing counted.
    Store::SingleReport = 0;
    form->OnSend();
    EXPECT_EQ(asked, 3); // the question and the honest "not sent"
    EXPECT_EQ(CIniFile(folder.Path() + "/0000001/Rptlog.ini").GetInt("RPT_TYPE_NUM", "HRV", 0), 2);
}

// Print without any printer: besides the message, the status bar no longer
// says the earlier report was made but that this one was not, and why, and
// the log says so.
TEST_F(ModuleForm, APrintRefusedForWantOfAPrinterIsToldInTheStatusBarAndTheLog)
{
    Open("hrv");
    StatusTexts status;
    Store::PrintSavePath = folder.Path() + "/reports";
    Store::PicRptType = 0;
    ASSERT_TRUE(form->ExportElectronicReport());
    ASSERT_EQ(status.Shown(), "The report was made.");

    NoPrintSystem none;
    std::vector<wxString> messages;
    form->onAsk = [&messages](const wxString& text, long) {
        messages.push_back(text);
        return wxID_OK;
    };
    const size_t logged = ProgramLogText().size();
    wxWindow* print = frame->FindWindow(TestForm::kIdPrint);
    ASSERT_NE(print, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, TestForm::kIdPrint);
    press.SetEventObject(print);
    print->GetEventHandler()->ProcessEvent(press);

    EXPECT_EQ(messages, std::vector<wxString> {"No printer is installed."});
    EXPECT_EQ(status.Shown(), "The report could not be made: No printer is installed.");
    const std::string log = ProgramLogText();
    ASSERT_GT(log.size(), logged);
    const std::string added = log.substr(logged);
    EXPECT_NE(added.find("HRV模块: "), std::string::npos) << added;
    EXPECT_NE(added.find("No printer is installed."), std::string::npos) << added;
}

// The lead-name column draws part of the wave pane: made among a form's
// controls, it takes no number of the form's language section, and the
// controls after it keep their texts.
TEST(ModuleLeadColumn, TakesNoNumberOfTheFormsLanguageSection)
{
    TempFolder folder;
    TempFolder::WriteFile(folder / "Test.ini", "[IDD_TEST_FORM]\nIDC0=Speed:\nIDC1=Previous\nIDC2=Next\n");
    const std::string savedDir = g_languageDir;
    g_languageDir = folder.Path();
    CLanguage language;
    ASSERT_GT(language.Load("Test"), 0);
    g_languageDir = savedDir;

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Module");
    auto* form = new wxPanel(frame);
    auto* speed = new wxStaticText(form, wxID_ANY, "x");
    new CModuleLeadColumn(form, nullptr, 12, "Arial");
    auto* previous = new wxButton(form, wxID_ANY, "x");
    auto* next = new wxButton(form, wxID_ANY, "x");
    TranslateDialog(form, "IDD_TEST_FORM", language);
    EXPECT_EQ(speed->GetLabel(), "Speed:");
    EXPECT_EQ(previous->GetLabel(), "Previous");
    EXPECT_EQ(next->GetLabel(), "Next");
    delete frame;
}
