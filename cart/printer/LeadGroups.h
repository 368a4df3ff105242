// How a print lays the 12 leads out in time: the groups of rows that
// follow one another along the paper, the page positions each group
// shows, and the frames its samples come from. Every page that prints
// leads (the column layouts with and without the rhythm strip, live and
// stored, and the USB page) takes its groups from here.
//
// The sync mode (printsyncmode) sets the frames: 0, every group shows the
// first group's frames; 1, the groups follow one another in time (on a
// page with a rhythm strip the groups keep to the strip's time, so the
// frames under the gaps between two groups are the strip's alone).
//
// A recording shorter than the page shortens every group alike until the
// whole page fits in it: every lead prints, and no trace runs on past the
// recording's last frame.
#pragma once

#include "cart/printer/PrintTask.h"

// Frames the rhythm strip runs on between two groups (under the next
// group's calibration pulses).
inline constexpr int kStripGapFrames = 324;
// The paper between two groups at a speed index, in the strip's frames:
// more where the paper of 324 frames is too short to hold the next
// group's lead names after its pulses.
int StripGapFrames(int speedIndex);

// The thermal page of a print style (nStyle 0 .. 14 of the live and the
// stored prints): columns of rows with or without the rhythm strip (0 ..
// 8), or the rhythm page of 16 - style lines (9 .. 14). Another style
// prints as style 0.
inline constexpr int kPrintStyles = 15;
struct PrintStyleLayout {
    bool rhythm = false;
    bool strip = false;
    int columns = 2;
    int lines = 0;
};
PrintStyleLayout LayoutOfPrintStyle(int style);

struct LeadGroup {
    int firstLead = 0; // page position of the group's top row
    int rows = 0;
    int firstFrame = 0; // counted from the page's first frame
    int frames = 0;
};

struct LeadGroupPlan {
    int cols = 0;
    int rows = 0;
    bool strip = false;
    int groupFrames = 0; // every group's length; 0: the recording is too short for the page
    int stripFrames = 0; // the rhythm strip: frames 0 .. stripFrames - 1; 0 without one
    // The strip's frames between two groups: the gap asked for, or fewer
    // (not under kStripGapFrames) where the recording is too short for the
    // groups and the gaps; the strip then stands still over the rest of
    // the gap's paper.
    int gapFrames = 0;
    int frames = 0; // frames the page reads, from its first frame on
    LeadGroup groups[kPrintLeads];
};

// cols: 1, 2, 3, 4, 6 or 12 (another count is taken as 2). groupFrames:
// the length a group asks for. available: frames the recording holds from
// the page's first frame on (negative: as many as the page needs).
// gapFrames: the strip's frames between two groups. A recording too short
// for the page first shortens the gaps, down to kStripGapFrames, then the
// groups: the groups' trace is never given up for the paper of the names.
LeadGroupPlan PlanLeadGroups(int cols, bool strip, int syncMode, int groupFrames, int available,
                             int gapFrames = kStripGapFrames);

// The print the review screen starts for a print style (0..14, the stored
// layout codes) on a record of recordFrames frames: the layout (nStyle),
// the frames of a group or rhythm line, and whether the print falls back
// to the synchronous mode. Reads printlength, printrlength and
// printsyncmode.
struct StoredPrintChoice {
    int style = 1;
    int subDots = 0;
    bool synchronous = false;
};
StoredPrintChoice ChooseStoredPrint(int printStyle, int recordFrames);

// The print the recording screen starts for a print mode (0 .. 15) at a
// speed index: its kind, layout (nStyle), the frames of a group or rhythm
// line (the automatic length printlength, the rhythm length printrlength)
// and the frames the whole print takes. Reads printlength, printrlength
// and printsyncmode.
struct LivePrintChoice {
    int kind = 0;
    int style = 0;
    int subDots = 0;
    int dots = 0;
};
LivePrintChoice ChooseLivePrint(int printMode, int speedIndex);
