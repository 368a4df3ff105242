#include "workstation/modules/common/ModuleSend.h"

#include "platform/IniFile.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/FileUtils.h"
#include "workstation/report/ReportExportSupport.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* kCountSection = "RPT_TYPE_NUM";

std::string RptlogPath(const std::string& caseFolder)
{
    return caseFolder + "/Rptlog.ini";
}

} // namespace

int ModuleReportCount(const std::string& caseFolder, const ModuleDescriptor& module)
{
    if (module.rptlogKey.empty())
        return 0;
    return std::max(0, CIniFile(RptlogPath(caseFolder)).GetInt(kCountSection, module.rptlogKey, 0));
}

int ModuleReportCount(const CCaseReadState& state, const ModuleDescriptor& module)
{
    return state.IsOpen() ? ModuleReportCount(CCaseReadStateDoor::Folder(state), module) : 0;
}

std::string ModuleSendFileName(const ModuleDescriptor& module, const CASE_INFO& info, bool singleReport)
{
    const std::string name = singleReport ? module.sendName : GetReportNameSuffix(info, module.sendSuffix);
    return IsPlainFileName(name) ? name : module.sendName;
}

std::string ModuleReportListLine(const ModuleDescriptor& module, const std::string& text)
{
    std::string line = module.listLine;
    const size_t at = line.find("%s");
    if (at != std::string::npos)
        line.replace(at, 2, text);
    return line;
}

bool SendModuleReport(const ModuleReportJob& job, const std::string& text, bool singleReport,
                      const ReportHandOver& handOver, std::vector<std::string>& files, std::vector<std::string>& kinds,
                      ModuleSendOutcome& outcome, std::string& error)
{
    outcome = {};
    if (job.module == nullptr || !job.module->HasSend()) {
        error = "this module has no Send";
        return false;
    }
    const ModuleDescriptor& module = *job.module;
    if (job.caseState == nullptr || !job.caseState->IsOpen()) {
        error = "no case was read";
        return false;
    }
    CCaseReadState& state = *job.caseState;
    // Rule 4: a report of the state read goes into no other.
    if (const CaseSaveOutcome refused = SaveRefusalOf(state.Since()); refused != CaseSaveOutcome::Saved) {
        outcome.caseSave = refused;
        error = CaseSaveRefusalText(refused, state.CaseFolder());
        return false;
    }
    const std::string name = ModuleSendFileName(module, job.info, singleReport);
    const std::string path = state.CaseFolder() + "/" + name;
    outcome.caseSave = CCaseReadStateDoor::Save(
        state,
        [&](const CasePaths& staged, std::string& why) {
            const std::string made = CaseFolderOf(staged) + "/" + name;
            std::error_code ec;
            std::filesystem::remove(made, ec);
            if (!WriteModuleReportPdf(job, made, why) || !PathExists(made)) {
                if (why.empty())
                    why = "cannot write " + made;
                return false;
            }
            return true;
        },
        &error);
    if (outcome.caseSave != CaseSaveOutcome::Saved)
        return false;
    outcome.pdf = path;
    if (singleReport) {
        ListReport(files, kinds, name, ModuleReportListLine(module, text));
        outcome.sent = true;
    } else {
        const ModuleReportPart* part = job.Part();
        outcome.sent = handOver && handOver(path, text, part != nullptr ? part->typeName : module.logName);
    }
    outcome.count = ModuleReportCount(state, module);
    if (outcome.sent) {
        const int count = outcome.count + 1;
        std::string why;
        outcome.caseSave = CCaseReadStateDoor::Save(
            state,
            [&](const CasePaths& staged, std::string&) {
                return CIniFile(RptlogPath(CaseFolderOf(staged))).WriteInt(kCountSection, module.rptlogKey, count);
            },
            &why);
        outcome.counted = outcome.caseSave == CaseSaveOutcome::Saved;
        if (outcome.counted)
            outcome.count = count;
    }
    return true;
}
