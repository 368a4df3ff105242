#pragma once

#include <string>

class CIniFile;

// The lead systems New Patient records and how long, as the sampling-type
// choice keeps them in Settings.ini [SIGNALS] and as Settings.xml presets
// them. Values read from files are brought into range here, so a damaged
// file can never keep a new case from starting.

inline constexpr int kShortestPartSeconds = 8;
inline constexpr int kLongestPartSeconds = 14400;

struct SamplingChoice {
    bool wilson = true;
    int wilsonType = 0; // 0, 1, 2: 12, 15 or 18 leads
    bool wilsonTimed = false;
    int wilsonSeconds = 60;
    bool frank = false;
    bool frankTimed = false;
    int frankSeconds = 60;
    bool deriveVcg = false; // X/Y/Z derived from the 12 leads; no Frank part then
    bool showWilson = true;
    bool showFrank = true;
    bool showLimitTime = false;
};

// Reads [SIGNALS] of Settings.ini, then the elements of the XML text (when
// not empty; an unreadable document is ignored, the values of Settings.ini
// stay, and `xmlProblem` says why), then clamps: times to 8 .. 14400 s, the Wilson type to what the
// cart offers (12 leads only for `deviceType` 1; a stored 15- or 18-lead
// type then becomes 12 leads rather than no Wilson part), no Frank part
// when the X/Y/Z leads are derived or Frank is hidden, no Wilson part when
// Wilson is hidden. `calVcgDefault` is the default of "CalcFrank".
SamplingChoice ReadSamplingChoice(const CIniFile& settings, const std::string& settingsXml, int deviceType,
                                  bool calVcgDefault, std::string* xmlProblem = nullptr);

// The same from the program folder's Settings.ini and Settings.xml, each
// read through the program files' door (ProgramFiles.h). Results: the
// choice; `problem` (when given) the words for each file that could not be
// read or used, one a line, "" when both were (or are missing).
SamplingChoice ReadProgramSamplingChoice(const std::string& programDir, int deviceType, bool calVcgDefault,
                                         std::string* problem = nullptr);

// Checks the choice at OK. Only the time of a timed part is checked. Result:
// "" when the choice can be recorded, else the language key of the refusal
// ("IDS_TXT_318" for no part chosen, "IDS_TXT_SAMPLE_TIME_RANGE" for a time
// outside 8 .. 14400 s).
std::string CheckSamplingChoice(const SamplingChoice& choice);

// Writes the choice into [SIGNALS] of Settings.ini. Result: false when the
// file could not be written.
bool WriteSamplingChoice(CIniFile& settings, const SamplingChoice& choice);

// The Wilson lead code of the choice: 0 for no Wilson part, else 1 to 3.
int WilsonLeadCode(const SamplingChoice& choice);
