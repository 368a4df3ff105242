// The coefficient sets of the analysis filters, 1000 samples per second.
// Index 0 multiplies the current sample; a[0] normalises.
#pragma once

struct FilterCoefficientSet {
    int count;       // order + 1
    const double* a; // denominator
    const double* b; // numerator
};

// EMG low-pass, 4th-order Butterworth (bilinear, pre-warped), 25 Hz.
const FilterCoefficientSet& EmgCoefficients25Hz();
// The same design at 36 Hz (the setting shows it as "35Hz").
const FilterCoefficientSet& EmgCoefficients36Hz();
// Power-frequency rejection, 20th order: stop bands at 50 and 150 Hz.
const FilterCoefficientSet& PowerCoefficients50Hz();
// Power-frequency rejection, 20th order: stop bands at 60 and 120 Hz.
const FilterCoefficientSet& PowerCoefficients60Hz();

// The EMG set of the setting EmgType (1 selects 36 Hz, else 25 Hz).
const FilterCoefficientSet& EmgCoefficientsFor(int emgType);
// The power-frequency set of the mains type (0 selects 50 Hz, else 60 Hz).
const FilterCoefficientSet& PowerCoefficientsFor(int mainsType);
