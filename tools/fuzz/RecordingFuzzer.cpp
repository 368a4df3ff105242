// The re-analysis of a fuzzed recording: the first byte chooses the Wilson
// lead count (12, 15, 18, its value modulo 3) and whether the case is paced
// (the pacemaker analysis; its value divided by 3, odd), the rest are the
// raw recordings and their mark files (FuzzFiles.h). The case takes the Reanalyse command's road, as
// reanalyse_case does; a recording of any length or content is analysed
// or refused, never a crash.
#include "tools/fuzz/CaseFuzzNames.h"
#include "tools/fuzz/FuzzFiles.h"

#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/InterpretationSettings.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/review/CaliperSession.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::Folder folder;
    static const std::vector<std::string> names = fuzz::RecordingNames();
    if (size < 1 || folder.Path().empty())
        return 0;
    const int leads = 12 + 3 * (data[0] % 3);
    const bool paced = (data[0] / 3) % 2 == 1;
    const fuzz::Files files = fuzz::SplitInput(data + 1, size - 1, names);
    const CasePaths paths = MakeCasePaths(folder.Fill("0000001", files));
    const int sampleFashion = (leads / 3 - 3) * 10 + (files.count(CaseMember::kRaw[kFrankLeads]) != 0 ? 1 : 0);
    CCaliperSession session;
    ReanalyseCase(session, paths, sampleFashion, AnalysisSettings {}, InterpretationSettings {}, paced);
    return 0;
}
