// The labels at the head of each column of the automatic layouts: which
// form of a label fits the paper its column leaves it, so that no label
// runs into the next column's pulses, the next label or the paper's end.
#pragma once

#include <string>

// Clearance kept between a label and what follows it: 1 mm of text
// (8 text columns) in lines.
int LabelClearance(int colstep);

// Lines at least that a run of frames takes on paper at a speed index (4
// frames in 5 reach the paper; at speed indexes 0 and 2 again 4 in 5 of
// those), with PRT_POINT lines a sample.
int FramePaperLines(int frames, int speedIndex);

// Paper lines a label text takes at colstep lines a text column.
int LabelLines(const std::string& text, int colstep);

// The first of text, the gain text alone, the gain's numbers alone whose
// lines and the clearance stay within room; empty when none does.
std::string FitColumnLabel(const std::string& text, int gainIndex, int room, int colstep);
