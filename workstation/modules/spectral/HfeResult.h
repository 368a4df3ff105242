// The HFECG result of one case as the module holds it while it is open: the
// marks, their counts, the review position (current beat, gain) and the
// conclusion, loaded from hfe.kdx once and written back once, whole. The
// module's document and views are thin over it; the report pages read
// their data through ComputeHfcgPage.
//
// Rules:
// 1. Load restores everything the file keeps, current beat and gain
//    included, each brought inside its range.
// 2. Save writes marks, counts, counters and the conclusion in one file
//    replacement: there is no moment when hfe.kdx holds an empty text, and a
//    cleared conclusion is stored as cleared.
// 3. The counts are rebuilt from the marks on every change; they never
//    disagree with the marks.
#pragma once

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/spectral/CCalcHFE.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using CaseResultPairs = std::vector<std::pair<std::string, std::string>>;

class CHfeResult {
public:
    static constexpr int kMaxGainIndex = 5; // 10 .. 60 mm/mV

    CHfeResult(int leads, const CasePaths& paths);
    // The result of the case the HFECG window read (casestore/CaseReadState.h):
    // read from that state, saved only onto it.
    CHfeResult(int leads, std::shared_ptr<CCaseReadState> state);

    // CCalcHFE::LoadResult (a missing result is made, a stale one
    // recovered). On the state a window read, the result is made in the
    // window's own copy of the case and reaches the case only with Save
    // (with the copy of a stale result the recovery keeps). Results: 1 when
    // loaded; 0 otherwise, the object empty.
    int Load();
    // The same for a whole stored result only: writes nothing. Results: 0
    // for a missing or stale one too.
    int LoadStored();
    // Writes the loaded result with `text` as its conclusion, through a
    // stage of the case folder (casestore/StagedCaseFolder.h) after the
    // folder's readers; this thread holds no CCaseFolderRead of it.
    // Results: 1 when hfe.kdx was replaced; 0 otherwise (the file as it
    // was, why in `error`, outcome when given why nothing was put in place).
    int Save(const std::string& text, std::string* error = nullptr, CaseSaveOutcome* outcome = nullptr);
    // The files of the case the waves are drawn from, as the result read
    // them: the Wilson analysis copy, beats, raw recording and pace marks.
    const std::string& SampleFile() const { return m_paths.filtered[kWilsonLeads]; }
    const std::string& BeatFile() const { return m_paths.beats[kWilsonLeads]; }
    const std::string& RawFile() const { return m_paths.raw[kWilsonLeads]; }
    const std::string& PaceFile() const { return m_paths.pace[kWilsonLeads]; }
    // The Wilson case summary as the result's case holds it. Results:
    // false for one missing, not 12 bytes or damaged (DamagedSummaryCount).
    bool CaseSummaryOf(CaseSummary& summary) const;

    bool IsLoaded() const { return m_loaded; }
    int GetLeadCount() const { return m_nLeads; }
    int GetBeatCount() const;
    int CurrentBeat() const { return m_counters.m_nCurrentBeat; }
    // The current beat as the file held it (older versions stored -1).
    int StoredCurrentBeat() const { return m_nStoredBeat; }
    int GainIndex() const { return m_counters.m_nGainIndex; }
    // Stores the beat, brought inside 0 .. beats - 1 (0 without beats).
    void SetCurrentBeat(int beat);
    // Stores the gain index, brought inside 0 .. kMaxGainIndex.
    void SetGainIndex(int gainIndex);
    const std::string& Text() const { return m_text; }

    // Flips the bits of `bits` (HFE_MARK_*) in the byte of (beat, lead).
    // Results: 1 when flipped; 0 for an unloaded result or a beat or lead
    // outside the table.
    int ToggleMark(int beat, int lead, int bits);
    // Results: 1 when the byte of (beat, lead) carries any of the bits.
    int HasMark(int beat, int lead, int bits) const;
    // The count of a kind (0 notching, 1 slurring, 2 beading) in a lead; the
    // lead count itself gives the kind's total. -1 outside the table.
    int Count(int kind, int lead) const;
    const std::vector<uint8_t>& Marks() const { return m_marks; }
    const std::vector<int32_t>& Counts() const { return m_counts; }

private:
    int Read(bool makeOrRecover);

    int m_nLeads;
    CasePaths m_paths;
    std::shared_ptr<CCaseReadState> m_case;
    // Copies of a stale result that Load kept in the window's copy of the
    // case (file names), for Save to put beside the result it writes.
    std::vector<std::string> m_keptCopies;
    bool m_loaded = false;
    HfeHeader m_header;
    HfeCounters m_counters;
    int m_nStoredBeat = 0;
    std::vector<int32_t> m_counts;
    std::vector<uint8_t> m_marks;
    std::string m_text;
};

// Makes the hfe.kdx of the case folder `caseFolder` when it has none, or
// recovers a stale one (CCalcHFE::RecoverResult), through a stage of the
// folder after its readers; writes nothing when the stored result is whole.
// This thread holds no CCaseFolderRead of the folder.
// Results: 1 when the case holds a whole result; 0 otherwise (why in
// `error`).
int PrepareHfeResult(int leads, const std::string& caseFolder, std::string* error = nullptr);

// The HFCG report page's data.
struct HfcgPageData {
    bool ok = false; // the result loaded and has one row per beat of the case
    int beats = 0;
    int beatIndex = 0;      // the stored current beat, inside 0 .. beats - 1
    bool beatMoved = false; // the stored index lay outside and was brought in
    int gainStep = CCalcHFE::kInitialGainIndex;
    std::vector<int32_t> counts; // 3 x (leads + 1)
    std::vector<uint8_t> flags;  // the marks of beatIndex, one byte a lead
    std::string conclusion;
    std::string why; // without ok: which file could not be read and why
};

// Reads hfe.kdx as stored and checks it against the case summary's beat
// count; writes nothing.
// Results: the page's data; ok false (why says which file and why) when the
// result or the case summary cannot be read or the result's table does not
// match the summary's beats.
HfcgPageData LoadHfcgPage(const CasePaths& paths, int leads);
// The page's data as the module would show the case, computed in memory:
// a whole hfe.kdx as LoadHfcgPage reads it; a missing one as the empty
// result the module makes, a stale one as its recovery rewrites it, and a
// missing or short case summary as the module rebuilds it. A print writes
// nothing into the case. Results as LoadHfcgPage.
HfcgPageData ComputeHfcgPage(const CasePaths& paths, int leads);

// The first frame of a lead's window of `window` frames around its beat at
// frame `position`: half the window before it, never before the recording.
int HfcgWindowStart(int position, int window);

// The HFECG result of the case whose files `paths` names, read without writing (a
// missing or stale hfe.kdx gives "n/a" values). Names, in this order: beats,
// current_beat, gain_mm_per_mV, notching, slurring, beading (the totals),
// marked_beats, conclusion_bytes.
CaseResultPairs HfecgCaseResults(const CasePaths& paths, int leads);
