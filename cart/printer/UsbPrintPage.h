// The USB printer page: a stored case drawn as one A4 page (twelve leads on
// a 1 mm / 5 mm dot grid, their names, the speed, gain and filter line, a
// calibration pulse, and the header block with the patient's data, the
// measurements and the statements), turned into the printer's page bitmap
// and sent through the USB printer spooler.
#pragma once

#include "cart/analysis/AnalysisTypes.h"
#include "cart/printer/PrintCaseHooks.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/UsbPrinterSpool.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// Printer states of the USB page beyond those of the recorder.
inline constexpr int kPrinterUsbPageSent = 12;
inline constexpr int kPrinterUsbFailed = 13;

struct UsbPageOptions {
    bool recgCase = false;       // the case holds the additional chest leads
    bool gatherOpen = false;     // printed from the acquisition screen
    bool wideBand = false;       // the 0.01-300 Hz band
    bool outsideProgram = false; // statements from the outside interpretation program
    std::vector<std::string> outsideStatements;
    // The language text of an English default (identity when unset).
    std::function<std::string(const char*)> text;
    UsbSpoolLimits limits;
    // Sends the finished page; print_pthread when unset.
    std::function<UsbSpoolResult(const uint8_t* page)> send;
};

// The options of a print job's page from the cart's state: the case's
// extra chest leads, the acquisition's wide band, whether the outside
// interpretation program supplies the results (g_nGrianlys), the language
// texts of the printed report.
UsbPageOptions UsbPageOptionsOf(const PrintTask* task, bool gatherOpen);

// Draws the case of task->szID and hands the page to the printer. Results:
// 0 when the page was sent and the printer is still there; -1 otherwise.
int HPrintUsbBegin(PrintTask* task, const UsbPageOptions& options = {});

// Draws the page into the print bitmap, which the caller opened in row
// order as 7014 x 4760. Results: false when the recording cannot be read
// (nothing but the header box outline is drawn then).
bool DrawUsbPage(const PrintTask* task, const UsbPageOptions& options);

// The print bitmap turned into the printer's page bitmap.
std::vector<uint8_t> TurnPrintBitmapToPage();

// Writes a page bitmap as a PNG (portrait, black on white). Results: true.
bool WriteUsbPagePng(const std::string& path, const uint8_t* page);

// Renders a stored case (archive folder and identity) as the USB page and
// its printer job in a language (PrinterType type). Tools and tests.
// Results: 0 with page and job; 1 the case cannot be read; 2 the print
// bitmap cannot be made; 3 the job cannot be rendered.
int RenderUsbCase(const std::string& folder, const std::string& id, int language, const UsbPageOptions& options,
                  std::vector<uint8_t>* page, std::string* job, int speed = 4, int gain = 2);

// The measurement lines of the report pages: lines 22 .. 18 (HR, PR, P,
// QRS, T), then the QT lines by the QTc mode (read from a copy, never
// changed), the axes, the amplitudes and the Cornell lines from 17
// downwards. Results: the last line written.
int FillMeasurementLines(std::string* lines, size_t count, const EcgGlobalMeasure& global, const EcgLeadMeasure* leads,
                         int sex, const std::function<std::string(const char*)>& text);

// The filter part of the bottom line for a patient row's filter code.
std::string UsbFilterText(int filterCode, bool wideBand);

// The header block's texts: lines 30 .. 23 patient data, 22 .. 11
// measurements; statement slots 19 (title), 18 (note), 15 .. 1, 0
// (physician).
struct UsbHeaderText {
    std::array<std::string, 31> lines;
    std::array<std::string, 20> slots;
};

struct UsbHeaderInput {
    std::string szID;
    PrintPatientFields patient;
    int status = -1; // of the analysis, 0 when it succeeded
    int frames = 0;
    EcgGlobalMeasure global {};
    EcgLeadMeasure leads[12] {};
    std::vector<std::string> statements; // first statement first
    bool paceSwitch = false;
    bool recgCase = false;
    bool outsideProgram = false;
    // The outside program's statements (column 3 shows its first 11).
    std::vector<std::string> outsideStatements;
};

UsbHeaderText BuildUsbHeaderText(const UsbHeaderInput& input, const std::function<std::string(const char*)>& text);

// What the header block of a print job shows: the case analysed by the
// cart, or, when the outside program supplies the results, that program's
// measurements and statements.
UsbHeaderInput UsbHeaderInputOf(const PrintTask* task, const UsbPageOptions& options);

// Analyses the case and draws the header block into the box.
void HPrintPatientInfo(int x0, int y0, int x1, int y1, const PrintTask* task, const UsbPageOptions& options);
