#pragma once

// The caliper and re-analysis session of a case: the beats of each lead
// system found again from the raw recording, the six global wave points
// of the averaged beat moved by hand, the measurement and interpretation
// redone from them, and on confirmation the diagnosis files written.
//
// Rules:
// 1. Analyse works on a copy of the shown lead system and replaces it only
//    when every step succeeded.
// 2. Confirm measures every loaded lead system first; only then are the
//    results that depend on the old measurement removed, the new diagnosis
//    files written and the modules' results computed again from them, so a
//    failed measurement keeps the case's files.
// 3. The baseline reference of the averaged beat is clamped into the beat.
// 4. Closing writes the report-strip position when it is missing.
// 5. What the physician entered in the module results (conclusions, marks,
//    beat choices, the pacemaker's programmed values) is read when the
//    session opens, before the beats are found again, and survives Confirm
//    (ModuleEntries.h).
// 6. The session writes into a working copy of the case folder
//    (StagedCaseFolder.h), never into the case itself: Open's analysis files
//    (analysis copy, beat index, beat records, summary) and Analyse's beat
//    records go there, and Confirm writes its files there too and then puts
//    the whole copy in place in one step, after checking that the analysis
//    files are whole (AnalysisFileCheck.h). Close without Confirm puts in
//    place what Open and Analyse wrote, as Cancel keeps it. After a write
//    that failed (a full disk), or a Confirm that failed, nothing is put in
//    place: the case keeps every file it had. A session ended any other way
//    (destroyed, the process killed) leaves the case as it was.
// 7. Every save that failed names the case's file (or the case folder) and
//    why, from Open's writes on.

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/InterpretationRecords.h"
#include "workstation/analysis/InterpretationSettings.h"
#include "workstation/analysis/MeasureRecords.h"
#include "workstation/review/ModuleEntries.h"
#include "platform/AtomicFile.h"

#include <string>
#include <vector>

class CAnalysisReporter;

struct CaliperLeadSet {
    bool loaded = false;
    int leadSystem = 0;
    int channels = 0;
    int meanRR = 0;
    std::vector<int16_t> beat; // 1000 x channels
    std::vector<WavePoints> leadPoints;
    std::vector<LeadMeasure> measures;
    GlobalMeasure global;
    QrsShapes shapes;
    int beats = 0;                // found by the re-analysis
    StatementFlags statements {}; // of the last conclusion built
};

class CCaliperSession {
public:
    static constexpr int kStep = 2; // samples per pixel column
    static constexpr int kMarkers = 6;

    // Wilson lead count of a sample-fashion code (tens digit 1, 2, 3 gives
    // 12, 15, 18); 0 for any other.
    static int WilsonLeadCount(int sampleFashion);

    // Runs the re-analysis of every lead system the code names. Results:
    // false for a code of 0 or below (nothing is touched).
    bool Open(const CasePaths& paths, int sampleFashion, const AnalysisSettings& analysis,
              const InterpretationSettings& interpretation, CAnalysisReporter* reporter = nullptr);

    bool HasWilson() const { return m_wilson.loaded; }
    bool HasFrank() const { return m_frank.loaded; }
    bool BothRecorded() const { return m_both; }
    bool FrankShown() const { return m_frankShown; }
    void ShowFrank(bool frank);
    CaliperLeadSet& Shown() { return m_frankShown ? m_frank : m_wilson; }
    const CaliperLeadSet& Shown() const { return m_frankShown ? m_frank : m_wilson; }

    // Marker k in pixel columns (sample / 2) and the drawn window of columns.
    int MarkerColumn(int k) const;
    int FirstColumn() const;
    int EndColumn() const;
    // Moves marker k to `column` (kept inside the window); all six points
    // become even sample numbers and the intervals are recomputed.
    void DragMarker(int k, int column);
    // The intervals the markers give, in ms; -1 where "--" is shown: P
    // width, P-R, QRS width, ST segment, T width, QT.
    void MarkerIntervals(int out[6]) const;

