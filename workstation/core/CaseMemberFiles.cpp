#include "workstation/core/CaseMemberFiles.h"

#include <utility>

CasePaths g_casePaths;

namespace {

CurrentCaseSource& CaseSource()
{
    static CurrentCaseSource source;
    return source;
}

bool IsPlainFolderName(const std::string& name)
{
    return name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

void SetCurrentCaseSource(CurrentCaseSource source)
{
    CaseSource() = std::move(source);
}

CasePaths MakeCasePaths(std::string folder)
{
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const std::string base = folder + '/';
    CasePaths p;
    for (int s = kWilsonLeads; s <= kFrankLeads; ++s) {
        p.raw[s] = base + CaseMember::kRaw[s];
        p.leadOff[s] = base + CaseMember::kLeadOff[s];
        p.overload[s] = base + CaseMember::kOverload[s];
        p.filtered[s] = base + CaseMember::kFiltered[s];
        p.beats[s] = base + CaseMember::kBeats[s];
        p.beatIndex[s] = base + CaseMember::kBeatIndex[s];
        p.pace[s] = base + CaseMember::kPace[s];
        p.diagnose[s] = base + CaseMember::kDiagnose[s];
        p.summary[s] = base + CaseMember::kSummary[s];
    }
    p.fcgParam = base + CaseMember::kFcgParam;
    p.fcgDiag = base + CaseMember::kFcgDiag;
    p.hfe = base + CaseMember::kHfe;
    p.hrv = base + CaseMember::kHrv;
    p.qt = base + CaseMember::kQt;
    p.hrt = base + CaseMember::kHrt;
    p.stle = base + CaseMember::kStle;
    p.ecgPos = base + CaseMember::kEcgPos;
    p.pacePm = base + CaseMember::kPacePm;
    p.vlp = base + CaseMember::kVlp;
    p.vcgReport = base + CaseMember::kVcgReport;
    p.tvcg = base + CaseMember::kTvcg;
    return p;
}

void SetCurrentCasePaths(const std::string& folder)
{
    if (!folder.empty()) {
        g_casePaths = MakeCasePaths(folder);
        return;
    }
    CurrentCaseLocation where;
    if (const CurrentCaseSource& source = CaseSource())
        where = source();
    if (where.caseId.empty())
        return;
    // A case ID names one folder inside the archive; one that would reach
    // elsewhere leaves no usable path rather than the previous case's.
    if (!IsPlainFolderName(where.caseId)) {
        g_casePaths = CasePaths{};
        return;
    }
    g_casePaths = MakeCasePaths(where.archiveDir + '/' + where.caseId);
}
