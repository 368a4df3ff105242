#pragma once
// The rules of the live acquisition window that do not need a window: which
// part a window records, how the cart's alarm words read, the wave styles,
// the alarm panel's texts and lines, the heart-rate band's geometry and the
// marked strips. The windows show what these give.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CIniFile;

// --- Which part a window records ----------------------------------------
struct PartChoice {
    int part = 0;      // 0 Wilson, 1 Frank
    int leadCount = 0; // 12, 15, 18; 3 for Frank; 0 when nothing is pending
};
PartChoice ChoosePart(int wilsonLeadCode, int wilsonState, int frankOn, int frankState, int firstPart);
// 1, 2, 3 give 12, 15, 18 leads; anything else 0.
int LeadCountOfCode(int wilsonLeadCode);

// --- Alarm words of the cart ----------------------------------------------
struct AlarmBits {
    int bits = 0;
    bool active = false;
    bool shown = false; // false: the model reports no such alarm
};
AlarmBits LeadOffBits(const std::string& model, int32_t lParam, int leadCount);
AlarmBits OverloadBits(int32_t lParam, int leadCount);

// --- Wave styles ------------------------------------------------------------
std::vector<std::string> WaveStyleNames(int leadCount);
struct WaveStyle {
    int style = 0;
    int addLead[3] = {1, 6, 10};
};
// [WAVE_SAMPLE_STYLE_<leads>] of Settings.ini; a style outside the list or
// an added lead outside the recording's leads takes its default.
WaveStyle ReadWaveStyle(const CIniFile& settings, int leadCount);
bool WriteWaveStyle(CIniFile& settings, int leadCount, const WaveStyle& style);

// --- Alarm panel texts ----------------------------------------------------
struct AlarmText {
    std::string text;
    int count = 0;
    bool shown = false; // a list was chosen for display (also when empty)
};
using LanguageLookup = std::function<std::string(const std::string& key)>;
// Builds the alarm text for kind 0 lead-off, 1 overload, 3 link lost.
// `toggle` alternates the two lists of the older recorder and the generic
// cart between calls.
AlarmText BuildAlarmText(const std::string& model, int kind, int flags, bool active, int leadStandard,
                         int wilsonLeadCode, int& toggle, const LanguageLookup& text);
// The alarm lines: [0] the line above, [1] line 1, [2] line 2. A text
// without blanks (Chinese) is split at character boundaries instead.
std::vector<std::string> SplitAlarmLines(const std::string& text, int count);
// Results: the caption cut at whole UTF-8 characters with "..." appended so
// that `fits` accepts it; the full text when it fits or no cut does.
std::string CutCaption(const std::string& text, const std::function<bool(const std::string&)>& fits);

// --- Heart-rate band and dot plot -------------------------------------
uint32_t RampColor(int k); // 0x00RRGGBB, k 0 .. 39
int BarHeight(int trendHeight, int value);
struct LevelSegment {
    int top = 0, bottom = 0;
    int greenFrom = 0; // rows from greenFrom down to bottom are green; == bottom: none
};
std::vector<LevelSegment> LevelSegments(int levelBottom, int levelHeight, int rate);
// The five glyphs of the elapsed time m m : s s (10 is the colon).
void ElapsedGlyphs(int64_t seconds, int glyphs[5]);
// The eight glyphs of a clock time hh:mm:ss.
void ClockGlyphs(int hour, int minute, int second, int glyphs[8]);

// --- Lamp of the time panel -----------------------------------------------
// The frame a beat lights (mode 0 silent, 1 sounding) and the frame the
// lamp returns to after it.
int LampFlashFrame(int mode);
int LampIdleFrame(int mode);

// --- Marked strips ------------------------------------------------------------
struct StripMarks {
    int reserved = 0;
    int viewIndex = -1;
    std::string labels[15];
    int startSecond[15] = {};
    std::time_t clock[15] = {};
    int count = 0;
    int printIndex = -1;
    void Reset(const std::string& labelStem);
    // Results: true when a mark was added (at most 15; a second mark in the
    // same second is dropped).
    bool Add(int second, std::time_t now);
};
std::string FormatElapsed(int second); // "mm:ss", hours dropped
std::string FormatClock(std::time_t time);

// --- Time limit ---------------------------------------------------------
// Results: true when a timed part has reached its limit.
bool TimeLimitReached(int timed, int limitSeconds, int64_t seconds);

// Seconds recorded before a current print is possible, by speed 0 .. 2.
int SecondsForCurrentPrint(int speed);
