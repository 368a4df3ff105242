// The thermal layouts of a live recording and the result pages. Each draws
// into the print bitmap from g_nX on and pushes the paper to the recorder
// block by block while it draws.
//
// Results of every layout and page: 0 printed, 1 recorder, file or memory
// failure (the job ends without its closing feed), 2 stopped by
// g_bForceStop.
#pragma once

#include "cart/analysis/AnalysisTypes.h"
#include "cart/printer/LabelPlacement.h"
#include "cart/printer/PrintBlock.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/WaveColumns.h"

#include <cstdint>
#include <string>
#include <vector>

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
// Frames of a rhythm line by the printrlength setting (10000 .. 30000).
int RhythmStripLimit();
// Lines the print bitmap of a column or rhythm page of a task needs (a
// stored case's with stored): at least GetMaxTopAndBottomLength's, and
// room from the page's start for its lead-in and the longest run of labels
// of one band (on a page with the rhythm strip, the strip's label and the
// speed and filters), so that none is cut at the bitmap's end.
int PageBitmapLines(const PrintTask* task, bool stored);

// The end of a page whose labels run on ahead lines past the print
// position, so that none is cut: a partly filled block takes the bitmap
// lines that follow, then whole blocks go out until the labels end (what
// is still to go carried to the bitmap's start at its end). Results: 0; 1
// the recorder failed.
int SendLabelTail(PrintBlock& block, int ahead);

// Draws a label along the paper ahead lines after g_nX, at dot row y (0
// the top edge, 790 the bottom texts'), first carrying the lines from g_nX
// to the bitmap's start when the label would pass its end less endMargin.
// Results: its width in text columns.
int DrawPrintText(const std::string& text, int y, int endMargin, int ahead = 0);

// The highest dot a label among the rows may ink: below the top text's
// band and the millimetre kept around it.
inline constexpr int kTopTextClearDot = kTraceArea.top;
// A label of a row with its baseline, where no trace or pulse is (see
// LabelPlacement.h): in the lead-in from line leadIn, ending before the
// trace starts at traceStart, or over the trace above its highest point;
// under it when only there is room. It stays within its row: between
// halfway to the baselines above and below (0 for none: the top text's
// band, the paper's bottom edge).
LabelBox PlaceRowLabel(const std::string& text, int baseline, int above, int below, int leadIn, int traceStart,
                       const Surroundings& around);

// A live page waits for frames 5 ms at a time; 171 waits without one end
// the page.
inline constexpr int kFrameWaitMs = 5;
inline constexpr int kFrameWaits = 170;
// A live page waits for the frames it is to print from the sampling
// thread: up to frames (at most the task's nDots), 5 ms at a time, giving
// up when none arrives for 171 waits. Results: 0 there (or printabort); 1
// no frame came (printer state 3 posted); 2 stopped.
int WaitForPrintFrames(PrintTask* task, int frames);
// Frames a live page waits for before its lead-in so that the trace under
// its first labels is recorded when they are placed: the lead-in, a lead-
// in's slide along the trace and the longest of texts.
int LabelLeadFrames(const std::vector<std::string>& texts, int speedIndex);
