#pragma once

// The result screen of one stored case: the twelve average beats with
// their wave boundaries, the measurement table and the statements. It
// analyses the case afresh when it opens (the cart's own analysis, or the
// outside interpretation program). Double tap on a lead enlarges it;
// another double tap returns to the twelve leads.
//
// The screen takes everything it needs from its caller, so it depends on
// the toolkit and the analysis only.

#include "cart/analysis/CaseResult.h"
#include "cart/analysis/OutsideInterpretation.h"
#include "cart/gui/Gui.h"

#include <functional>
#include <memory>
#include <string>

struct ResultScreenInput {
    std::string basePath;      // the case's path without extension
    std::string recordingFile; // .ecg (or .recg) of the case, for its length
    std::string dateTime;      // the case's date-time text
    ResultSettings settings;
    ResultPatient patient;
    int leadMode = 0;            // settings leadmode: 1 shows aVL, I, -aVR, II, aVF, III
    std::string language;        // settings language (places the statements)
    bool outsideProgram = false; // g_nGrianlys == 1
    OutsideProgramSettings outside;
    OutsidePatient outsidePatient;
    // Language text of an English key; the key itself when null.
    std::function<std::string(const char*)> text;
    // The keys common to every screen (power, battery, screen saver,
    // keyboard), handled by the shell; results: true when handled.
    std::function<bool(HWND, int)> commonKey;
};

// What the screen shows; filled when it opens.
struct ResultScreenState {
    ResultScreenInput input;
    CaseResult result;
    bool haveResult = false;
    std::vector<std::string> statements; // in display order
    int speedStep = 1;                   // 0 25, 1 50, 2 100 mm/s
    int gainStep = 0;                    // 0 10, 1 20, 2 40 mm/mV
    int enlargedGainStep = 2;
    bool enlarged = false;
    int selectedLead = 0;
};

// Analyses the case and fills the state (no window needed).
void LoadResultScreen(ResultScreenState& state);

// Opens the screen modally. Results: its end code (1 or 2).
int ShowResultDialog(HWND owner, const ResultScreenInput& input);

LRESULT SeeResDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// Messages that raise and lower the gain of the enlarged lead.
inline constexpr UINT kMsgEnlargedGainUp = 126;
inline constexpr UINT kMsgEnlargedGainDown = 127;

// Drawing parts, also used by the tests on a memory context.
void PaintResultScreen(HDC hdc, const ResultScreenState& state);
void DrawECGWave(HDC hdc, const ResultScreenState& state, int speedStep, int gainStep);
void DrawDiags(HDC hdc, const ResultScreenState& state);
void DrawSpeedGainText(HDC hdc, const ResultScreenState& state, int speedStep, int gainStep);
void DrawEnlargedLead(HDC hdc, ResultScreenState& state, int position);

// The lead position (0-11) of a double tap in the twelve-lead view; -1
// outside the cells.
int LeadPositionAt(int x, int y);
