#pragma once

// A main window of 1024 x 768 with a document manager and the module
// registries over one analysed demo case, for the QT-dispersion and
// ST-level window tests: modules open through the registry as the
// Analysis menu does.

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

class ModuleWindowCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        ASSERT_GT(g_language.Load("English"), 0);
        SetProgramFolder(folder.Path());
        caseFolder = MakeAnalysedCase(folder, "0000001", leads);
        ASSERT_FALSE(caseFolder.empty());
        manager = new wxDocManager;
        parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Corvella", wxPoint(0, 0), wxSize(1024, 768));
        wxTheApp->SetTopWindow(parent);
        parent->Show();
        host = std::make_shared<TestModuleHost>();
        host->self = host;
        host->manager = manager;
        host->info.CaseID = "0000001";
        host->info.CaseName = "Alice Smith";
        host->info.SampleFasion = leads == 12 ? "10" : leads == 15 ? "20" : "30";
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

    // The open document of class Doc after the module command; null when
    // none opened.
    template <typename Doc>
    Doc* Open(int command)
    {
        EXPECT_EQ(OpenModule(*host, host->registry, command), ModuleOpenResult::Opened);
        RunEventLoopFor(300);
        for (wxDocument* doc : manager->GetDocumentsVector())
            if (auto* found = dynamic_cast<Doc*>(doc))
                return found;
        return nullptr;
    }
    void Close()
    {
        manager->CloseDocuments(true);
        RunEventLoopFor(200);
    }

    int leads = 12;
    TempFolder folder;
    std::string caseFolder;
    wxDocManager* manager = nullptr;
    wxDocMDIParentFrame* parent = nullptr;
    std::shared_ptr<TestModuleHost> host;
};
