#include "workstation/modules/spectral/HfeResult.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/NumberUtils.h"

#include <algorithm>
#include <filesystem>

CHfeResult::CHfeResult(int leads, const CasePaths& paths) : m_nLeads(leads), m_paths(paths) {}

CHfeResult::CHfeResult(int leads, std::shared_ptr<CCaseReadState> state)
    : CHfeResult(leads, state != nullptr ? CCaseReadStateDoor::Paths(*state) : CasePaths {})
{
    m_case = std::move(state);
}

bool CHfeResult::CaseSummaryOf(CaseSummary& summary) const
{
    const std::string& path = m_paths.summary[kWilsonLeads];
    return !path.empty() && ReadCaseSummary(path, summary) &&
           DamagedSummaryCount(path, summary, m_paths.beats[kWilsonLeads]).empty();
}

namespace {

// The names of a folder's files that begin with `stem` and end with ".bak".
std::vector<std::string> StaleCopies(const std::string& folder, const std::string& stem)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > stem.size() + 4 && name.compare(0, stem.size(), stem) == 0 &&
            name.compare(name.size() - 4, 4, ".bak") == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

int CHfeResult::Load()
{
    if (m_case == nullptr || m_paths.hfe.empty())
        return Read(true);
    const std::filesystem::path result = m_paths.hfe;
    const std::string folder = result.parent_path().string(), stem = result.filename().string() + ".";
    const std::vector<std::string> before = StaleCopies(folder, stem);
    const int loaded = Read(true);
    for (const std::string& name : StaleCopies(folder, stem))
        if (!std::binary_search(before.begin(), before.end(), name))
            m_keptCopies.push_back(name);
    return loaded;
}

int CHfeResult::LoadStored()
{
    return Read(false);
}

int CHfeResult::Read(bool makeOrRecover)
{
    m_loaded = false;
    m_text.clear();
    CCalcHFE calc(m_nLeads, {}, m_paths);
    if ((!makeOrRecover && !calc.IsResultValid()) ||
        !calc.LoadResult(&m_header, &m_counters, &m_counts, &m_marks, &m_text)) {
        FreeResultBuffers(&m_counts, &m_marks);
        m_text.clear();
        return 0;
    }
    m_loaded = true;
    m_nStoredBeat = m_counters.m_nCurrentBeat;
    SetCurrentBeat(m_counters.m_nCurrentBeat);
    SetGainIndex(m_counters.m_nGainIndex);
    CountHfeMarks(m_counts, m_marks, m_nLeads, GetBeatCount());
    return 1;
}

int CHfeResult::Save(const std::string& text, std::string* error, CaseSaveOutcome* outcome)
{
    if (outcome != nullptr)
        *outcome = CaseSaveOutcome::Failed;
    if (!m_loaded) {
        if (error != nullptr)
            *error = "no result is loaded";
        return 0;
    }
    std::string why;
    const auto write = [&](const CasePaths& staged, std::string& fileWhy) {
        CCalcHFE calc(m_nLeads, {}, staged);
        if (calc.WriteResult(m_header, m_counters, m_counts, m_marks, text, &fileWhy) != 1)
            return false;
        // What a recovery at the load left out stays beside the result.
        const std::filesystem::path from = std::filesystem::path(m_paths.hfe).parent_path();
        const std::filesystem::path to = std::filesystem::path(staged.hfe).parent_path();
        for (const std::string& name : m_keptCopies) {
            std::error_code ec;
            if (!std::filesystem::exists(to / name, ec) &&
                !CopyFileAtomically((from / name).string(), (to / name).string(), false, &fileWhy))
                return false;
        }
        return true;
    };
    const CaseSaveOutcome placed =
        m_case != nullptr ? CCaseReadStateDoor::Save(*m_case, write, &why)
                          : (WriteCaseFileSet(m_paths, write, &why) ? CaseSaveOutcome::Saved : CaseSaveOutcome::Failed);
    if (outcome != nullptr)
        *outcome = placed;
    if (placed != CaseSaveOutcome::Saved) {
        if (error != nullptr)
            *error = m_case != nullptr ? CCaseReadStateDoor::AsCaseFolder(*m_case, why) : why;
        return 0;
    }
    m_text = text;
    m_keptCopies.clear();
    return 1;
}

int PrepareHfeResult(int leads, const std::string& caseFolder, std::string* error)
{
    {
        CCaseFolderRead held;
        if (!held.Open(caseFolder, error))
            return 0;
        if (CCalcHFE(leads, {}, held.Paths()).IsResultValid() == 1)
            return 1;
    }
    const bool made = WriteCaseFileSet(
        caseFolder,
        [&](const CasePaths& staged, std::string& why) {
            CCalcHFE calc(leads, {}, staged);
            return calc.IsResultValid() == 1 || calc.RecoverResult(&why) == 1;
        },
        error);
    return made ? 1 : 0;
}

int CHfeResult::GetBeatCount() const
{
    return m_loaded && m_nLeads > 0 ? m_header.m_nMarkSize / m_nLeads : 0;
}

void CHfeResult::SetCurrentBeat(int beat)
{
    m_counters.m_nCurrentBeat = std::clamp(beat, 0, std::max(GetBeatCount() - 1, 0));
}

void CHfeResult::SetGainIndex(int gainIndex)
{
    m_counters.m_nGainIndex = std::clamp(gainIndex, 0, kMaxGainIndex);
}

int CHfeResult::ToggleMark(int beat, int lead, int bits)
{
    if (!m_loaded || lead < 0 || lead >= m_nLeads || beat < 0 || beat >= GetBeatCount())
        return 0;
    m_marks[static_cast<size_t>(beat) * static_cast<size_t>(m_nLeads) + static_cast<size_t>(lead)] ^=
        static_cast<uint8_t>(bits & (HFE_MARK_NOTCHING | HFE_MARK_SLURRING | HFE_MARK_BEADING));
    return CountHfeMarks(m_counts, m_marks, m_nLeads, GetBeatCount());
}

int CHfeResult::HasMark(int beat, int lead, int bits) const
{
    if (!m_loaded || lead < 0 || lead >= m_nLeads || beat < 0 || beat >= GetBeatCount())
        return 0;
    const uint8_t byte = m_marks[static_cast<size_t>(beat) * static_cast<size_t>(m_nLeads) + static_cast<size_t>(lead)];
    return (byte & static_cast<uint8_t>(bits & 0xFF)) != 0 ? 1 : 0;
}

int CHfeResult::Count(int kind, int lead) const
{
    if (!m_loaded || kind < 0 || kind >= kHfeMarkKinds || lead < 0 || lead > m_nLeads)
        return -1;
    return m_counts[static_cast<size_t>(kind) * static_cast<size_t>(m_nLeads + 1) + static_cast<size_t>(lead)];
}

HfcgPageData LoadHfcgPage(const CasePaths& paths, int leads)
{
    HfcgPageData page;
    CHfeResult result(leads, paths);
    if (!result.LoadStored()) {
        page.why =
            analysis::FileLength(paths.hfe) < 0
                ? "the HFECG result " + paths.hfe + " is missing"
                : "the HFECG result " + paths.hfe + " is not a whole result of " + std::to_string(leads) + " leads";
        return page;
    }
    page.conclusion = result.Text().substr(0, result.Text().find('\0'));
    CaseSummary summary;
    const std::string& summaryPath = paths.summary[kWilsonLeads];
    if (summaryPath.empty() || !ReadCaseSummary(summaryPath, summary)) {
        const int64_t length = analysis::FileLength(summaryPath);
        page.why = length < 0 ? "the case summary " + summaryPath + " is missing"
                              : "the case summary " + summaryPath + " holds " + std::to_string(length) +
                                    " bytes, not " + std::to_string(CaseSummary::kSize);
        return page;
    }
    if (summary.m_nBeats != result.GetBeatCount()) {
        page.why = "the HFECG result " + paths.hfe + " holds marks of " + std::to_string(result.GetBeatCount()) +
                   " beats where the case summary " + summaryPath + " counts " + std::to_string(summary.m_nBeats);
        return page;
    }
    page.beats = summary.m_nBeats;
    page.beatMoved = result.StoredCurrentBeat() != result.CurrentBeat();
    page.beatIndex = result.CurrentBeat();
    page.gainStep = result.GainIndex();
    page.counts = result.Counts();
    if (page.beats > 0) {
        const auto row = result.Marks().begin() + static_cast<std::ptrdiff_t>(page.beatIndex) * leads;
        page.flags.assign(row, row + leads);
    }
    page.ok = true;
    return page;
}

int HfcgWindowStart(int position, int window)
{
    return std::max(position - std::max(window, 0) / 2, 0);
}

CaseResultPairs HfecgCaseResults(const CasePaths& paths, int leads)
{
    CCalcHFE calc(leads, {}, paths);
    HfeHeader header;
    HfeCounters counters;
    std::vector<int32_t> counts;
    std::vector<uint8_t> marks;
    std::string text;
    const bool read = leads > 0 && calc.IsResultValid() && calc.ReadHeader(&header) &&
                      calc.AllocResultBuffers(&counts, header.m_nCountSize / 4, &marks, header.m_nMarkSize) &&
                      calc.ReadResult(&header, &counters, &counts, &marks, &text);
    const std::string none = "n/a";
    if (!read)
        return {{"beats", none},    {"current_beat", none}, {"gain_mm_per_mV", none}, {"notching", none},
                {"slurring", none}, {"beading", none},      {"marked_beats", none},   {"conclusion_bytes", none}};
    const int beats = header.m_nMarkSize / leads;
    CountHfeMarks(counts, marks, leads, beats);
    int marked = 0;
    for (int b = 0; b < beats; ++b)
        marked +=
            std::any_of(marks.begin() + static_cast<std::ptrdiff_t>(b) * leads,
                        marks.begin() + static_cast<std::ptrdiff_t>(b + 1) * leads, [](uint8_t m) { return m != 0; })
                ? 1
                : 0;
    const auto total = [&](int kind) { return IntToText(counts[static_cast<size_t>(kind * (leads + 1) + leads)]); };
    return {{"beats", IntToText(beats)},
            {"current_beat", IntToText(counters.m_nCurrentBeat)},
            {"gain_mm_per_mV", IntToText(10 * (counters.m_nGainIndex + 1))},
            {"notching", total(0)},
            {"slurring", total(1)},
            {"beading", total(2)},
            {"marked_beats", IntToText(marked)},
            {"conclusion_bytes", IntToText(static_cast<int>(text.size()))}};
}

HfcgPageData ComputeHfcgPage(const CasePaths& paths, int leads)
{
    CCalcHFE calc(leads, {}, paths);
    if (calc.IsResultValid() == 1)
        return LoadHfcgPage(paths, leads);
    HfcgPageData page;
    if (leads <= 0 || leads > 18) {
        page.why = "no HFECG result for " + std::to_string(leads) + " leads";
        return page;
    }
    CaseSummary summary;
    const std::string& summaryPath = paths.summary[kWilsonLeads];
    if (ReadCaseSummary(summaryPath, summary)) {
        if (std::string damaged = DamagedSummaryCount(summaryPath, summary, paths.beats[kWilsonLeads]);
            !damaged.empty()) {
            page.why = std::move(damaged);
            return page;
        }
    } else {
        CCalcCom com(leads, CasePaths {});
        com.Calc(paths.beats[kWilsonLeads], paths.filtered[kWilsonLeads], "Wilson");
        summary = com.Summary();
    }
    if (summary.m_nBeats < 0) {
        page.why = "the case summary " + summaryPath + " counts no beats";
        return page;
    }
    std::string data;
    if (ReadWholeFile(paths.hfe, data, &page.why, size_t {1} << 30) == FileReadResult::Error)
        return page;
    page.why.clear();
    const CCalcHFE::Salvage result = calc.SalvageResult(data, summary.m_nBeats);
    page.beats = summary.m_nBeats;
    page.beatIndex = std::clamp(result.counters.m_nCurrentBeat, 0, std::max(page.beats - 1, 0));
    page.gainStep = result.counters.m_nGainIndex;
    page.counts = result.counts;
    page.conclusion = result.text;
    if (page.beats > 0) {
        const auto row = result.marks.begin() + static_cast<std::ptrdiff_t>(page.beatIndex) * leads;
        page.flags.assign(row, row + leads);
    }
    page.ok = true;
    return page;
}
