#pragma once

// The lead layout of a wave display and its Settings.ini section
// "WAVE_STYLE_<lead count>".
//
// Rules:
// 1. Values are read as unsigned decimal numbers from the start of the
//    value ("2x" reads 2, "x" reads 0); a missing or empty value gives the
//    default.
// 2. Every value read is checked against the lead count, so a hand-edited
//    file can never ask for zero columns, more than three rhythm strips or a
//    lead the case does not have: such a value takes its default.

#include <string>

struct WaveStyle {
    static constexpr int kMaxAdded = 3;

    int COL = 1;
    int ROW = 12;
    int ADD = 0;
    int ADDLead1 = 1;
    int ADDLead2 = 6;
    int ADDLead3 = 10;
    int SAME = 1;
    int CABRE = 0;

    // The lead of rhythm strip i (0 to 2).
    int AddedLead(int i) const { return i == 0 ? ADDLead1 : i == 1 ? ADDLead2 : ADDLead3; }
    void SetAddedLead(int i, int lead);
    bool operator==(const WaveStyle&) const = default;
};

// The defaults of a section for `leadCount` leads (one column of all leads).
WaveStyle DefaultWaveStyle(int leadCount);
// A copy of `style` whose values fit a case of `leadCount` leads (rule 2).
WaveStyle CheckedWaveStyle(const WaveStyle& style, int leadCount);
// Reads a layout as the layout menu names it: rows "x" columns, and
// optionally "+" and the number of rhythm strips (0 to 3), each count
// written with one digit ("3x4+1": three rows of four columns and one
// strip). The other fields of `style` stay. Results: false for any other
// text (style untouched).
bool ParseWaveLayout(const std::string& text, WaveStyle& style);
// Reads section WAVE_STYLE_<leadCount> of the ini file at `iniPath`.
WaveStyle LoadWaveStyle(const std::string& iniPath, int leadCount);
// Writes the eight keys. Results: true when the file was written.
bool SaveWaveStyle(const std::string& iniPath, const WaveStyle& style, int leadCount);
