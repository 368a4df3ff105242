/*
 * Builds the full paths of a case's member files and keeps one shared set for the current case.
 * The application installs a callback that reports the archive folder and case ID;
 * CurrentCasePaths asks it on each call, while SetCurrentCasePaths overwrites the shared set.
 * CurrentCaseFolder works back from that set, so it follows a change of case only after
 * SetCurrentCasePaths has run.
 */
#include "workstation/core/CaseMemberFiles.h"

#include "workstation/core/FileUtils.h"

#include <algorithm>
#include <utility>

CasePaths g_casePaths;

namespace {

// The local static is built on first use, so a source can be installed at any point of start-up.
CurrentCaseSource& CaseSource()
{
    static CurrentCaseSource source;
    return source;
}

} // namespace

void SetCurrentCaseSource(CurrentCaseSource source)
{
    CaseSource() = std::move(source);
}

CasePaths MakeCasePaths(std::string folder)
{
    // Pairs first, then single files, in the order of the member table.
    using Pair = std::string[2];
    // Pointers to members tie each field to its file name. A field added to CasePaths needs an
    // entry in one of these tables, or its path stays empty.
    static constexpr std::pair<Pair CasePaths::*, const char* const*> kPairs[] = {
        {&CasePaths::raw, CaseMember::kRaw},           {&CasePaths::leadOff, CaseMember::kLeadOff},
        {&CasePaths::overload, CaseMember::kOverload}, {&CasePaths::filtered, CaseMember::kFiltered},
        {&CasePaths::beats, CaseMember::kBeats},       {&CasePaths::beatIndex, CaseMember::kBeatIndex},
        {&CasePaths::pace, CaseMember::kPace},         {&CasePaths::diagnose, CaseMember::kDiagnose},
        {&CasePaths::summary, CaseMember::kSummary}};
    static constexpr std::pair<std::string CasePaths::*, const char*> kSingles[] = {
        {&CasePaths::fcgParam, CaseMember::kFcgParam},
        {&CasePaths::fcgDiag, CaseMember::kFcgDiag},
        {&CasePaths::hfe, CaseMember::kHfe},
        {&CasePaths::hrv, CaseMember::kHrv},
        {&CasePaths::qt, CaseMember::kQt},
        {&CasePaths::hrt, CaseMember::kHrt},
        {&CasePaths::stle, CaseMember::kStle},
        {&CasePaths::ecgPos, CaseMember::kEcgPos},
        {&CasePaths::pacePm, CaseMember::kPacePm},
        {&CasePaths::paceClass, CaseMember::kPaceClass},
        {&CasePaths::vlp, CaseMember::kVlp},
        {&CasePaths::vcgReport, CaseMember::kVcgReport},
        {&CasePaths::tvcg, CaseMember::kTvcg},
        {&CasePaths::qtDiag, CaseMember::kQtDiag},
        {&CasePaths::vlpDiag, CaseMember::kVlpDiag},
        {&CasePaths::caseInfo, CaseMember::kCaseInfo}};

    // "/a/" and "/a" give the same paths; "/" becomes empty here and turns back into "/" when base
    // is formed.
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const std::string base = folder + '/';
    CasePaths p;
    for (const auto& [member, names] : kPairs) {
        for (int s = kWilsonLeads; s <= kFrankLeads; ++s)
            (p.*member)[s] = base + names[s];
    }
    for (const auto& [member, name] : kSingles)
        p.*member = base + name;
    return p;
}

namespace {

CurrentCaseLocation CurrentLocation()
{
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (const CurrentCaseSource& source = CaseSource())
        return source();
    return CurrentCaseLocation {};
}

CasePaths PathsOfCase(const CurrentCaseLocation& where)
{
    // A case ID names one folder inside the archive; one that would reach
    // elsewhere leaves no usable path rather than the previous case's.
    if (!IsPlainFileName(where.caseId))
        return CasePaths {};
    return MakeCasePaths(where.archiveDir + '/' + where.caseId);
}

} // namespace

CasePaths CurrentCasePaths()
{
    return PathsOfCase(CurrentLocation());
}

std::string CurrentCaseFolder()
{
    // All members share one folder, so the Wilson raw path can stand for the whole set.
    const std::string& raw = g_casePaths.raw[kWilsonLeads];
    const size_t slash = raw.rfind('/');
    // Keeping at least one character preserves the root: "/ecg.kdx" gives "/", while
    // "/a/b/ecg.kdx" gives "/a/b".
    return slash == std::string::npos ? std::string() : raw.substr(0, std::max<size_t>(slash, 1));
}

void SetCurrentCasePaths(const std::string& folder)
{
    if (!folder.empty()) {
        g_casePaths = MakeCasePaths(folder);
        return;
    }
    // Read once, so the case ID tested for being empty is the same one the paths are built from.
    const CurrentCaseLocation where = CurrentLocation();
    if (where.caseId.empty())
        return;
    g_casePaths = PathsOfCase(where);
}
