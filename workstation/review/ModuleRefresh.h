#pragma once

// The analysis modules' stored results brought in line with the beats and
// wave points of a case after they changed (re-analysis, beat editing):
// each result computed again by its module, or removed when the case no
// longer gives one.
//
// Rules:
// 1. Every result file is written whole through a temporary file and a
//    rename (platform/AtomicFile.h): a failed write leaves the old file,
//    never a part of the new one, and is reported by its path and why.
// 2. A beat-record file that is missing or shorter than one record removes
//    the lead system's result files instead.
// 3. A summary that counts no beats leaves the result files as they are.
// 4. The QT result needs at least five beats; with fewer it is not written.
// 5. The modules' own calculations and file writers make each result; this
//    unit decides which run, in which order, and what happens without one.
// 6. What the physician wrote, marked or chose in a result file (conclusion
//    texts, HFECG marks, the ST-level beat, the SAECG and TVCG beat
//    choices, the SAECG marks and band) survives: it is read before the
//    beats change (ModuleEntries.h) and written into the new result; an
//    entry whose beat is gone is dropped with a note in the program log.

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/review/ModuleEntries.h"

#include <cstdint>
#include <string>
#include <vector>

// What a refresh did not manage.
struct ModuleRefreshReport {
    int beats = -1;                    // of the new summary; -1 when none was written
    std::vector<std::string> failures; // files not written or not removed
    std::vector<std::string> reasons;  // why, one for each failure
    std::vector<std::string> notes;    // entries of the physician that were dropped

    bool Ok() const { return failures.empty(); }
    // "<file>: <why>", one line for each failure.
    std::vector<std::string> Lines() const;
};

class CModuleRefresh {
public:
    static constexpr int kQtMinBeats = 5;

    // leadCount: 12, 15 or 18 for the Wilson leads, 3 for the Frank leads;
    // paced: the case's pace field is "1"; kept: what the physician entered,
    // read before the beats changed (rule 6); null reads it from the files
    // as they are now.
    CModuleRefresh(int leadCount, bool paced, const CasePaths& paths, const ModuleEntries* kept = nullptr);

    int LeadCount() const { return m_nLeadCount; }
    void SetLeadCount(int leadCount) { m_nLeadCount = leadCount; }

    // The summary and every result of the lead system of leadCount (3 is
    // the Frank system). Results: true when nothing failed.
    bool RefreshModuleResults(int leadCount);
    // The summary and the Wilson results that depend on the beats after a
    // beat was relabelled, inserted or deleted; the Frank system keeps only
    // its summary and the TVCG beat table in step.
    bool RefreshAfterBeatEdit();

    // Each writer: true when its file is as the module left it (written,
    // or removed where the module gives no result).
    bool WriteHrvResult(const std::string& path);
    bool WriteHfeResult(int beats, const std::string& path);
    bool WriteVcgResult(const std::string& path);
    bool WriteQtResult(int beats, const std::string& path);
    bool WriteVlpResult(int beats, const std::string& path);
    bool WriteHrtResult(const std::string& path);
    bool ResetStleResult(const std::string& path);
    bool ResetTvcgResult(int beats, const std::string& path);
    bool WriteFcgResult(int leadCount);

    const ModuleRefreshReport& Report() const { return m_report; }

private:
    // The summary of the lead system from its beat and sample files.
    // Results: its beat count; -1 when it could not be written.
    int WriteSummary(int system);
    bool Write(const std::string& path, const std::string& bytes);
    bool Remove(const std::string& path);
    // Records a file not written or not removed, and why (by default the
    // errno of the failure; each writer clears errno first, so that a
    // reason is never one an earlier call left).
    void Fail(const std::string& path, const std::string& reason = {});
    bool RunPacemakerAnalysis();
    void RemoveAll(std::initializer_list<const std::string*> paths);
    // Adds a note of a dropped entry and puts it into the program log.
    void Note(const std::string& text);
    // The FCG conclusion back behind a findings table of its own when the
    // findings were not written again.
    bool KeepFcgConclusion();

    int m_nLeadCount;
    bool m_paced;
    CasePaths m_paths;
    ModuleEntries m_kept;
    ModuleRefreshReport m_report;
};

// vlp.kdx's short layout with band flag 0 and magnitude gain 100, then one
// selection flag a beat (what the refresh writes for a case the SAECG module
// has not saved).
std::string VlpResultBytes(const std::vector<int32_t>& flags);
// vlp.kdx in the view's long layout: band, gain, the four marks, the flags.
std::string VlpResultBytes(int32_t filter, int32_t gain, const int32_t marks[4], const std::vector<int32_t>& flags);
