// The thermal layouts of a live recording and the result pages. Each draws
// into the print bitmap from g_nX on and pushes the paper to the recorder
// block by block while it draws.
//
// Results of every layout and page: 0 printed, 1 recorder, file or memory
// failure (the job ends without its closing feed), 2 stopped by
// g_bForceStop.
#pragma once

#include "cart/analysis/AnalysisTypes.h"
#include "cart/printer/PrintTask.h"

#include <cstdint>
#include <string>

// Columns of 12 / cols rows ("Auto 6x2" .. "Auto 1x12").
int PrintAuto(PrintTask* task, int cols, uint8_t* bitmap);
// The same with a rhythm strip of the rhythm lead along the bottom edge.
int PrintAuto_Additional(PrintTask* task, int cols, uint8_t* bitmap);
// 2 to 7 strips of the rhythm lead, oldest at the top.
int PrintRhythm(PrintTask* task, int lines, uint8_t* bitmap);
// Stored cases, loaded into the task from g_nPrintStart on: the rhythm
// page of nStyle 9..14 (16 - nStyle lines of nSubDots samples, one after
// the other in time), and the column layouts without and with the rhythm
// strip.
int PrintFileRhythm(PrintTask* task, uint8_t* bitmap);
int PrintFileAuto(PrintTask* task, int cols, uint8_t* bitmap);
int PrintFileAuto_Additional(PrintTask* task, int cols, uint8_t* bitmap);
// The average beats of the 12 leads in 2, 3 or 4 columns.
int PrintAverageQrs(PrintTask* task, int cols, int marks, uint8_t* bitmap);
// The same page from a given analysis file (the layout reads nothing else
// of the case).
int PrintAverageQrsFrom(const std::string& appPath, PrintTask* task, int cols, int marks, uint8_t* bitmap);
// The ST levels on the limb and chest wheels.
int PrintST_Map(uint8_t* bitmap, const EcgLeadMeasure* result);

// Frames of a column by the printlength setting (3000 .. 25000).
int StripLimit();

// Draws a label along the paper at g_nX (after the bitmap-end check).
// Results: its width in text columns.
int DrawPrintText(const std::string& text, int y, int endMargin);
