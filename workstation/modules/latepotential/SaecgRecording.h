// The Frank recording and its beats as the SAECG overview shows them: the
// RR trend and the recording strip. The beat table is read once; the strip
// reads only the columns it shows (one column per 20 samples, the sample at
// the column's start), never the whole recording, and always from the
// analysis copy Open found: a re-analysis put in place later does not mix
// its samples into the beats read before.
#pragma once

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/latepotential/CCalcVLP.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCaseFileSet;
class CCaseReadState;

class CSaecgRecording {
public:
    static constexpr int kSamplesPerColumn = 20;

    // Reads the beat table of vrs.kdx and opens tmpvcg.kdx, the folder held
    // meanwhile. Results: true when the beat table could be read (a missing
    // analysis copy gives no columns).
    bool Open(const CasePaths& paths);
    // The same of the case a window read (casestore/CaseReadState.h).
    bool Open(const CCaseReadState& state);

    const std::vector<VlpBeat>& Beats() const { return m_beats; }
    int BeatCount() const { return static_cast<int>(m_beats.size()); }
    // Integer mean of the beats' RR intervals above 0 (MeanRr_ms).
    int MeanRr() const { return m_meanRr_ms; }
    int64_t SampleCount() const { return m_samples; }
    int64_t ColumnCount() const { return m_samples / kSamplesPerColumn; }

    // Sample 20 j of X, Y and Z (interleaved) for the columns j = first ...
    // first + count - 1 that exist into out. Results: the columns read; 0
    // when none exists or the analysis copy cannot be read.
    int ReadColumns(int64_t first, int count, std::vector<int16_t>& out) const;

    // Beat boxes: box i spans the columns from the midpoint between beats
    // i - 1 and i to the midpoint between i and i + 1 (box 0 from column 0,
    // the last box to the end). Results: the beat whose box holds the
    // column; -1 when none does (no beats, positions out of order).
    int BeatAtColumn(int64_t column) const;
    // Results: the column of a beat's position; -1 for no such beat.
    int64_t ColumnOfBeat(int beat) const;

    // The auto-check dialog's selection: the beats whose RR lies within
    // mean - mean*lower/100 ... mean + mean*upper/100, each percentage held
    // within 3 ... 23 first.
    std::vector<int> AutoSelect(int upperPercent, int lowerPercent) const;

private:
    std::string m_samplePath;
    std::shared_ptr<const CCaseFileSet> m_files; // the analysis copy as Open found it
    std::vector<VlpBeat> m_beats;
    std::vector<int64_t> m_boxStart; // first column of each box
    bool m_ordered = true;
    int m_meanRr_ms = 0;
    int64_t m_samples = 0;
};
