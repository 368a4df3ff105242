// The "Analysis Setup" dialog: rhythm lead, premature-beat and pause
// limits, tachycardia and bradycardia limits, heartbeat sound, arrhythmia
// statements and the limb-lead-reversal check. OK stores them in g_Settings
// and settings.ini; with the factory setting noanaly only the rhythm lead
// and the heartbeat sound are shown.
#pragma once

#include "cart/gui/Gui.h"

#include <string>

inline constexpr int IDC_ANALY_LEAD = 2816;
inline constexpr int IDC_ANALY_PREMATURE = 2817;
inline constexpr int IDC_ANALY_PAUSE = 2818;
inline constexpr int IDC_ANALY_TACHY = 2819;
inline constexpr int IDC_ANALY_BRADY = 2820;
inline constexpr int IDC_ANALY_HRSOUND = 2821;
inline constexpr int IDC_ANALY_ARRHYTHMIA = 2822;
inline constexpr int IDC_ANALY_REVERSAL = 2823;
inline constexpr int IDC_ANALY_DEFAULT = 2824;
inline constexpr int IDC_ANALY_OK = 2825;
inline constexpr int IDC_ANALY_CANCEL = 2832;

int ShowAnalyzeDialog(HWND owner);

// The text an edit shows after a change (its callback's rule); otherText is
// the other rate edit's text where the rule needs it. Empty stays empty.
std::string PrematureText(const std::string& text);
std::string PauseText(const std::string& text);
std::string TachyText(const std::string& text, const std::string& bradyText);
std::string BradyText(const std::string& text, const std::string& tachyText);

// The values OK stores from the four edit texts (out of range: the default).
struct AnalysisLimits {
    int premature;
    int pause;
    int tachycardia;
    int bradycardia;
};
AnalysisLimits AnalysisLimitsFromTexts(const std::string& premature, const std::string& pause, const std::string& tachy,
                                       const std::string& brady);
