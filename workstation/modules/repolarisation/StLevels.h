// The ST-level module's data: the ST level of every beat and lead that the
// analysis engine keeps in the beat records (qrs.kdx, offset 464, 18 int16
// in µV), the trend pages of any width, a beat box drawn by the beat's own
// wave points, and the module's result file stle.kdx.
//
// stle.kdx: int32 selected beat (index into qrs.kdx), then the conclusion
// text to the end of the file (none: exactly 4 bytes). Only these fields
// are read: the text up to its first NUL and at most kStleTextLimit bytes,
// so that bytes a damaged file carries behind them cost nothing.
//
// Rules:
// 1. stle.kdx is replaced whole (platform/AtomicFile.h); a re-analysis
//    resets the selected beat and keeps the conclusion.
// 2. Nothing here keeps a buffer of a fixed number of beats: a page holds
//    what its width asks for.
#pragma once

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"

#include <cstdint>
#include <string>
#include <vector>

struct StleResult {
    int32_t selectedBeat = 0;
    std::string text;
};

// The module's conclusion holds at most 1000 characters, at most 4 bytes
// each in UTF-8.
inline constexpr size_t kStleTextLimit = 4000;

// Results: true when stle.kdx holds at least its 4-byte index; false (result
// reset to beat 0 and no text) for a missing or shorter file. The index is
// the file's, whatever it is (ReadCaseStleResult holds it to the beats).
bool ReadStleResult(const std::string& path, StleResult& result);
// stle.kdx of a case as its page and its results use it: the selected beat
// held to the beats of qrs.kdx (0 without beats). Results: the beat count.
int ReadCaseStleResult(const CasePaths& paths, StleResult& result);
// Results: true when the file is in place; false (error, when given, says
// why) with the file as it was.
bool WriteStleResult(const std::string& path, const StleResult& result, std::string* error = nullptr);
// What the ST-level window saves: stle.kdx of the case whose files `paths`
// names, put in place through a stage of its folder (WriteCaseFileSet), so
// it waits for the folder's readers and a re-analysis put in place
// meanwhile keeps it. This thread must hold no CCaseFolderRead of the
// folder. Results: true when the file is in place; false (error says why)
// with the case as it was.
bool SaveStleResult(const CasePaths& paths, const StleResult& result, std::string* error = nullptr);
// The ST-level window's read and save of its stle.kdx, on the case as it
// read it (casestore/CaseReadState.h): the save goes in place only onto
// that analysis. Results of the save: Saved, or why nothing was.
bool ReadStleResult(const CCaseReadState& state, StleResult& result);
CaseSaveOutcome SaveStleResult(CCaseReadState& state, const StleResult& result, std::string* error = nullptr);
// The beats changed (re-analysis, beat edit): the selection goes back to
// beat 0 and the conclusion stays. Results: true when the file is in place.
bool ResetStleSelection(const std::string& path);

// The ST levels of `count` beats from `firstBeat`: levels[b * leads + k] in
// µV, for as many whole records as the file gives (`beats`).
struct StLevelPage {
    int firstBeat = 0;
    int beats = 0;
    std::vector<int16_t> levels;
};
StLevelPage ReadStLevels(const std::string& beatPath, int leads, int firstBeat, int count);
// The same from the case's files opened as one set (a window's).
class CCaseFileSet;
StLevelPage ReadStLevels(const CCaseFileSet& files, const std::string& beatPath, int leads, int firstBeat, int count);
// The same of the case a window read (its Wilson beats).
StLevelPage ReadStLevels(const CCaseReadState& state, int leads, int firstBeat, int count);

// The Wilson summary of the case a window read (ReadOrWorkOutSummary):
// "" or why its summary file is damaged, the values worked out then.
struct CaseSummary;
std::string ReadCaseSummary(const CCaseReadState& state, int leads, CaseSummary& summary);

// The beat count of a beat file (whole records).
int CountBeatRecords(const std::string& beatPath);
// The same of the Wilson beat file of the case a window read; -1 when it
// has none.
int CountBeatRecords(const CCaseReadState& state);

// Pages of a trend area `trendWidth` pixels wide: one pixel column a beat,
// width - 1 beats a page (at least 1), as many pages as the beats need.
struct StTrendPaging {
    int beatsPerPage = 1;
    int pages = 0;
};
StTrendPaging PageStTrend(int beats, int trendWidth);

// A bar's colour: raised from +100 µV on, depressed below -100 µV.
enum class StBarKind { Level, Raised, Depressed };
StBarKind ClassifyStLevel(int level_uV);

// One lead of one beat for a beat box, by the beat's own wave points in that
// lead: the samples from its P onset to 20 ms after its T end (at most 1000),
// with their pace marks and the three points the ST level is read at.
struct StBeatBox {
    bool ok = false;
    int beat = 0;
    int lead = 0;
    int level_uV = 0;             // as the beat record keeps it
    int position = 0;             // the beat's sample in the lead (time = position / 1000 s)
    std::vector<int16_t> samples; // the lead's samples, mid-scale 2048
    std::vector<uint8_t> pace;    // 1: a pace mark at that sample
    int baseline = 2048;          // mean of the samples 4 to 6 ms before QRS onset
    int baselineTick = 0;         // sample index 20 ms before QRS onset
    int jPoint = 0;               // sample index of QRS end
    int stPoint = 0;              // 60 ms after QRS end
};
// Results: the box; ok false for a beat outside the file, a window of no
// samples or samples that cannot be read.
StBeatBox LoadStBeatBox(const CasePaths& paths, int leads, int beat, int lead);
StBeatBox LoadStBeatBox(const CCaseFileSet& files, const CasePaths& paths, int leads, int beat, int lead);
StBeatBox LoadStBeatBox(const CCaseReadState& state, int leads, int beat, int lead);