    // Rule 1. Results: true when the shown set was measured again.
    bool Analyse();
    // The case's pace field is "1": the pacemaker result is refreshed too.
    void SetPaced(bool paced) { m_paced = paced; }
    // Rules 2, 6 and 7. Results: true when every loaded set and its module
    // results were saved and put in place; the files that were not (or the
    // case folder, when the copy could not take its place) are in
    // SaveFailures(), and why in SaveFailureReasons() (one each).
    bool Confirm();
    const std::vector<std::string>& SaveFailures() const { return m_saveFailures; }
    const std::vector<std::string>& SaveFailureReasons() const { return m_saveReasons; }
    // "<file>: <why>", one line for each failure.
    std::vector<std::string> SaveFailureLines() const;
    // Rules 4 and 6.
    void Close();
    // Confirm and Close in one, the report-strip position put in place with
    // the rest (the one-step road of ReanalyseCase). Results: as Confirm.
    bool ConfirmAndClose();

    const std::string& Conclusion() const { return m_conclusion; }
    // How many puts in place in a row found another writer's copy of the
    // case put in place first (StagedCaseFolder.h rule 8).
    int ReplacedCommits() const { return m_work.ReplacedCommits(); }

private:
    friend bool ReanalyseCase(CCaliperSession&, const CasePaths&, int, const AnalysisSettings&,
                              const InterpretationSettings&, bool, CAnalysisReporter*);
    // failure, when given, names the file and why when the set's beat
    // records could not be written.
    bool AnalyseSet(CaliperLeadSet& set, std::string& conclusion, FileWriteFailure* failure = nullptr) const;
    void AddSaveFailure(const std::string& file, const std::string& why);
    // The failures' files in the working copy named as the case's files.
    void NameAsCaseFiles();
    // Confirm's work; withStrip also writes the report-strip position into
    // the copy before it is put in place.
    bool ConfirmWork(bool withStrip);
    // Rule 6: m_paths names the working copy's files. Results: false when
    // no copy could be made (the reason is logged).
    bool BeginWork();
    // Checks the working copy and puts it in place. Results: false with the
    // case as it was (why, when given, says why).
    bool PutWorkInPlace(std::string* why = nullptr);
    void EndWork();
    // The case folder as a failure names it.
    std::string CaseFolderText() const;

    CasePaths m_casePaths; // the case's own files
    CasePaths m_paths;     // where the session reads and writes
    CStagedCaseFolder m_work;
    bool m_writeFailed = false;   // a write into the copy failed
    bool m_confirmFailed = false; // the copy holds a Confirm that failed
    CAnalysisReporter* m_reporter = nullptr;
    AnalysisSettings m_analysis;
    InterpretationSettings m_interpretation;
    CaliperLeadSet m_wilson;
    CaliperLeadSet m_frank;
    bool m_both = false;
    bool m_frankShown = false;
    bool m_paced = false;
    // ReanalyseCase does the work again when another writer's copy was put
    // in place first, so the log says so instead of a failure.
    bool m_startAgainWhenReplaced = false;
    int m_windowPOnset = 0;
    std::vector<std::string> m_saveFailures;
    std::vector<std::string> m_saveReasons;
    std::vector<FileWriteFailure> m_openFailures; // Open's writes that failed (rule 7)
    std::string m_conclusion;
    ModuleEntries m_kept;
};

// The Reanalyse command with no marker moved: the session opened on the case,
// confirmed at once and closed, so the case holds exactly the files OK in the
// caliper dialog leaves (diagnosis files, module results, report strip). The
// re-analysis tool takes this road too. When another writer put the case in
// place while it worked, it is done again on the newer state (at most
// kStagedWorkAttempts times). Results: true when every lead system
// the code names was measured and all its files written; `session` keeps
// the measurement and the files that failed.
bool ReanalyseCase(CCaliperSession& session, const CasePaths& paths, int sampleFashion,
                   const AnalysisSettings& analysis, const InterpretationSettings& interpretation, bool paced,
                   CAnalysisReporter* reporter = nullptr);
