// The wave columns of the thermal layouts: one printed frame drawn at the
// print position g_nX for every row, the automatic row arrangement by the
// signals' amplitudes, and the lead name tables.
//
// Values are signed 16-bit, 400 units per mV; a positive value is drawn
// above its baseline (at a smaller y).
#pragma once

#include "cart/printer/PrintTask.h"

#include <cstdint>

// Tenths of mm per mV by gain index 0..7 (7 is the 200 mm/mV test).
int GainTenths(int gainIndex);
// Dots from the baseline of a value of lead (row) index lead.
int ValueDots(int value, int lead, int gainIndex);

// Forgets every lead's previous point (the next point starts a trace).
void ClearPreviousPoints();
// The same for the single-lead drawer (rhythm strips).
void ClearSinglePreviousPoint();

// The value printed at page position i of a frame (Cabrera map and -aVR
// when leadmode is 1).
int PagePositionValue(const int16_t* frame, int position);
// The frame channel shown at page position i.
int PagePositionChannel(int position);

// A row's dots, top to bottom inclusive.
struct RowBand {
    int top;
    int bottom;
};
// The traces' area across the thermal paper: below the top text's band
// (dots 1 .. 32 and the millimetre kept around a label's ink) and above the
// bottom text's (dots 793 .. 824 and its millimetre). The column and rhythm
// layouts spread their rows over it and hold their traces within it, so
// that a trace never runs through those texts.
inline constexpr RowBand kTraceArea {41, 784};
// A pace mark: a 20-dot stroke ending at the foot of the trace area (the
// pen inks a dot under its bottom), off the bottom text's band.
inline constexpr RowBand kPaceMark {kTraceArea.bottom - 21, kTraceArea.bottom - 1};
// The centre line of row k of rows spread evenly over the trace area.
int TraceRowCentre(int k, int rows);
// Twelve bands, each the trace area (for DrawLeadColumns).
const RowBand* TraceAreaBands();

// bands (per page position, or null): a trace is held at its row's edge
// rather than run into the next row or a caption.
void DrawLeadColumns(const int16_t* values, int first, int count, int gainIndex, const int16_t* baselines, uint8_t pace,
                     const RowBand* bands = nullptr);
// band (or null): the trace is held within it.
void DrawSingleLeadColumn(const int16_t* values, int lead, int gainIndex, int baseline, uint8_t pace,
                          const RowBand* band = nullptr);
void DrawRhythmColumns(const int16_t* rowValues, int rows, int gainIndex, const int16_t* baselines, int lead,
                       const uint8_t* pace, const RowBand* band = nullptr);
void DrawRowTick(int y);

// amplitudes: {max, min} per page position (24 values). Places rows
// first .. first + rows - 1 between top and bottom; gain in/out.
void ArrangeRows(const int16_t* amplitudes, int rows, int first, int top, int bottom, int* gain, int16_t* baselines,
                 int16_t* namePositions);
// The group's rows and the rhythm lead (its amplitude pair last) over the
// trace area. Results: the rhythm lead's centre.
int ArrangeRowsUnderStrip(const int16_t* amplitudes, int rows, int first, const int16_t* rhythmPair, int* gain,
                          int16_t* baselines, int16_t* namePositions);
// {max, min} per page position over count frames.
void FillAmplitudes(const PrintFrame* frames, int count, int16_t* amplitudes);

void FlagLeadOffInRecord(int16_t* record);
void MarkLeadOffInFrame(int16_t (*records)[13], int index);

// The lead name of page position i by leadmode and the additional-leads
// recording flag.
const char* PrintLeadName(int position, bool additionalLeads);
// Page position of a frame channel (the rhythm lead in Cabrera order).
int ChannelPagePosition(int channel);
