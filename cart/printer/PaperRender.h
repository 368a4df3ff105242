// Offline rendering of a stored case through a thermal layout: the same
// layout code the recorder jobs run, with the paper captured instead of
// sent, so tools, tests and benchmarks see exactly the lines the head
// would print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlacedLabel;

enum class PaperLayout { Auto, AutoRhythm, Rhythm, Average, StMap };

struct PaperOptions {
    PaperLayout layout = PaperLayout::Auto;
    int speed = 4;      // speed index 0..6
    int gain = 2;       // gain index 0..6
    int columns = 4;    // auto layouts: 2, 3, 4, 6 (12 without the strip)
    int strips = 3;     // rhythm: 2..7
    int rhythmLead = 1; // channel 0..11
    int subDots = 0;    // frames per column or strip; 0: the strip limit
    int marks = 1;      // average page: fiducial marks
    // The stored-case layouts (as the review screen prints), from frame
    // start on; the case is then read from the archive folder by its name.
    bool storedCase = false;
    int start = 0;
    // The stored case's filter code, as its patients row keeps it (0: none
    // kept, the review's default).
    int filterCode = 0;
    // false: the labels take their places but leave no dots (the traces
    // alone, to hold against the labelled paper).
    bool labels = true;
    // Filled with each label's text and ink as it is placed (tests).
    std::vector<PlacedLabel>* placedLabels = nullptr;
};

// Parses "auto", "auto-rhythm", "rhythm", "average", "stmap". Results: true.
bool ParsePaperLayout(const std::string& name, PaperLayout* layout);

// Renders the case at basePath (no extension) into paper (104 bytes a
// line), or, with paper null, prints it on the open recorder after its
// start sequence. Results: 0 done; 1 the case cannot be read or analysed;
// 2 the print bitmap cannot be made; 3 the recorder failed or the layout
// was stopped.
int RenderCasePaper(const std::string& basePath, const PaperOptions& options, std::vector<uint8_t>* paper);

// The print style (0 .. 14 of the live and stored prints) of a column or
// rhythm layout; -1 for another layout.
int PaperPrintStyle(const PaperOptions& options);
// The options as the review screen prints a record of recordFrames frames
// in their layout (ChooseStoredPrint): the frames of a group or rhythm
// line, or the layout a record too short for it falls back to, then
// printed with every group over the same time (synchronous). Results:
// false for a layout the review does not print (options unchanged).
bool TakeReviewPrint(PaperOptions* options, int recordFrames, bool* synchronous);

// The speed index a layout prints at: the result pages go at 25 or 50
// mm/s whatever speed was asked for.
int PaperSpeedIndex(const PaperOptions& options);
// The recorder's line pitch at a speed index, lines a millimetre of paper.
int PaperLinesPerMm(int speedIndex);

// Writes paper lines as a PNG strip: line n is column n, the paper's top
// edge at the top. Results: true when written.
bool WritePaperPng(const std::string& path, const std::vector<uint8_t>& paper);
// Writes paper lines as a PNG at the paper's own proportions, 8 pixels a
// millimetre both ways (the head's 8 dots a millimetre across): line n
// takes 1 / linesPerMm[n] of a millimetre along the paper (its pitch at
// the speed it was printed), and the lines that fall into one pixel column
// print into it together. Results: true when written; false for no lines,
// a pitch missing or 0.
bool WritePaperPngToScale(const std::string& path, const std::vector<uint8_t>& paper,
                          const std::vector<uint8_t>& linesPerMm);
// Reads such a PNG back into lines. Results: true.
bool ReadPaperPng(const std::string& path, std::vector<uint8_t>* paper);
