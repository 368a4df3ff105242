// The lead-in area at the start of every strip (the rows' 1 mV
// calibration pulses, 100 ms wide at every speed), the bitmap length the
// label texts need, the extra feed when the waves end before the bottom
// label, and a stored case's frame count.
#pragma once

#include "cart/printer/PrintTask.h"

#include <cstdint>
#include <string>
#include <vector>

// Pulses drawn since the job started.
void ResetPulseCounter();
int PulseCounter();

// Pulse height in dots by gain index.
int PulseHeight(int gainIndex);
// Lines from the start of a lead-in to its first pulse at a speed (with
// the speed's SIGNAL_LEN set).
int PulseLeadInOffset(int speedIndex);

// Draws the pulses of rows first .. first + rows - 1 at g_nX in a band of
// height dots (none above topDot) and, with send, sends the lead-in
// (SIGNAL_LEN lines) block by block. Results: 0; 1 the recorder failed.
int PrintOneSignal(int speedIndex, int gainIndex, int height, uint8_t* block, uint8_t* bitmap, int send,
                   const int16_t* baselines, int first, int rows, int averagePage, int chest, int topDot = 2);
// Sends the lead-in drawn from g_nX on (SIGNAL_LEN lines) block by block,
// g_nX and signalsent moving with it; a layout that places its labels
// there first draws the pulses without sending. Results: 0; 1 the recorder
// failed.
int SendLeadIn();
// The same for a lead-in of lines lines (whole blocks).
int SendLeadIn(int lines);
// Lines from a lead-in's start to the end of the calibration pulses of a
// column of rows at a speed.
int PulsesEndLine(int speedIndex, int rows);
// Lines from a lead-in's start to the end of the widest label's box
// standing after the pulses.
int LabelsAfterPulsesLines(int speedIndex, int rows, const std::vector<std::string>& labels);
// The lead-in of a column whose row labels stand in it after the pulses,
// their boxes ending where the trace starts: SIGNAL_LEN lines, or more in
// whole blocks when the widest label needs them.
int LabelLeadInLines(int speedIndex, int rows, const std::vector<std::string>& labels);
// The pulses of a layout with a rhythm strip: the rows' pulses in the band
// above the strip and one pulse of the strip's gain at its centre (held
// within topDot .. bottomDot); never sends. Results: 0.
int PrintOneSignalAdditional(int speedIndex, int gainIndex, int height, const int16_t* baselines, int rows,
                             int rhythmGain, int rhythmCentre, int topDot = 2, int bottomDot = 832);
// Lines the bitmap needs for the labels of a task. Results: >= 13000.
int GetMaxTopAndBottomLength(const PrintTask* task, int stored);
// Feeds the bitmap lines that carry the rest of the bottom label. Results:
// 0; 1 the recorder failed.
int PrintKong_AutoAddTopAndBottom(uint8_t* block, int labelWidth, int framesPrinted, int speedIndex, uint8_t* bitmap);
// Frames of a stored case's recording (.ecg, else .recg).
int GetFileDot(const char* caseId);
