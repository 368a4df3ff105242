#pragma once

// The texts of the 12-lead page's measurement table: fourteen global
// measurements in two columns of seven rows, each a label, a value with its
// unit and, when normal ranges are shown, an arrow for a value outside the
// range of the patient's sex and the range itself. Engine code: the page
// renderer only places these texts.

#include "workstation/analysis/MeasureRecords.h"
#include "workstation/settings/CAbnormalParams.h"

#include <functional>
#include <string>

struct EcgTableCell {
    std::string label;
    std::string value; // with its unit; "--" for a missing measurement
    std::string arrow; // "↓", "↑" or empty
    std::string range; // "[60-100]" ... or empty
    std::string Text() const { return value + arrow + range; }
};

struct EcgMeasurementTable {
    EcgTableCell left[7];
    EcgTableCell right[7];
};

// A language text by key; an empty text for a missing key.
using EcgTextLookup = std::function<std::string(const std::string& key)>;
// The English texts of the table's keys, for callers without a language file.
std::string EnglishTableText(const std::string& key);

struct EcgTableInput {
    GlobalMeasure global;
    // 12 or more; null: RV5 and SV1 show "--", as does an amplitude no body
    // gives (IsBodyAmplitude), and RV5+SV1 with either.
    const LeadMeasure* leads = nullptr;
    int lengthSeconds = 0;
    bool showRange = false;
    bool setAxis = false;                    // a negative axis is shown as its value + 360
    std::string sexCode;                     // "1" female, else male
    const CAbnormalParams* ranges = nullptr; // null: the default ranges
    EcgTextLookup text;                      // null: EnglishTableText
};

EcgMeasurementTable BuildEcgMeasurementTable(const EcgTableInput& input);
