/*
 * Computes the module result files again from the current beat records and puts the physician's
 * kept entries back into them. A refresh starts with the summary, whose beat count decides whether
 * the modules run at all; each writer then calculates its result, merges the kept text, marks or
 * choices by beat position, and saves. One failed writer does not stop the others: failures and
 * reasons gather in m_report, which every refresh starts afresh, so a caller refreshing both lead
 * systems must take the report between the two calls. The kept entries must come from before the
 * beats changed.
 */
#include "workstation/review/ModuleRefresh.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/modules/latepotential/CCalcVLP.h"
#include "workstation/modules/latepotential/VlpResultFile.h"
#include "workstation/modules/repolarisation/CCalcPMEcg.h"
#include "workstation/modules/repolarisation/QtResultFile.h"
#include "workstation/modules/repolarisation/StLevels.h"
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/modules/spectral/CCalcHFE.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/vector/CCalcVcgPara.h"
#include "workstation/modules/vector/VcgParam.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

namespace {

// Long enough to hold one beat record.
bool HoldsABeat(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size >= BeatRecord::kSize;
}

// The index of the new beat at the old position, or -1.
int MatchPosition(int32_t oldPosition, const std::vector<int32_t>& newPositions)
{
    if (oldPosition < 0)
        return -1;
    // With a single old beat each match is 0 or -1, so the entry holding 0 marks the new beat.
    const std::vector<int> match = MatchBeats({oldPosition}, newPositions);
    for (size_t j = 0; j < match.size(); ++j)
        if (match[j] == 0)
            return static_cast<int>(j);
    return -1;
}

// Flags of the new beats: the old beat's where it is the same beat, `fresh`
// elsewhere. Results: the number of old beats whose nonzero flag was lost.
int CarryFlags(const std::vector<int32_t>& oldPositions, const std::vector<int32_t>& oldFlags,
               const std::vector<int32_t>& newPositions, std::vector<int32_t>& flags)
{
    const std::vector<int> match = MatchBeats(oldPositions, newPositions);
    std::vector<bool> used(oldFlags.size(), false);
    // Flags without a matching old beat keep the value the caller filled in, which is how the
    // fresh choice survives for new beats.
    for (size_t j = 0; j < match.size() && j < flags.size(); ++j) {
        const int i = match[j];
        if (i >= 0 && static_cast<size_t>(i) < oldFlags.size()) {
            flags[j] = oldFlags[static_cast<size_t>(i)];
            used[static_cast<size_t>(i)] = true;
        }
    }
    // Only nonzero flags count as lost, as a zero carries no choice: old flags {1, 0, 1} with just
    // the first beat matched give 1.
    int lost = 0;
    for (size_t i = 0; i < oldFlags.size(); ++i)
        lost += !used[i] && oldFlags[i] != 0 ? 1 : 0;
    return lost;
}

} // namespace

// Builds the long layout: filter at byte 0, gain at 4, four marks from 8 to 23, then one flag per
// beat from 24. Ten beats give 64 bytes, and ReadVlp recognises the layout by that size, so
// nothing may be added to it.
std::string VlpResultBytes(int32_t filter, int32_t gain, const int32_t marks[4], const std::vector<int32_t>& flags)
{
    std::string bytes(24 + 4 * flags.size(), '\0');
    auto* out = reinterpret_cast<uint8_t*>(bytes.data());
    le::PutI32(out, 0, filter);
    le::PutI32(out, 4, gain);
    for (size_t i = 0; i < 4; ++i)
        le::PutI32(out, 8 + 4 * i, marks[i]);
    for (size_t i = 0; i < flags.size(); ++i)
        le::PutI32(out, 24 + 4 * i, flags[i]);
    return bytes;
}

std::string VlpResultBytes(const std::vector<int32_t>& flags)
{
    // Filter 0 and gain 100 are the same defaults a fresh VlpEntries has.
    return VlpShortLayoutBytes(0, 100, flags);
}

// Without `kept` the entries are read from the case here, so the object must then be built while
// the beat files still fit the old results. A caller that has already changed the beats passes the
// entries it read earlier.
CModuleRefresh::CModuleRefresh(int leadCount, bool paced, const CasePaths& paths, const ModuleEntries* kept)
    : m_nLeadCount(leadCount), m_paced(paced), m_paths(paths), m_kept(kept ? *kept : ReadModuleEntries(paths))
{}

