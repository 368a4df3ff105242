#include "workstation/modules/latepotential/CCalcVLP.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/LittleEndian.h"

#include <algorithm>
#include <climits>

namespace {
constexpr size_t kRROffset = 448;
}

CCalcVLP::CCalcVLP(int leadCount, const CasePaths& paths) : m_leadCount(leadCount), m_paths(paths) {}

CCalcVLP::~CCalcVLP() = default;

int CCalcVLP::SelectBeats(const std::string& beatFile, int* flags, int flagCount)
{
    m_nBeatCount = 0;
    analysis::CReadOnlyFile file;
    if (!file.Open(beatFile))
        return 0;
    const int64_t records = file.Length() / static_cast<int64_t>(BeatRecord::kSize);
    if (records <= 0 || records > INT_MAX)
        return 0;
    const int n = static_cast<int>(records);
    std::vector<int32_t> rr(n);
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t field[4];
        if (file.ReadAt(static_cast<int64_t>(i) * BeatRecord::kSize + kRROffset, field, sizeof field) != 4)
            return 0;
        rr[i] = le::GetI32(field, 0);
        sum += rr[i];
    }
    const int64_t mean = sum / n;
    const int64_t tenth = mean * 10 / 100;
    const int64_t low = mean - tenth;
    const int64_t high = tenth + mean;

    m_nBeatCount = n;
    if (flags != nullptr) {
        const int count = flagCount < 0 ? n : std::min(n, flagCount);
        for (int i = 0; i < count; ++i)
            flags[i] = (low <= rr[i] && rr[i] <= high) ? 1 : 0;
    }
    return n;
}

std::vector<int> CCalcVLP::SelectBeats(const std::string& beatFile)
{
    const int64_t length = analysis::FileLength(beatFile);
    std::vector<int> flags(length > 0 ? static_cast<size_t>(length / BeatRecord::kSize) : 0);
    const int n = SelectBeats(beatFile, flags.data(), static_cast<int>(flags.size()));
    flags.resize(std::min(flags.size(), static_cast<size_t>(n)));
    return flags;
}
