// The settings values the analysis engine reads, with the factory values of
// the settings dialog's Default button. The settings store fills one of
// these; the engine never reads the store itself, so a run keeps the values
// it started with.
#pragma once

struct AnalysisSettings {
    int FilterType = 0;          // mains frequency: 0 = 50 Hz, else 60 Hz
    int FilterMethod = 0;        // non-zero removes the power-frequency stage
    int Filter50Hz = 1;          // power-frequency filter on
    int FilterEMG = 1;           // EMG filter on
    int FilterBase = 1;          // baseline filter on
    int BaseLineType = 0;        // 0 "0.32Hz", 1 "1Hz"
    int EmgType = 0;             // 0 "25Hz", 1 "35Hz" (36 Hz design)
    int bCalVCG = 0;             // derive X/Y/Z from the 12 leads
    int FilterWilsonChan12 = 10; // detection lead by Wilson channel count
    int FilterWilsonChan15 = 10;
    int FilterWilsonChan18 = 10;
    int FilterFrankChan = 0; // detection lead of the Frank leads
    int FilterPerRate = 78;  // prematurity limit of the reclassification, %
    int FilterLongRR = 2000; // long-RR limit of the reclassification, ms

    // The detection lead the re-analysis uses for a lead system and channel
    // count (FilterWilsonChan12/15/18 or FilterFrankChan).
    int DetectLeadFor(int leadSystem, int channels) const
    {
        if (leadSystem == 1)
            return FilterFrankChan;
        if (channels >= 18)
            return FilterWilsonChan18;
        if (channels >= 15)
            return FilterWilsonChan15;
        return FilterWilsonChan12;
    }
};
