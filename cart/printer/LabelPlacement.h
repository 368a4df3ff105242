// Where a label stands on the thermal paper: where nothing is drawn and no
// trace still to come will pass, so that it hides no sample and no trace
// runs through its letters. A lead name or a rhythm line's time stands in
// the lead-in before the trace starts when it fits there beside the
// calibration pulses, else above the highest point the trace reaches
// under it, as close to where the layout wants it as the traces allow.
//
// Around its ink a label keeps 8 dots (1 mm) clear above, 4 below, and 2
// text columns before and 8 after it along the paper.
#pragma once

#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintTask.h"

#include <string>
#include <vector>

// A trace still to be drawn: a page position's values over frames
// [firstFrame, endFrame), frame f's sample about line firstLine + (f -
// firstFrame) x linesPerFrame.
struct TraceAhead {
    int firstLine = 0;
    double linesPerFrame = 0.8;
    // Lines the sample of a frame may lie off that estimate (marks that
    // take no line, pace flags that keep one).
    int slack = 0;
    const PrintFrame* frames = nullptr;
    int firstFrame = 0;
    int endFrame = 0;
    // Frames at or beyond it are not recorded yet: the trace is taken to
    // stay within bandHigh .. bandLow (values) there.
    int knownFrames = 0;
    int16_t bandHigh = 0;
    int16_t bandLow = 0;
    int position = 0; // page position: the lead shown and its scale
    int baseline = 0;
    int gain = 2;
    // Dots the trace is held within (the average-beat page's row bands).
    int clampTop = 0;
    int clampBottom = 831;
};

// A job's trace from line firstLine: its frames [firstFrame, endFrame) at
// a page position, those not recorded yet within the position's pair of
// the page's amplitudes (high, low), held within the trace area.
TraceAhead TaskTraceAhead(const PrintTask& task, int firstLine, int firstFrame, int endFrame, const int16_t* amplitudes,
                          int position, int baseline, int gain);

// Ink still to be drawn that is not a trace (the average-beat page's
// dotted marks): lines and dots, inclusive.
struct InkAhead {
    int x0, x1, y0, y1;
};

// Where a label may stand: its box (ink and margins) starting between
// lines fromLine and toLine, preferably at preferredLine; its ink between
// dots highestDot and lowestDot, its lowest dot preferably at
// preferredDot (a place below it costs twice its distance).
struct LabelRoom {
    int fromLine = 0;
    int preferredLine = 0;
    int toLine = 0;
    int preferredDot = 0;
    int highestDot = 0;
    int lowestDot = 0;
};

struct Surroundings {
    std::vector<TraceAhead> traces;
    std::vector<InkAhead> ink;
};

// Lines of paper a label's box takes along the paper at the current
// colstep.
int LabelBoxLines(const std::string& text);
// The same at a text column step.
int LabelBoxLinesAt(const std::string& text, int textColstep);
// Lines per frame a trace takes at a speed index (PRT_POINT lines a printed
// sample, 4 of 5 frames printed, again 4 of 5 at indexes 0 and 2).
double TraceLinesPerFrame(int speedIndex);

// Places text at the clear spot of the room nearest the preferred one (a
// millimetre off across the paper counts as much as a millimetre along
// it); with none clear, where the fewest dots of its box meet others.
// Results: the ink placed; empty for empty text.
LabelBox PlaceLabelClear(const std::string& text, const LabelRoom& room, const Surroundings& around);
