#pragma once

// The number fields of the analysis page and their ranges. A check either
// takes all six numbers or none: a failed check names the field and the
// dialog stays open without saving anything.

#include "workstation/settings/CSettingsCopy.h"

#include <array>
#include <string>

struct AnalysisNumberField {
    const char* name; // the field's name in the settings copy
    int minimum;
    int maximum;
};

// In the order the page checks them.
extern const std::array<AnalysisNumberField, 6> kAnalysisNumberFields;

// The edits take as many characters as the largest value has (10000).
constexpr int kAnalysisEditLength = 5;

enum class NumberProblem { None, NotANumber, OutOfRange };

struct AnalysisCheck {
    NumberProblem problem = NumberProblem::None;
    int field = -1; // index into kAnalysisNumberFields of the first failing field
};

// Checks the six texts (blanks at either end ignored; digits only, an
// optional leading '-'), in the order of kAnalysisNumberFields.
// Results: problem None after all six went into `copy`; otherwise the first
// failing field, and `copy` unchanged.
AnalysisCheck CheckAnalysisNumbers(const std::array<std::string, 6>& texts, CSettingsCopy& copy);
