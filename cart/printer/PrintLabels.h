// The two label lines along every thermal strip (mode and gain; speed and
// filters) and the patient fields of the report header lines.
#pragma once

#include <string>

// Gain text by index: "2.5mm/mV", "5mm/mV" .. "40mm/mV", "10/5mm/mV",
// "20/10mm/mV"; empty for other indexes.
std::string GainText(int gainIndex);
// Live-strip speed text ("25mm/s ").
std::string LiveSpeedText(int speedIndex);
// The band of the default filter text: "0.01-300Hz" while the acquisition
// runs with the wide band (g_bWideBand), else "0.05-150Hz".
std::string BandText();

enum LabelMode { kLabelManual = 0, kLabelAuto = 1, kLabelFreeze = 2 };

// first: mode and gain (live strips only); second: speed and filters;
// filter: the filter text. storedFilterCode 0 makes a live strip label from
// filterBits (bit 0 mains, 1 muscle, 2 drift); otherwise a stored case's.
void PrintLabel(std::string* first, std::string* second, std::string* filter, int gainIndex, int speedIndex, int mode,
                int storedFilterCode, int filterBits);

// Writes value into the underscore run of template. Results: the length up
// to the end of the padded value (label and run when value is empty or
// "0"); 0 when the template has no '_'.
int PadLabelField(const char* value, char* templateText, int templateSize);

// Lines 23 to 25 of a report page's text table (128 bytes a line): height,
// weight and pressures; name, sex and age; the case number.
void FillReportPatientFields(char (*lines)[128]);
