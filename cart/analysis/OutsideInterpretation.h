#pragma once

// The outside interpretation program installed on some carts: the cart
// writes a small text case file (.gridata) beside the recording, runs the
// program and reads back its statements (.griinterp) and its measurement
// matrix (.grimatrix), then carries them into the cart's own result types.
//
// Rules for running it:
// 1. The program is started with an argument vector, never through a
//    shell, so no character of a path can change what runs.
// 2. The case identity must be a plain case name (letters, digits, '-',
//    '_'), so no path can be built from it that leaves the archive folder.
// 3. The program gets a time limit; one that overruns is stopped and the
//    run reported as failed, as is one that cannot start or exits non-zero.
// 4. Its output files are read with bounds: at most the bytes the formats
//    hold, statement lines of at most 254 characters, no more statements
//    than the caller has slots, each cut to its slot at a character.

#include "cart/analysis/AnalysisTypes.h"

#include <atomic>
#include <functional>
#include <string>

struct GrianMea {
    int32_t hr;
    int32_t pDuration;
    int32_t prInterval;
    int32_t qrsDuration;
    int32_t tDuration;
    int32_t qt;
    int32_t qtc;
    int32_t qtcFri;
    int32_t qtcFra;
    int32_t qtcH;
    int32_t pAxis; // tenths of a degree
    int32_t qrsAxis;
    int32_t tAxis;
    int32_t rV5; // microvolts
    int32_t sV1;
    int32_t sV2;
    int32_t rV6;
    int32_t cornellVoltage; // |S(V3)| + |R(aVL)|, microvolts
    int32_t cornellProduct; // voltage x QRS duration / 1000
    int16_t st[15];
    int16_t st2[15];
    int16_t q[15];
    int16_t r[15];
    int16_t s[15];
};

// 1 when the outside program supplies the results of the result screen
// and the print-outs; any other value: the cart's own analysis does. Set
// once at start-up (the program is installed); read by the screens and the
// print code before they call into this file.
extern std::atomic<int> g_nGrianlys;

// The case as the outside program needs it.
struct OutsidePatient {
    std::string caseId; // szID
    int32_t sex = 0;    // 1 male, 2 female
    int32_t race = 0;
    int32_t age = 0; // years
};

struct OutsideProgramSettings {
    std::string archiveDir = "/opt/tavroa/archive/"; // with its trailing '/'
    std::string programPath = "/opt/tavroa/Ganalyzefiles/grianlys";
    std::string statementLibrary = "/opt/tavroa/Ganalyzefiles/grianlys.src";
    std::string languageText = "English"; // the interface language's own name
    std::string language = "English";     // settings `language`: chooses the statement conversion
    int32_t bradycardia = 50;
    int32_t tachycardia = 100;
    int timeout_ms = 60000;
    std::function<void(const std::string&)> log; // optional
};

inline constexpr int kOutsideStatementBytes = 128;
using OutsideStatement = char[kOutsideStatementBytes];

// Result codes.
enum OutsideResultCode {
    kOutsideOk = 0,
    kOutsideNoHeartRate = 4,   // no or an empty matrix
    kOutsideBadCase = 5,       // not a plain case name, or the paths do not fit
    kOutsideNoCaseFile = 6,    // .gridata could not be written
    kOutsideProgramFailed = 7, // could not start, exited non-zero or overran its time
};

inline constexpr size_t kOutsidePathBytes = 128;
inline constexpr size_t kMeasureBlockBytes = 2250;
inline constexpr size_t kBeatBlockBytes = 18010;

// Results: true when name is a plain case name (rule 2).
bool IsPlainCaseName(const std::string& name);

// The text of the .gridata case file.
std::string BuildCaseFileText(const OutsidePatient& patient, const OutsideProgramSettings& settings);

// The program's argument vector (rule 1).
std::vector<std::string> BuildCommand(const OutsideProgramSettings& settings, const std::string& basePath);

// Runs the outside program for one case (rerun non-zero: always, deleting
// earlier outputs first; zero: only when neither output exists) and reads
// its outputs: statements into statements[0 .. slotCount-1], the matrix
// into mea, the marks (outside layout: P at shorts 18, 19) and the twelve
// average beats (1200 frames x 12, counts). Results: an OutsideResultCode;
// on a failure other than kOutsideNoHeartRate the outputs are left as
// the caller had them.
int ecgAnalyzeAllInOneGrian(const OutsidePatient& patient, const OutsideProgramSettings& settings,
                            OutsideStatement* statements, int slotCount, GrianMea* mea, EcgWaveMarks* leadMarks,
                            EcgWaveMarks* averageMarks, int16_t* beats, int rerun);

// Parses the two matrix blocks into mea, the marks and the beats.
// Results: kOutsideOk when the heart rate is non-zero, else kOutsideNoHeartRate.
int ParseGrianMatrix(const std::string& measureBlock, const std::string& beatBlock, GrianMea* mea,
                     EcgWaveMarks* leadMarks, EcgWaveMarks* averageMarks, int16_t* beats);

void grianMatchMea(const GrianMea* mea, EcgGlobalMeasure* global, EcgLeadMeasure* leads);
void FillLeadResult(const GrianMea* mea, EcgLeadMeasure* leads);
void CopyLeadMeasures(const EcgWaveMarks* srcLeadMarks, EcgWaveMarks* dstLeadMarks, const EcgWaveMarks* srcAverageMarks,
                      EcgWaveMarks* dstAverageMarks);
