// The file names the case fuzz targets and make_fuzz_seeds agree on: an
// entry's first byte picks one of them, in this order (FuzzFiles.h).
#pragma once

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

} // namespace fuzz
