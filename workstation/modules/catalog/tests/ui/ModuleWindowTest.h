#pragma once

// The ground of the module window tests: English loaded, a temporary
// archive folder for the test's case and, once the case is made, a main
// window of 1024 x 768 with a document manager and the module windows'
// host on case "0000001" of Alice Smith, every module registered as the
// workstation registers them. Modules open through their command as the
// Analysis menu opens them.

#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/modalhook.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// Answers every modal dialog with OK at once and counts them, while it
// lives.
class DialogAnswers : public wxModalDialogHook {
public:
    DialogAnswers() { Register(); }
    ~DialogAnswers() override { Unregister(); }
    int shown = 0;

protected:
    int Enter(wxDialog*) override
    {
        ++shown;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

class ModuleWindowTest : public ::testing::Test {
protected:
    static constexpr const char* kCaseId = "0000001";

    void SetUp() override
    {
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        ASSERT_GT(g_language.Load("English"), 0);
    }
    void TearDown() override
    {
        if (manager != nullptr)
            manager->CloseDocuments(true);
        RunEventLoopFor(100);
        // The frame goes at the next idle time; the manager must outlive it.
        if (parent != nullptr)
            parent->Destroy();
        RunEventLoopFor(100);
        delete manager;
        g_language.Load("English");
        if (ownProgramFolder)
            SetProgramFolder("");
    }

    // The temporary folder as the program's folder until the test ends.
    void UseFolderAsProgramFolder()
    {
        SetProgramFolder(folder.Path());
        ownProgramFolder = true;
    }

    // The main window titled `title` (dressed by `dress` before it shows)
    // and the host on case kCaseId in the temporary folder.
    void OpenWorkstation(const char* title, const std::function<void(wxDocMDIParentFrame&)>& dress = {})
    {
        manager = new wxDocManager;
        parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, title, wxPoint(0, 0), wxSize(1024, 768));
        if (dress)
            dress(*parent);
        wxTheApp->SetTopWindow(parent);
        parent->Show();
        host = std::make_shared<TestModuleHost>();
        host->self = host;
        host->manager = manager;
        host->info.CaseID = kCaseId;
        host->info.CaseName = "Alice Smith";
        host->info.SampleFasion = "10";
        host->archiveFolder = folder.Path();
        host->programFolder = folder.Path() + "/";
        RegisterModuleEntries(host->registry);
        RegisterModuleWindows(host->windows);
    }

    // Runs module command `command` and lets the windows settle for
    // `settle_ms`. Results: the open document of class Doc; null when none
    // opened.
    template <typename Doc>
    Doc* OpenDocument(int command, int settle_ms = 300)
    {
        EXPECT_EQ(OpenModule(*host, host->registry, command), ModuleOpenResult::Opened);
        RunEventLoopFor(settle_ms);
        for (wxDocument* doc : manager->GetDocumentsVector())
            if (auto* found = dynamic_cast<Doc*>(doc))
                return found;
        return nullptr;
    }
    // Results: the first view of the opened module's document of class Doc.
    template <typename Doc, typename View>
    View* OpenView(int command, int settle_ms = 300)
    {
        Doc* doc = OpenDocument<Doc>(command, settle_ms);
        return doc != nullptr ? dynamic_cast<View*>(doc->GetFirstView()) : nullptr;
    }

    void Close()
    {
        manager->CloseDocuments(true);
        RunEventLoopFor(200);
    }

    TempFolder folder;
    std::string caseFolder;
    CasePaths paths;
    wxDocManager* manager = nullptr;
    wxDocMDIParentFrame* parent = nullptr;
    std::shared_ptr<TestModuleHost> host;

private:
    bool ownProgramFolder = false;
};
