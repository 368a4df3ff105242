// The ground of the HRV and HRT window tests: an analysed demo case whose
// beat file a test replaces, the module windows' host and an MDI parent
// of 1024 x 768; Open runs the module command as the Analysis menu does.
#pragma once

#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <wx/app.h>
#include <wx/docmdi.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class VariabilityWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        ASSERT_GT(g_language.Load("English"), 0);
        SetProgramFolder(folder.Path());
        caseFolder = MakeAnalysedCase(folder, "0000001", 12);
        ASSERT_FALSE(caseFolder.empty());
        paths = MakeCasePaths(caseFolder);

        manager = new wxDocManager;
        parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Module", wxPoint(0, 0), wxSize(1024, 768));
        wxTheApp->SetTopWindow(parent);
        parent->Show();
        host = std::make_shared<TestModuleHost>();
        host->self = host;
        host->manager = manager;
        host->info.CaseID = "0000001";
        host->info.CaseName = "Alice Smith";
        host->info.SampleFasion = "10";
        host->programFolder = folder.Path() + "/";
        host->archiveFolder = folder.Path();
        RegisterModuleEntries(host->registry);
        RegisterModuleWindows(host->windows);
    }
    void TearDown() override
    {
        if (manager != nullptr)
            manager->CloseDocuments(true);
        RunEventLoopFor(100);
        if (parent != nullptr)
            parent->Destroy();
        RunEventLoopFor(100);
        delete manager;
        g_language.Load("English");
        SetProgramFolder("");
    }

    // Results: the first view of the opened module's document of class Doc.
    template <typename Doc, typename View>
    View* Open(int command)
    {
        EXPECT_EQ(OpenModule(*host, host->registry, command), ModuleOpenResult::Opened);
        RunEventLoopFor(300);
        for (wxDocument* doc : manager->GetDocumentsVector())
            if (dynamic_cast<Doc*>(doc) != nullptr)
                return dynamic_cast<View*>(doc->GetFirstView());
        return nullptr;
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
};