std::vector<std::string> ModuleRefreshReport::Lines() const
{
    std::vector<std::string> lines;
    // Failures and reasons are paired by index; the fallback text covers a failure that has no
    // reason of its own.
    for (size_t i = 0; i < failures.size(); ++i)
        lines.push_back(failures[i] + ": " + (i < reasons.size() ? reasons[i] : WriteErrorText(0)));
    return lines;
}

// An empty reason is filled from errno. That is why the writers clear errno before they start: a
// leftover value from earlier work would otherwise be reported as the cause of this failure.
void CModuleRefresh::Fail(const std::string& path, const std::string& reason)
{
    m_report.failures.push_back(path);
    m_report.reasons.push_back(reason.empty() ? WriteErrorText(errno) : reason);
    // The next failure's reason is its own.
    errno = 0;
}

void CModuleRefresh::Note(const std::string& text)
{
    m_report.notes.push_back(text);
    WriteLog(text);
}

bool CModuleRefresh::Write(const std::string& path, const std::string& bytes)
{
    errno = 0;
    // An empty path counts as a failed write here, whereas Remove treats it as nothing to do.
    if (!path.empty() && WriteFileAtomically(path, bytes))
        return true;
    Fail(path);
    return false;
}

bool CModuleRefresh::Remove(const std::string& path)
{
    std::error_code error;
    // std::filesystem::remove returns false without an error when the file does not exist, so a
    // file already gone is a success and only a real error is reported.
    if (path.empty() || std::filesystem::remove(path, error) || !error)
        return true;
    Fail(path, error.message());
    return false;
}

void CModuleRefresh::RemoveAll(std::initializer_list<const std::string*> paths)
{
    for (const std::string* path : paths) {
        // A conclusion goes with its result only when no beat is left to
        // give one; that is said, never silent.
        const bool text = (*path == m_paths.hrv && m_kept.hrvConclusion && !m_kept.hrvConclusion->empty()) ||
                          (*path == m_paths.hfe && m_kept.hfe && !m_kept.hfe->text.empty()) ||
                          (*path == m_paths.stle && m_kept.stle && !m_kept.stle->text.empty()) ||
                          (*path == m_paths.vcgReport && m_kept.vcgPrompt && !m_kept.vcgPrompt->empty());
        // The note is written before the removal, while the file can still be seen to exist.
        if (text && std::filesystem::exists(*path))
            Note("module refresh: no beats left, the conclusion of " + *path + " went with its result");
        Remove(*path);
    }
}

// The beat count is taken from the summary read back from disk, not from the calculation, so it is
// returned only for a file that was saved and can be read. On failure the result is -1, which the
// callers' `beats > 0` test turns into skipping the modules.
int CModuleRefresh::WriteSummary(int system)
{
    errno = 0;
    const int channels = system == kFrankLeads ? 3 : m_nLeadCount;
    CCalcCom calc(channels, m_paths);
    calc.Calc(m_paths.beats[system], m_paths.filtered[system], system == kFrankLeads ? "Frank" : "Wilson");
    CaseSummary summary;
    std::string why;
    if (!calc.SaveSummary(m_paths.summary[system], &why) || !ReadCaseSummary(m_paths.summary[system], summary)) {
        Fail(m_paths.summary[system], why);
        return -1;
    }
    return summary.m_nBeats;
}

// Refreshes one lead system per call: a lead count of 3 means the Frank leads, any other the
// Wilson leads. The count is also stored in m_nLeadCount, which the writers called from here use.
bool CModuleRefresh::RefreshModuleResults(int leadCount)
{
    errno = 0;
    m_report = ModuleRefreshReport {};
    m_nLeadCount = leadCount;
    const CasePaths& p = m_paths;
    if (leadCount == 3) {
        if (!HoldsABeat(p.beats[kFrankLeads])) {
            // Without a single beat the old results describe beats that no longer exist, so they
            // are removed instead of being computed again. The return value then depends only on
            // whether the removals worked.
            RemoveAll({&p.vcgReport, &p.vlp, &p.tvcg});
            return m_report.Ok();
        }
        const int beats = m_report.beats = WriteSummary(kFrankLeads);
        if (beats > 0) {
            WriteVcgResult(p.vcgReport);
            WriteVlpResult(beats, p.vlp);
            ResetTvcgResult(beats, p.tvcg);
        }
        return m_report.Ok();
    }
    if (!HoldsABeat(p.beats[kWilsonLeads])) {
        RemoveAll({&p.hrv, &p.hfe, &p.qt, &p.hrt, &p.stle});
        return m_report.Ok();
    }
    const int beats = m_report.beats = WriteSummary(kWilsonLeads);
    if (beats > 0) {
        WriteHrvResult(p.hrv);
        WriteHfeResult(beats, p.hfe);
        if (beats >= kQtMinBeats)
            WriteQtResult(beats, p.qt);
        WriteHrtResult(p.hrt);
        ResetStleResult(p.stle);
        WriteFcgResult(leadCount);
        // The pacemaker result is refreshed only for a case marked as paced, and only along with
        // the Wilson leads.
        if (m_paced)
            RunPacemakerAnalysis();
    }
    return m_report.Ok();
}

