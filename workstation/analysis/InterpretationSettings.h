// The settings the conclusion and the diagnosis file read, with the factory
// values of the settings dialog, and the sex code of the current patient.
// The caller fills one from the settings store and the current case; the
// engine never reads the store itself.
#pragma once

#include <string>

struct InterpretationSettings {
    int Bradycardia = 60;   // bpm: below it a sinus rhythm is bradycardia
    int Tachycardia = 100;  // bpm: above it a sinus rhythm is tachycardia
    int SetConclusion = 1;  // non-zero: statement texts join the conclusion
    int DeviceParam = 0;    // non-zero: DeviceParam.xml overrides the values saved
    int DavaConclusion = 0; // non-zero: LatestDiagnosis.xml gives the conclusion saved
    std::string PatientSex; // "0" male, "1" female, "2" not stated

    // Results: 1 for a male patient, else 0.
    int MaleFlag() const { return PatientSex == "0" ? 1 : 0; }
};
