#pragma once

// The module windows' workstation over one analysed case of `leads` leads
// (the demo recording unless a test makes its own), for the QT-dispersion
// and ST-level window tests.

#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"

class ModuleWindowCase : public ModuleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModuleWindowTest::SetUp());
        UseFolderAsProgramFolder();
        caseFolder = MakeCase();
        ASSERT_FALSE(caseFolder.empty());
        OpenWorkstation("Corvella");
        host->info.SampleFasion = leads == 12 ? "10" : leads == 15 ? "20" : "30";
    }

    // The case kCaseId in the temporary folder. Results: its folder (empty
    // when it could not be made).
    virtual std::string MakeCase() { return MakeAnalysedCase(folder, kCaseId, leads); }

    int leads = 12;
};