// The narrower refresh after beats were edited: it relies on the lead count already held, removes
// no results, and leaves the vector report and the pacemaker result as they are.
bool CModuleRefresh::RefreshAfterBeatEdit()
{
    errno = 0;
    m_report = ModuleRefreshReport {};
    const CasePaths& p = m_paths;
    if (m_nLeadCount <= 3) {
        const int beats = m_report.beats = WriteSummary(kFrankLeads);
        // The beat tables follow the beats; the SAECG one only where the
        // module has made one.
        if (beats > 0) {
            ResetTvcgResult(beats, p.tvcg);
            if (m_kept.vlp)
                WriteVlpResult(beats, p.vlp);
        }
        return m_report.Ok();
    }
    const int beats = m_report.beats = WriteSummary(kWilsonLeads);
    if (beats > 0) {
        WriteHrvResult(p.hrv);
        if (beats >= kQtMinBeats)
            WriteQtResult(beats, p.qt);
        WriteHrtResult(p.hrt);
        ResetStleResult(p.stle);
        WriteHfeResult(beats, p.hfe);
        WriteFcgResult(m_nLeadCount);
    }
    return m_report.Ok();
}

bool CModuleRefresh::WriteHrvResult(const std::string& path)
{
    errno = 0;
    CCalcHRV calc(m_nLeadCount, m_paths);
    calc.Calculate();
    // A case without a kept conclusion gets an empty one; a missing entry is not an error.
    if (WriteHrvFile(calc, path, m_kept.hrvConclusion.value_or(std::string())))
        return true;
    Fail(path);
    return false;
}

// Works in two passes. Calculate first makes the result for the new beats; if entries were kept,
// that result is read back, the old mark rows are copied to their beats, the counts are redone and
// the file is written a second time.
bool CModuleRefresh::WriteHfeResult(int /*beats*/, const std::string& path)
{
    errno = 0;
    // The physician's marks and conclusion stay when the beats still match.
    CCalcHFE calc(m_nLeadCount, path, m_paths);
    std::string why;
    if (calc.Calculate(&why) != 1) {
        Fail(path, why);
        return false;
    }
    if (!m_kept.hfe)
        return true;
    // The empty result of the new beats, with the old marks carried over.
    const HfeEntries& old = *m_kept.hfe;
    HfeHeader header;
    HfeCounters counters;
    std::vector<int32_t> counts;
    std::vector<uint8_t> marks;
    std::string text;
    if (calc.ReadHeader(&header) != 1 ||
        calc.AllocResultBuffers(&counts, header.m_nCountSize / 4, &marks, header.m_nMarkSize) != 1 ||
        calc.ReadResult(&header, &counters, &counts, &marks, &text) != 1) {
        Fail(path);
        return false;
    }
    const size_t leads = static_cast<size_t>(m_nLeadCount);
    const std::vector<int32_t> positions = ReadBeatPositions(m_paths.beats[kWilsonLeads]);
    const size_t rows = leads > 0 ? marks.size() / leads : 0;
    int dropped = 0;
    // Rows can be carried over only when both results have the same row width and the beat file
    // has exactly one beat per row; otherwise a copied row could land on another lead or beat.
    if (old.leads == m_nLeadCount && positions.size() == rows) {
        const std::vector<int> match = MatchBeats(old.beatPositions, positions);
        std::vector<bool> used(old.beatPositions.size(), false);
        for (size_t j = 0; j < rows; ++j) {
            const int i = match[j];
            if (i < 0)
                continue;
            used[static_cast<size_t>(i)] = true;
            // A row is `leads` bytes long. With 12 leads, old beat 5 matched to new beat 3 moves
            // bytes 60 to 71 into bytes 36 to 47.
            std::copy_n(old.marks.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(i) * leads), leads,
                        marks.begin() + static_cast<std::ptrdiff_t>(j * leads));
            // The current beat is an index too and follows its beat to the new row; if that beat
            // is gone, the value read from the fresh result stays.
            if (i == old.currentBeat)
                counters.m_nCurrentBeat = static_cast<int32_t>(j);
        }
        for (size_t i = 0; i < used.size(); ++i) {
            const auto row = old.marks.begin() + static_cast<std::ptrdiff_t>(i * leads);
            // Only old rows holding at least one nonzero mark are counted, so losing an unmarked
            // beat causes no note.
            if (!used[i] &&
                std::any_of(row, row + static_cast<std::ptrdiff_t>(leads), [](uint8_t m) { return m != 0; }))
                ++dropped;
        }
    } else {
        dropped = static_cast<int>(std::count_if(old.marks.begin(), old.marks.end(), [](uint8_t m) { return m != 0; }));
    }
    if (dropped > 0)
        Note("HFECG: marks of " + std::to_string(dropped) + " beat(s) dropped, their beats are gone after the change");
    counters.m_nGainIndex = old.gainIndex;
    // The counts read back belong to the marks before the merge, so they are computed again from
    // the merged marks before saving; otherwise table and marks would disagree.
    if (CountHfeMarks(counts, marks, m_nLeadCount, static_cast<int>(rows)) != 1 ||
        calc.WriteResult(header, counters, counts, marks, old.text, &why) != 1) {
        Fail(path, why);
        return false;
    }
    return true;
}

