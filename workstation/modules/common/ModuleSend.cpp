#include "workstation/modules/common/ModuleSend.h"

#include "platform/IniFile.h"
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
    const std::string name = ModuleSendFileName(module, job.info, singleReport);
    const std::string path = job.caseFolder + "/" + name;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!WriteModuleReportPdf(job, path, error) || !PathExists(path)) {
        if (error.empty())
            error = "cannot write " + path;
        return false;
    }
    outcome.pdf = path;
    if (singleReport) {
        ListReport(files, kinds, name, ModuleReportListLine(module, text));
        outcome.sent = true;
    } else {
        const ModuleReportPart* part = job.Part();
        outcome.sent = handOver && handOver(path, text, part != nullptr ? part->typeName : module.logName);
    }
    outcome.count = ModuleReportCount(job.caseFolder, module);
    if (outcome.sent) {
        outcome.counted =
            CIniFile(RptlogPath(job.caseFolder)).WriteInt(kCountSection, module.rptlogKey, outcome.count + 1);
        if (outcome.counted)
            ++outcome.count;
    }
    return true;
}
