#pragma once

// What a 12-lead page shows, read from a case folder: filtered samples,
// the diagnosis file's measurements and conclusion, the case summary and
// the patient's record. Engine code: no windowing library.

#include "workstation/analysis/MeasureRecords.h"
#include "workstation/casestore/CaseInfo.h"
#include "workstation/core/LeadOffMaps.h"

#include <cstdint>
#include <string>
#include <vector>

// One analysed beat: its R position (frame of the analysis copy) and kind.
struct EcgBeat {
    int position = 0;
    int kind = 1;
};

struct EcgPageData {
    int channels = 0;             // 12, 15 or 18
    std::vector<int16_t> samples; // frames x channels, interleaved, mid-scale 2048
    int frames = 0;
    GlobalMeasure global;
    LeadMeasure measures[18];
    int meanRR_ms = 0;
    std::string conclusion;
    CASE_INFO patient;
    int summarySeconds = 0;
    int summaryBeats = 0;
    int summaryHeartRate = 0;
    std::vector<EcgBeat> beats; // in the order of the beat-record file
    std::vector<uint8_t> pace;  // one byte a frame, nonzero at a pacemaker spike; may be short or empty
    // Lead-off and overload words, one a frame, aligned with the samples
    // like pace; may be short or empty.
    std::vector<uint16_t> leadOff;
    std::vector<uint16_t> overload;
    LeadOffLayout leadOffLayout = LeadOffLayout::Workstation;
    bool hasBeatFile = false; // the beat-record file exists and is not empty

    // The sample of channel `lead` at frame `frame`; outside the recording
    // the baseline.
    int Sample(int frame, int lead) const;
    // The heart rate shown: the measured one, else from the mean RR.
    int HeartRate() const;
};

// The patient record of a case folder: the case-information XML beside it
// (<folder>.xml) or in it (CaseInfo.xml); the folder's name as the case ID
// when neither gives one.
CASE_INFO ReadFolderCaseInfo(const std::string& folder);

// Reads the case folder's Wilson files. leads is 12, 15 or 18. Results:
// true when the samples and the diagnosis file were read; false with the
// reason in error otherwise, also when the analysis files were left short
// by an analysis cut off (AnalysisFileCheck.h).
// With requireDiagnosis clear a missing diagnosis file leaves the
// measurements zero and the conclusion empty.
bool LoadEcgPageData(const std::string& folder, int leads, EcgPageData& data, std::string& error,
                     bool requireDiagnosis = true);

// The beats of a beat-record file (R position of lead V5, or of lead I
// with 3 channels or fewer). Results: the beats read; none for a missing
// or empty file.
std::vector<EcgBeat> ReadEcgBeats(const std::string& path, int channels);
// The label of a beat kind ("V", "S", ...); "" for a normal beat and
// "UNKNOWN" for a kind the table does not hold.
std::string BeatKindLabel(int kind);

// Heart rate from an RR interval in ms, rounded; 0 for no interval.
int HeartRateFromRR(int rr_ms);
