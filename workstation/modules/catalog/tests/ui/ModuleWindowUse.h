#pragma once

// What the module window tests do with a window once it stands, and how
// they look at its case folder.

#include "platform/AtomicFile.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/casestore/tests/support/FolderFiles.h"
#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/latepotential/CVlpAnalysis.h"
#include "workstation/modules/latepotential/ui/CVLPFormView.h"
#include "workstation/modules/repolarisation/ui/CPMECGForm.h"
#include "workstation/modules/repolarisation/ui/CQTWaveView.h"
#include "workstation/modules/repolarisation/ui/CQtForm.h"
#include "workstation/modules/repolarisation/ui/CSTLEWaveView.h"
#include "workstation/modules/repolarisation/ui/CStleForm.h"
#include "workstation/modules/spectral/ui/FcgTabView.h"
#include "workstation/modules/spectral/ui/FcgView.h"
#include "workstation/modules/spectral/ui/HfecgView.h"
#include "workstation/modules/variability/ui/CHRTView.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"
#include "workstation/modules/variability/ui/CHRVView.h"
#include "workstation/modules/vector/ui/CTvcgFormView.h"
#include "workstation/modules/vector/ui/CVcgForm.h"

#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// What a user does in a window once it stands: steps, pages, clicks,
// other tabs, other leads; each reads the case again.
inline void UseTheWindow(CModuleFormView* form)
{
    if (auto* hrt = dynamic_cast<CHRTForm*>(form)) {
        hrt->OnNext();
        hrt->OnPrevious();
    } else if (auto* hfecg = dynamic_cast<CHFEcgForm*>(form)) {
        hfecg->OnNext();
        hfecg->OnNextGroup();
    } else if (auto* fcg = dynamic_cast<CFcgForm*>(form)) {
        fcg->SelectTab(1);
        fcg->TabView(1)->ChooseLeadCommand(247);
    } else if (auto* tvcg = dynamic_cast<CTvcgFormView*>(form)) {
        tvcg->OnNext();
    } else if (auto* saecg = dynamic_cast<CVLPFormView*>(form)) {
        saecg->ToggleBeat(0);
        saecg->ToggleBeat(0);
        saecg->SetFilter(CVlpAnalysis::kFilter40Hz);
    } else if (auto* qt = dynamic_cast<CQtForm*>(form)) {
        qt->Wave()->ChooseCentreBeat(4);
    } else if (auto* stle = dynamic_cast<CStleForm*>(form)) {
        stle->Trend()->SetCursorBeat(2);
        stle->Trend()->ShowPage(0);
    } else if (auto* pmecg = dynamic_cast<CPMECGForm*>(form)) {
        pmecg->ShowPage(2);
    } else if (auto* vcg = dynamic_cast<CVcgForm*>(form)) {
        vcg->SelectTab(1);
    } else if (auto* hrv = dynamic_cast<CHRVForm*>(form)) {
        hrv->Tabs()->SetSelection(1);
    }
}

// A re-analysis put in place: the next analysis finds one beat fewer in
// either lead system (the first record of each beat file gone).
inline void PutReanalysisInPlace(const std::string& caseFolder)
{
    CStagedCaseFolder stage;
    ASSERT_TRUE(stage.Begin(caseFolder, kAnalysisStageKind));
    for (const std::string& beats : {stage.Paths().beats[kWilsonLeads], stage.Paths().beats[kFrankLeads]}) {
        std::string records;
        ASSERT_EQ(ReadWholeFile(beats, records), FileReadResult::Ok);
        std::filesystem::remove(beats);
        ASSERT_TRUE(WriteFileAtomically(beats, records.substr(504)));
    }
    ASSERT_TRUE(stage.Commit());
}

// The files a module keeps of its own, which the analysis does not make
// for it.
inline std::vector<const char*> OwnResults(const ModuleDescriptor& module)
{
    switch (module.index) {
    case kModuleFcg:
        return {"FcgDiag.kdx"};
    case kModuleHfecg:
        return {"hfe.kdx"};
    case kModuleHrt:
        return {"hrt.kdx"};
    case kModulePmecg:
        return {"pacepm.kdx", "pacecls.kdx"};
    case kModuleVcg:
        return {"vcgrpt.kdx"};
    default:
        return {};
    }
}

// An analysed case that `module` never opened: none of its own results
// (OwnResults); for the HRT window, a beat file of three turbulence events
// (and no summary), so that it has events to show and print.
inline void MakeCaseUnseenBy(const ModuleDescriptor& module, const std::string& caseFolder)
{
    for (const char* name : OwnResults(module))
        std::filesystem::remove(caseFolder + "/" + name);
    if (module.index == kModuleHrt) {
        const CasePaths paths = MakeCasePaths(caseFolder);
        beatfiles::WriteBeats(paths.beats[kWilsonLeads], beatfiles::TurbulenceBeats(3));
        std::filesystem::remove(paths.summary[kWilsonLeads]);
    }
}