bool CModuleRefresh::WriteVcgResult(const std::string& path)
{
    errno = 0;
    CCalcVcgPara calc(3, m_paths);
    calc.Calculate();
    VCG_PARAM record;
    calc.GetParams(&record);
    // The measured values are new, while the prompt text is the kept one, or empty when there was
    // none.
    if (SaveVcgReportFile(path, record, m_kept.vcgPrompt.value_or(std::string())))
        return true;
    Fail(path);
    return false;
}

bool CModuleRefresh::WriteQtResult(int beats, const std::string& path)
{
    errno = 0;
    // Five beats are measured; a case with fewer keeps no QT result.
    if (beats < kQtMinBeats)
        return true;
    if (MeasureAndWriteQtResult(m_nLeadCount, m_paths, path))
        return true;
    Fail(path);
    return false;
}

// Without kept entries the module's own writer does the whole job. With them, the flags are built
// in layers: all 1 at first, then the automatic selection, then the physician's flags on the beats
// that still match.
bool CModuleRefresh::WriteVlpResult(int beats, const std::string& path)
{
    errno = 0;
    if (!m_kept.vlp) {
        // The SAECG module's writer keeps the band, the scale and the marks
        // of a file still there; the conclusion (vlp.diag) is not touched.
        if (!path.empty() && WriteVlpAfterReanalysis(m_paths, beats, path))
            return true;
        Fail(path);
        return false;
    }
    std::vector<int32_t> flags(static_cast<size_t>(std::max(beats, 0)), 1);
    CCalcVLP calc(3, m_paths);
    std::vector<int> chosen(flags.begin(), flags.end());
    calc.SelectBeats(m_paths.beats[kFrankLeads], chosen.data(), static_cast<int>(chosen.size()));
    std::copy(chosen.begin(), chosen.end(), flags.begin());
    // The physician's choice where the beat is still there, the automatic
    // one for beats that are new; band, scale and marks as they were.
    const VlpEntries& old = *m_kept.vlp;
    const std::vector<int32_t> positions = ReadBeatPositions(m_paths.beats[kFrankLeads]);
    // Flags are carried over only when the beat file and the summary agree on the number of beats;
    // otherwise the automatic choice stands.
    if (positions.size() == flags.size()) {
        if (const int lost = CarryFlags(old.beatPositions, old.flags, positions, flags); lost > 0)
            Note("SAECG: the choice of " + std::to_string(lost) + " beat(s) dropped, their beats are gone");
    }
    // The file goes back in the layout it was read in. The short form has no room for the four
    // marks, and its flags start at byte 8 instead of 24.
    if (!old.longLayout)
        return Write(path, VlpShortLayoutBytes(old.filter, old.gain, flags));
    return Write(path, VlpResultBytes(old.filter, old.gain, old.marks, flags));
}

bool CModuleRefresh::WriteHrtResult(const std::string& path)
{
    errno = 0;
    // Any outcome other than Failed is accepted, so a run that ends without a failure is not
    // reported as one.
    if (MakeHrtFile(m_nLeadCount, path, m_paths) != HrtFileOutcome::Failed)
        return true;
    Fail(path);
    return false;
}

