// The common case statistics printed in the headers of the modules and
// reports: recording length, beat count and mean heart rate of a lead
// system, kept in the 12-byte case summary commonW.kdx / commonF.kdx:
//   0 int32 m_nSeconds   4 int32 m_nBeats   8 int32 m_nMeanHR
// (little-endian, no header).
//
// Rules:
// 1. The file is always exactly 12 bytes; a reader works the values out
//    for itself from a file of any other length (or none) and writes
//    nothing: only a writer's stage makes a file of the case.
// 2. It is replaced as a whole (platform/AtomicFile.h), never rewritten in
//    place.
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <cstdint>
#include <filesystem>
#include <string>

struct CaseSummary {
    static constexpr size_t kSize = 12;

    int32_t m_nSeconds = 0;
    int32_t m_nBeats = 0;
    int32_t m_nMeanHR = 0;

    void Encode(uint8_t* out) const;
    static CaseSummary Decode(const uint8_t* in);
};

// Reads a summary file. Results: true when it exists with exactly 12 bytes.
bool ReadCaseSummary(const std::filesystem::path& path, CaseSummary& summary);

// A beat count read from the summary sizes memory and loops only after this
// check against the beat-record file that holds the beats (a beat file
// longer than the count grew after the summary was made).
// Results: "" when summary counts 0 ... the whole records of beatFile;
// otherwise why the summary at summaryPath is damaged, naming both files.
std::string DamagedSummaryCount(const std::filesystem::path& summaryPath, const CaseSummary& summary,
                                const std::filesystem::path& beatFile);

// The summary of lead system `system` (kWilsonLeads, kFrankLeads) of the
// case of `paths` as a reader takes it: the 12-byte file when its count
// agrees with the beat file, else worked out in memory from the beat and
// sample files (channels: the lead count), writing nothing.
// Results: "" when the file was taken or missing; otherwise why it is
// damaged (DamagedSummaryCount). The summary holds the values either way.
std::string ReadOrWorkOutSummary(const CasePaths& paths, int channels, int system, CaseSummary& summary);

class CCalcCom {
public:
    // The constructor of Wilson calculations with the channel count; the
    // summary goes to the case of paths.
    CCalcCom(int channels, const CasePaths& paths);
    // Without a channel count a "Wilson" calculation has no length (0 s);
    // without case paths the summary goes only where SaveSummary is told.
    CCalcCom();
    virtual ~CCalcCom();

    // Fills the three values from a beat-record file and a sample file;
    // word is "Wilson" or "Frank". A missing file gives 0 for its values.
    void Calc(const std::filesystem::path& beatFile, const std::filesystem::path& sampleFile, const std::string& word);

    // Writes the 12 bytes to path, or, when it is empty, to the summary file
    // of the lead system. Results: true when the file was written; false
    // (error, when given, names the file and why) with the old one kept.
    bool SaveSummary(const std::filesystem::path& path = {}, std::string* error = nullptr);

    CaseSummary Summary() const { return {m_nSeconds, m_nBeats, m_nMeanHR}; }

    int m_nLeadSystem = 0;
    int32_t m_nSeconds = 0;
    int32_t m_nBeats = 0;
    int32_t m_nMeanHR = 0;
    int m_nChannels = 0;

private:
    void CountBeats(const std::filesystem::path& beatFile);
    void CalcLength(const std::filesystem::path& sampleFile, const std::string& word);
    void CalcMeanHeartRate(const std::filesystem::path& beatFile);

    CasePaths m_paths;
};
