/*
 * Builds the label texts of thermal strips and fills the patient fields of report header lines.
 * PrintLabel works either from the current settings or from a packed filter code, looks each
 * filter up in a table and chains the texts with JoinFilter. FillReportPatientFields walks along a
 * template line with PadLabelField, whose return value tells it where the next field starts.
 * Patient data and the sex text come through the print hooks and may be absent.
 */
#include "cart/printer/PrintLabels.h"

#include "cart/base/CartLog.h"
#include "cart/base/Settings.h"
#include "cart/printer/PrintCaseHooks.h"
#include "cart/printer/PrintTask.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const char* MainsText(int ac)
{
    // 0 gives a blank; values other than 0 and 2 read as 50 Hz.
    return ac == 0 ? " " : ac == 2 ? "AC60Hz" : "AC50Hz";
}

const char* MuscleText(int emg)
{
    static const char* const kTexts[] = {" ", "EMG25Hz", "EMG30Hz", "EMG35Hz", "EMG40Hz", "EMG45Hz"};
    return emg >= 0 && emg <= 5 ? kTexts[emg] : "EMG25Hz";
}

const char* DriftText(int dft)
{
    static const char* const kTexts[] = {"DFT0.05Hz", "DFT0.50Hz", "DFT 1 Hz",  "DFT0.15Hz",
                                         "DFT0.25Hz", "DFT0.32Hz", "DFT0.67Hz", "DFT0.01Hz"};
    return dft >= 0 && dft <= 7 ? kTexts[dft] : "DFT";
}

const char* LowPassText(int lpf)
{
    static const char* const kTexts[] = {" ", "LPF75Hz", "LPF100Hz", "LPF150Hz"};
    return lpf >= 0 && lpf <= 3 ? kTexts[lpf] : "LPF";
}

// Joins a filter: it replaces the band text while that stands alone.
void JoinFilter(std::string& filter, const std::string& band, const char* text)
{
    // The first filter takes the band's place and later ones are appended: EMG25Hz, then
    // EMG25Hz+LPF75Hz.
    if (filter.find(band) != std::string::npos)
        filter = text;
    else
        filter += std::string("+") + text;
}

std::string DateText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[80];
    std::snprintf(text, sizeof text, " %04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string PatientText()
{
    const PrintPatientFields patient = PrintPatient();
    // Without the hook, or with a sex other than 1 and 2, the text is empty but the spaces around
    // it stay.
    const std::string sex = PrintHooks().sexText && (patient.sex == 1 || patient.sex == 2)
                                ? PrintHooks().sexText(patient.sex)
                                : std::string();
    const std::string age = patient.age != 0 ? std::to_string(patient.age) : std::string();
    return patient.name + " " + sex + " " + age;
}

std::string ModeGainText(const char* mode, int gainIndex)
{
    std::string text = std::string(mode) + " " + GainText(gainIndex);
    return text;
}

} // namespace

std::string GainText(int gainIndex)
{
    switch (gainIndex) {
    case 0:
        return "2.5mm/mV";
    case 1:
    case 2:
    case 3:
    case 4:
        // Indexes 1 to 4 double from 5: index 3 gives 5 << 2, so 20mm/mV.
        return std::to_string(5 << (gainIndex - 1)) + "mm/mV";
    case 5:
        return "10/5mm/mV";
    case 6:
        return "20/10mm/mV";
    default:
        return "";
    }
}

std::string LiveSpeedText(int speedIndex)
{
    // Each text ends in a space because PrintLabel puts the filter text right after it.
    static const char* const kTexts[] = {"5mm/s ",  "6.25mm/s ", "10mm/s ", "12.5mm/s ",
                                         "25mm/s ", "50mm/s ",   "100mm/s "};
    return speedIndex >= 0 && speedIndex <= 6 ? kTexts[speedIndex] : "25mm/s ";
}

std::string BandText()
{
    return g_bWideBand ? "0.01-300Hz" : "0.05-150Hz";
}