bool CModuleRefresh::ResetStleResult(const std::string& path)
{
    errno = 0;
    // Four zero bytes select beat index 0, the default when nothing was kept or the chosen beat is
    // gone.
    std::string bytes(4, '\0');
    if (m_kept.stle) {
        const StleEntries& old = *m_kept.stle;
        // The stored index is looked up again through the beat's position: a beat selected at
        // sample 5200 that is now found at 5210 as the eighth beat is written as index 7.
        const int beat = MatchPosition(old.selectedBeatPosition, ReadBeatPositions(m_paths.beats[kWilsonLeads]));
        if (beat >= 0)
            le::PutI32(reinterpret_cast<uint8_t*>(bytes.data()), 0, beat);
        else if (old.selectedBeatPosition > 0)
            Note("ST level: the selected beat is gone after the change; the first beat is selected");
        // The text follows the index directly, at byte 4, where ReadStle expects it, and is kept
        // even when the selected beat is gone.
        bytes += old.text;
    }
    return Write(path, bytes);
}

bool CModuleRefresh::ResetTvcgResult(int beats, const std::string& path)
{
    errno = 0;
    // New beats start unselected with 0, unlike the SAECG flags, which start at 1 and go through
    // an automatic selection.
    std::vector<int32_t> flags(static_cast<size_t>(std::max(beats, 0)), 0);
    if (m_kept.tvcg) {
        const std::vector<int32_t> positions = ReadBeatPositions(m_paths.beats[kFrankLeads]);
        if (positions.size() == flags.size()) {
            if (const int lost = CarryFlags(m_kept.tvcg->beatPositions, m_kept.tvcg->flags, positions, flags); lost > 0)
                Note("TVCG: the choice of " + std::to_string(lost) + " beat(s) dropped, their beats are gone");
        }
    }
    // The file is nothing but flags, four bytes per beat, and ReadTvcg accepts it only if its size
    // is exactly 4 times the beat count.
    std::string bytes(flags.size() * 4, '\0');
    for (size_t i = 0; i < flags.size(); ++i)
        le::PutI32(reinterpret_cast<uint8_t*>(bytes.data()), 4 * i, flags[i]);
    return Write(path, bytes);
}

bool CModuleRefresh::WriteFcgResult(int leadCount)
{
    errno = 0;
    CCalcFcg calc(leadCount, m_paths);
    // Too little data is not a failure; the conclusion is still preserved, and the result depends
    // on that step alone.
    if (!calc.HasEnoughData())
        return KeepFcgConclusion();
    // The scores are computed only while the parameter file exists.
    std::string why;
    // This must come before Analyse, which depends on the parameter file being there. The file is
    // written with the default header, and a failure here ends the refresh of this module.
    if (!calc.WriteParamHeader(FcgParamHeader::Defaults(), {}, &why)) {
        Fail(m_paths.fcgParam, why);
        return false;
    }
    calc.Analyse();
    // With the findings switched on their text replaces the conclusion, as
    // the FCG view takes it; otherwise the conclusion stays.
    if (calc.WriteFindings(&why))
        return true;
    // False with a reason is a failed write; false without one means there were no findings to
    // write, and the kept conclusion is looked after instead.
    if (!why.empty()) {
        Fail(m_paths.fcgDiag, why);
        return false;
    }
    return KeepFcgConclusion();
}

// Writes the conclusion back only if its file has disappeared; an existing file is left untouched.
// With no path or no kept text there is nothing to do, which counts as success.
bool CModuleRefresh::KeepFcgConclusion()
{
    errno = 0;
    const std::string& path = m_paths.fcgDiag;
    if (path.empty() || !m_kept.fcgConclusion || m_kept.fcgConclusion->empty() || std::filesystem::exists(path))
        return true;
    // The zero-filled table in front keeps the text at the offset where a reader looks for it,
    // behind the finding table.
    return Write(path, std::string(kFcgFindingTableSize, '\0') + *m_kept.fcgConclusion);
}

bool CModuleRefresh::RunPacemakerAnalysis()
{
    errno = 0;
    CCalcPMEcg calc(m_nLeadCount, m_paths);
    std::string why;
    if (calc.AnalyseAndSave(&why))
        return true;
    // A failure is reported under the pacemaker result's path, with errno as the fallback when no
    // reason was given.
    Fail(m_paths.pacePm, why);
    return false;
}
