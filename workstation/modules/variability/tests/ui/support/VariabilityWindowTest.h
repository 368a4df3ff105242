// The ground of the HRV and HRT window tests: an analysed demo case whose
// beat file a test replaces, in the module windows' workstation.
#pragma once

#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"

class VariabilityWindowTest : public ModuleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModuleWindowTest::SetUp());
        UseFolderAsProgramFolder();
        caseFolder = MakeAnalysedCase(folder, kCaseId, 12);
        ASSERT_FALSE(caseFolder.empty());
        paths = MakeCasePaths(caseFolder);
        OpenWorkstation("Module");
    }
};
