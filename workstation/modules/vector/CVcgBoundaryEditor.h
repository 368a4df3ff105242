// The VCG module's case data and its wave-boundary editing: the smoothed
// loops of the averaged Frank beat, the six boundaries, the loop parameters
// and quadrant shares of those boundaries, and the writes when the module
// closes. The VCG window and its panes only show what this object holds and
// hand it the user's edits.
//
// Rules:
// 1. The boundaries stay in the order P onset < P offset < QRS onset <
//    QRS offset < T onset < T offset, inside the beat (0 ... samples - 1),
//    with QRS onset + 40 < samples (the instantaneous QRS vectors). A move
//    that would break this is held at the nearest allowed sample (drag) or
//    refused (SetBoundary).
// 2. Every accepted move recalculates the record and the shares at once;
//    a drag that is cancelled puts the boundary back. Outside a drag the
//    record is always that of Boundaries(), so the list shown and the record
//    saved agree.
// 3. Save replaces vcgrpt.kdx (record and prompt text) as a whole (a case
//    without a beat keeps the record saved before), and
//    rewrites DiagnoseF.kdx only when a boundary differs from the loaded
//    one: the six boundaries and the intervals that follow from them, the
//    rest of the file kept. The two go in place as one set through a stage
//    of the case folder (casestore/StagedCaseFolder.h), after the folder's
//    readers: a failed write keeps both old files.
#pragma once

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/vector/CCalcVcgPara.h"
#include "workstation/modules/vector/VcgParam.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVcgBoundaryEditor {
public:
    using Boundaries = std::array<int, CCalcVcgPara::kBoundaryCount>;
    // The instantaneous QRS vectors reach 40 ms after the QRS onset.
    static constexpr int kQrsVectorSpan_ms = 40;

    explicit CVcgBoundaryEditor(const CasePaths& paths);
    // No case until UseCase.
    CVcgBoundaryEditor();
    // From now on the case the VCG window read (casestore/CaseReadState.h):
    // Load reads that state and the saves go only onto it.
    void UseCase(std::shared_ptr<CCaseReadState> state);

    // Loads the case's averaged Frank beat (CCalcVcgPara::Calculate) and its
    // results, writing nothing (a missing case summary is not made); ends
    // any drag. Results: true when the case has a beat; false for none
    // (sample count 0, zero record and shares, nothing editable).
    bool Load();

    int SampleCount() const { return m_sampleCount; }
    // What Load found of DiagnoseF.kdx (a damaged file is told from none).
    CCalcVcgPara::BeatFile BeatFile() const { return m_calc.GetBeatFile(); }
    const std::vector<float>& X() const { return m_x; }
    const std::vector<float>& Y() const { return m_y; }
    const std::vector<float>& Z() const { return m_z; }
    // The boundaries as shown: during a drag the dragged one holds its
    // current sample.
    const Boundaries& GetBoundaries() const { return m_boundaries; }
    const Boundaries& LoadedBoundaries() const { return m_loaded; }
    const VCG_PARAM& Params() const { return m_params; }
    const float* Shares() const { return m_shares; }

    // The samples boundary `which` may take with the others where they are.
    // Results: true with lo <= hi; false when there is no beat, `which` is
    // no boundary or its neighbours leave no room.
    bool Range(int which, int& lo, int& hi) const;

    // Moves boundary `which` to `sample` and recalculates.
    // Results: true when the boundary holds `sample` and the record is
    // recalculated (also when it was there already); false, nothing
    // changed, when the move breaks rule 1 or a drag is running.
    bool SetBoundary(int which, int sample);

    // A drag: BeginDrag, any number of DragTo, then EndDrag. DragTo holds
    // the sample inside Range and shows it in GetBoundaries() without
    // recalculating; EndDrag(true) keeps it and recalculates, EndDrag(false)
    // puts the boundary back.
    // Results: BeginDrag true when `which` can move; DragTo the sample the
    // boundary now holds (-1 without a drag); EndDrag true when a moved
    // boundary was kept.
    bool BeginDrag(int which);
    int DragTo(int sample);
    bool EndDrag(bool keep);
    // The boundary being dragged; -1 for none.
    int Dragged() const { return m_dragged; }

    // True when a boundary differs from the loaded one (a drag in progress
    // does not count).
    bool Changed() const;

    // Writes the closing state (rule 3); a running drag is cancelled first.
    // This thread must hold no CCaseFolderRead of the case folder.
    // Results: true when every file that had to be written is in place;
    // false with error naming the file and why (none is written), outcome
    // (when given) why nothing was put in place.
    bool Save(const std::string& prompt, std::string* error = nullptr, CaseSaveOutcome* outcome = nullptr);
    // After Load: puts the record of the loaded boundaries at the head of
    // vcgrpt.kdx, its prompt kept (a case without a beat writes nothing).
    // Results: false with error naming the file and why.
    bool SaveLoadedRecord(std::string* error = nullptr, CaseSaveOutcome* outcome = nullptr);
    // The record and prompt text of the case's report file as Load's case
    // holds them. Results: false when there is none.
    bool LoadReport(VCG_PARAM& record, std::string& prompt) const;

private:
    bool Recalculate(const Boundaries& candidate);
    CaseSaveOutcome SaveSet(const std::function<bool(const CasePaths& staged, std::string& why)>& write,
                            std::string& why);
    // A path of the case as the user knows it.
    std::string Named(const std::string& path) const;

    CasePaths m_paths;
    std::shared_ptr<CCaseReadState> m_case;
    CCalcVcgPara m_calc;
    int m_sampleCount = 0;
    std::vector<float> m_x, m_y, m_z;
    Boundaries m_boundaries {};
    Boundaries m_loaded {};
    VCG_PARAM m_params;
    float m_shares[CCalcVcgPara::kQuadrantShares] = {};
    int m_dragged = -1;
    int m_dragStart = 0;
};

// Puts six boundaries into the Frank diagnosis file at `path` and
// recomputes the intervals and heart rate they give; the averaged beat,
// the lead records and the conclusion stay as they are.
// Results: true when the file was replaced; false, the file untouched,
// when it cannot be read or written.
bool WriteFrankBoundaries(const std::string& path, const CasePaths& paths, const int* boundaries);
