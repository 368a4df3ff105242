// The file names the case fuzz targets and make_fuzz_seeds agree on: an
// entry's first byte picks one of them, in this order (FuzzFiles.h).
#pragma once

#include "tools/fuzz/FuzzFiles.h"
#include "workstation/core/CaseMemberFiles.h"

#include <string>
#include <vector>

namespace fuzz {

// Every member of a case folder, then the texts a module keeps beside them.
inline std::vector<std::string> CaseMemberNames()
{
    std::vector<std::string> names;
    for (int ls = 0; ls < 2; ++ls)
        for (const char* const* pair :
             {CaseMember::kRaw, CaseMember::kLeadOff, CaseMember::kOverload, CaseMember::kFiltered, CaseMember::kBeats,
              CaseMember::kBeatIndex, CaseMember::kPace, CaseMember::kDiagnose, CaseMember::kSummary})
            names.emplace_back(pair[ls]);
    for (const char* single :
         {CaseMember::kFcgParam, CaseMember::kFcgDiag, CaseMember::kHfe, CaseMember::kHrv, CaseMember::kQt,
          CaseMember::kHrt, CaseMember::kStle, CaseMember::kEcgPos, CaseMember::kPacePm, CaseMember::kPaceClass,
          CaseMember::kVlp, CaseMember::kVcgReport, CaseMember::kTvcg, "QT.diag", "vlp.diag", "CaseInfo.xml"})
        names.emplace_back(single);
    return names;
}

// The raw recordings and their mark files.
inline std::vector<std::string> RecordingNames()
{
    return {CaseMember::kRaw[kWilsonLeads],      CaseMember::kPace[kWilsonLeads], CaseMember::kLeadOff[kWilsonLeads],
            CaseMember::kOverload[kWilsonLeads], CaseMember::kRaw[kFrankLeads],   CaseMember::kPace[kFrankLeads]};
}

// The case folder "0000001" written from an input: its first byte is the
// target's own, the rest the members' entries (FuzzFiles.h); one folder
// serves the whole run. Results: the case folder; empty for an input
// without its first byte or when no folder could be made.
inline std::string FillCaseFolder(const uint8_t* data, size_t size)
{
    static const Folder folder;
    static const std::vector<std::string> names = CaseMemberNames();
    if (size < 1 || folder.Path().empty())
        return {};
    return folder.Fill("0000001", SplitInput(data + 1, size - 1, names));
}

} // namespace fuzz
