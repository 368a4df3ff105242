// module_case: computes (or reads) the results of an analysis module for a
// case folder, as the module's window shows them, and prints them as
// "name=value" lines with the unit in the name.
//
//   module_case <case folder> <MODULE> [Leads=12|15|18]
//
// MODULE is a module of the registry (fcg, hfecg, qt, hrv, stle, hrt,
// pmecg, twa, saecg, vcg, tvcg). Every run prints the module and the case
// summary of its lead system first (module=, case_beats=,
// case_recording_s=, case_mean_heart_rate_bpm=), then the module's own
// lines; a module without a calculation of its own says results=none. The folder holds the analysis
// files (tools/reanalyse_case writes them). Exit status 0 on success, 1
// for a usage error, 2 when the case cannot be read (a summary that counts
// beats its beat file does not hold is damaged: nothing is printed), 3
// when the module's results are not in this version yet; the reason goes
// to stderr.
#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/common/ModuleRegistry.h"

#include <cstdio>
#include <string>

namespace {

int Usage(const CModuleRegistry& registry)
{
    std::string modules;
    for (const ModuleDescriptor& m : registry.Modules())
        modules += (modules.empty() ? "" : "|") + m.id;
    std::fprintf(stderr, "usage: module_case <case folder> <%s> [Leads=12|15|18]\n", modules.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    if (argc < 3 || argc > 4)
        return Usage(registry);
    const std::string folder = argv[1];
    const ModuleDescriptor* module = registry.FindById(argv[2]);
    if (module == nullptr)
        return Usage(registry);
    int leads = 12;
    if (argc == 4) {
        const std::string a = argv[3];
        if (a != "Leads=12" && a != "Leads=15" && a != "Leads=18")
            return Usage(registry);
        leads = std::stoi(a.substr(6));
    }
    if (module->Frank())
        leads = 3;

    // The module works on a copy of one state of the case folder; the files
    // it writes go in place as one set, or none of them does. When another
    // writer put the folder in place first, the work is done again on the
    // newer state.
    const int system = module->Frank() ? kFrankLeads : kWilsonLeads;
    CaseSummary summary;
    bool summarised = false;
    bool worked = false;
    int status = 2;
    ModuleResults lines;
    std::string error;
    const bool ok = DoStagedWork(
        folder, kModuleStageKind,
        [&](const CStagedCaseFolder& stage, std::string& why) {
            summarised = worked = false;
            const std::string& copy = stage.Work();
            const CasePaths paths = stage.Paths();
            if (const std::string cut = CutAnalysisFile(paths, system, leads); !cut.empty()) {
                why = "the analysis of the case is incomplete (" + cut + "); analyse the case again";
                return false;
            }
            // The summary of the module's lead system, computed from the beat
            // and sample files when the case has none. One that counts beats
            // the beat file does not hold is damaged, whatever the module.
            summary = CaseSummary {};
            if (ReadCaseSummary(paths.summary[system], summary)) {
                if (std::string damaged = DamagedSummaryCount(paths.summary[system], summary, paths.beats[system]);
                    !damaged.empty()) {
                    for (size_t at = damaged.find(copy); at != std::string::npos; at = damaged.find(copy, at))
                        damaged.replace(at, copy.size(), folder);
                    why = damaged;
                    return false;
                }
            } else {
                CCalcCom calc(leads, paths);
                calc.Calc(paths.beats[system], paths.filtered[system], module->Frank() ? "Frank" : "Wilson");
                summary = calc.Summary();
                if (summary.m_nBeats <= 0) {
                    why = "no beats in " + folder + " (run the analysis first)";
                    return false;
                }
            }
            summarised = true;
            if (!module->hasResults) {
                status = 0; // nothing of the module's own to put in place
                return false;
            }
            const ModuleResultsFunction* results = registry.Results(module->index);
            if (results == nullptr) {
                status = 3;
                why = "the " + module->id + " results are not in this version yet";
                return false;
            }
            lines.clear();
            if (!(*results)(paths, leads, lines, why)) {
                // Named as the case's files: the copy is no place the user knows.
                for (size_t at = why.find(copy); at != std::string::npos; at = why.find(copy, at))
                    why.replace(at, copy.size(), folder);
                return false;
            }
            worked = true;
            return true;
        },
        &error);
    if (summarised) {
        std::printf("module=%s\n", module->id.c_str());
        std::printf("case_beats=%d\n", summary.m_nBeats);
        std::printf("case_recording_s=%d\n", summary.m_nSeconds);
        std::printf("case_mean_heart_rate_bpm=%d\n", summary.m_nMeanHR);
    }
    if (!ok && summarised && status == 0) {
        std::printf("results=none\n");
        return 0;
    }
    if (!ok) {
        std::fprintf(stderr, "module_case: %s%s\n", worked ? "the results are not put in place: " : "", error.c_str());
        return status == 3 ? 3 : 2;
    }
    for (const auto& [name, value] : lines)
        std::printf("%s=%s\n", name.c_str(), value.c_str());
    return 0;
}