// second and filter are written in both cases, first only for a live strip; a stored case leaves
// the caller's first as it was.
void PrintLabel(std::string* first, std::string* second, std::string* filter, int gainIndex, int speedIndex, int mode,
                int storedFilterCode, int filterBits)
{
    const std::string band = BandText();
    *filter = band;
    if (storedFilterCode == 0) {
        const std::string gain = GainText(gainIndex);
        if (mode == kLabelManual) {
            const std::string gainPart = g_Settings.manual200 ? "200mm/mV" : gain;
            *first = "MANUAL " + gainPart + " " + DateText() + " " + PatientText();
        } else if (mode == kLabelFreeze) {
            *first = ModeGainText("FREEZE", gainIndex);
        } else if (speedIndex < 3 && g_Settings.printlength < 4) {
            *first = gain;
        } else {
            *first = ModeGainText("AUTO", gainIndex);
            if (g_Settings.demo == 1)
                *first += " DEMO";
        }
        if (filterBits & 1)
            *filter = MainsText(g_Settings.ecgac);
        if (filterBits & 2)
            JoinFilter(*filter, band, MuscleText(g_Settings.ecgemg));
        if (filterBits & 4)
            JoinFilter(*filter, band, DriftText(g_Settings.ecgdft));
        if (g_Settings.lowpassfilter != 0)
            JoinFilter(*filter, band, LowPassText(g_Settings.lowpassfilter));
        *second = LiveSpeedText(speedIndex) + *filter;
        if (g_Settings.demo == 1)
            *second += " DEMO";
    } else {
        const int c = storedFilterCode;
        // The code is read digit by digit: 1231 gives mains 1, muscle 2, drift 3 and low pass 1,
        // which makes AC50Hz+EMG30Hz+DFT 1 Hz+LPF75Hz.
        const int ac = c / 1000;
        const int emg = (c / 100) % 10;
        const int dft = (c % 100) / 10;
        const int lpf = c % 10;
        CART_LOG("nFilter:%d,nAC:%d,nEMG:%d,nDFT:%d,nLPF:%d\n", c, ac, emg, dft, lpf);
        if (ac != 0)
            *filter = MainsText(ac);
        if (emg != 0)
            JoinFilter(*filter, band, MuscleText(emg));
        // The drift digit is one higher than the table index, so 3 picks entry 2; 0, 1 and 9 pick
        // entry 0. Drift is joined unconditionally, so the band text never remains for a stored
        // code.
        JoinFilter(*filter, band, DriftText(dft <= 1 || dft > 8 ? 0 : dft - 1));
        if (lpf != 0)
            JoinFilter(*filter, band, LowPassText(lpf));
        std::string speed = LiveSpeedText(speedIndex);
        *second = speed + " REVIEW " + *filter;
    }
    CART_LOG("chBottom:%s\n", second->c_str());
}

// Replaces the first underscore run in place and pads a short value to the run's width: Ann in
// "Name:____ Sex:__" fills four places and returns 9. A longer value pushes the rest to the right,
// so Robert returns 11.
int PadLabelField(const char* value, char* templateText, int templateSize)
{
    const char* run = std::strchr(templateText, '_');
    if (!run)
        return 0;
    const size_t label = static_cast<size_t>(run - templateText);
    size_t runLength = 0;
    while (run[runLength] == '_')
        ++runLength;
    // A missing value keeps its underscores, and the length returned still steps over them to the
    // next field.
    if (!value || !*value || std::strcmp(value, "0") == 0)
        return static_cast<int>(label + runLength);
    std::string built(templateText, label);
    built += value;
    const size_t valueLength = std::strlen(value);
    if (valueLength < runLength)
        built.append(runLength - valueLength, ' ');
    const int result = static_cast<int>(built.size());
    built += run + runLength;
    // The line is cut to templateSize while the result counts the uncut text, so callers check it
    // before using it as an offset.
    std::snprintf(templateText, static_cast<size_t>(templateSize), "%s", built.c_str());
    return result;
}

void FillReportPatientFields(char (*lines)[128])
{
    const PrintPatientFields patient = PrintPatient();
    // The case number the user typed; the record's own ID names files.
    PadLabelField(patient.caseNumber.c_str(), lines[25], 128);
    const int afterName = PadLabelField(patient.name.c_str(), lines[24], 128);
    if (afterName > 0 && afterName < 128) {
        const std::string sex = PrintHooks().sexText && (patient.sex == 1 || patient.sex == 2)
                                    ? PrintHooks().sexText(patient.sex)
                                    : std::string();
        // The search starts behind the name, so an underscore within the name is not taken for the
        // sex field.
        const int pos = PadLabelField(sex.c_str(), lines[24] + afterName, 128 - afterName);
        const int agePos = afterName + pos;
        if (pos > 0 && agePos < 128)
            PadLabelField(std::to_string(patient.age).c_str(), lines[24] + agePos, 128 - agePos);
    }
    int offset = 0;
    for (int value : {patient.height, patient.weight, patient.systolic, patient.diastolic}) {
        // Position 127 can hold only the terminator of a 128-byte line, so no field can start
        // there.
        if (offset >= 127)
            break;
        const int used = PadLabelField(std::to_string(value).c_str(), lines[23] + offset, 128 - offset);
        if (used <= 0)
            break;
        offset += used;
    }
}
