#pragma once

// The module windows' workstation over one analysed demo case of `leads`
// leads, for the QT-dispersion and ST-level window tests.

#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"

class ModuleWindowCase : public ModuleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModuleWindowTest::SetUp());
        UseFolderAsProgramFolder();
        caseFolder = MakeAnalysedCase(folder, kCaseId, leads);
        ASSERT_FALSE(caseFolder.empty());
        OpenWorkstation("Corvella");
        host->info.SampleFasion = leads == 12 ? "10" : leads == 15 ? "20" : "30";
    }

    int leads = 12;
};
