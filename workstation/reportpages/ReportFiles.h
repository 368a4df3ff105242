#pragma once

// The files of the report folder that every report output makes the same
// way (the 12-lead review and the analysis modules): the name parts, a
// stamp that no earlier report of the folder holds, and the case XML and
// aECG files beside a report.
//
// Rules:
// 1. Name parts from outside text are reduced to safe characters
//    (ReviewFileName), so every file lies in its folder.
// 2. A stem whose files exist already gets "-2", "-3" ... after the stamp.
// 3. The companions are written only beside a report that exists; each
//    one that fails is left out, never half written.

#include "workstation/analysis/MeasureRecords.h"
#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/CaseReadState.h"

#include <cstdint>
#include <string>
#include <vector>

struct HrvValues;

// The report file's extension of a picture type (PicRptType): ".pdf",
// ".jpg", ".bmp", ".png" for 0 to 3; null for any other.
const char* ReportFileExtension(int picType);

// Removes a file, quietly: a report that failed leaves nothing behind.
void RemoveReportFile(const std::string& path);

// The main window's status bar through one report: the bar shown with the
// range 0 to 5 at 1, the text, 2 and 3 before drawing; Made() sets 4, and 5
// when the file exists; End() shows the final text, 0, and hides the bar,
// which the destructor does with an empty text when End was not reached.
class CReportProgress {
public:
    explicit CReportProgress(const std::string& text);
    ~CReportProgress();
    CReportProgress(const CReportProgress&) = delete;
    CReportProgress& operator=(const CReportProgress&) = delete;
    void Made(bool exists);
    void End(const std::string& text);

private:
    bool m_ended = false;
};

// How a report that was not made is told, with its reason (none: the
// words alone): the status bar's line, the words of IDS_TXT_PRINTERROR,
// ": " and the reason; a box's text, its heading and the reason below it.
struct ReportNotMadeTexts {
    std::string status;
    std::string box;
};
// `sentPdf`: the box is headed by the PDF report's words (IDS_TXT_460), as
// a Send's is; otherwise by those of the status line.
ReportNotMadeTexts MakeReportNotMadeTexts(const std::string& why, bool sentPdf = false);

// Why a report or a save was refused because the case changed since the
// window read it (CaseSaveRefusalKey's change), in the user's words,
// without the words of a window's close; empty for Saved and Failed.
std::string CaseRefusalReason(CaseSaveOutcome outcome);

// The naming rule's part (FileSaveName): 0 the case ID, 1 the history
// number, any other value none.
std::string ReportNamePart(const CASE_INFO& info, int fileSaveName);

// A stamp for folder/stamp_namePart_xmlId + each tail that names no file
// yet (rule 2); `stamp` itself when none of them exists.
std::string UniqueReportStamp(const std::string& folder, const std::string& stamp, const std::string& namePart,
                              const std::string& xmlId, const std::vector<std::string>& tails);

// The 12-lead measurements the case XML carries beside a review's report:
// the per-lead table of the leads I ... V6 as the export reads it (40
// integers a lead) and the global measurements.
struct CaseXmlMeasures {
    std::vector<int> leads;
    GlobalMeasure global;
};
// From the first 12 of `leads` (I, II, III, aVR, aVL, aVF, V1 ... V6).
CaseXmlMeasures MakeCaseXmlMeasures(const LeadMeasure* leads, const GlobalMeasure& global);

struct ReportCompanionRequest {
    std::string folder;
    std::string stamp;
    std::string namePart;
    std::string xmlId;
    std::string caseXml;         // brought up to date and copied; empty: none
    bool caseXmlCurrent = false; // caseXml is up to date already: only copied
    CASE_INFO info;
    // The settings' hospital, for a case that carries none of its own (it
    // was recorded at the hospital whose name the report's title shows).
    std::string hospitalName;
    std::string conclusion;
    const HrvValues* hrv = nullptr; // HRV values for the case XML, or none
    // The measurements for the case XML, or none (a module's report).
    const CaseXmlMeasures* measures = nullptr;
    bool writeAecg = false;
    // The case whose analysis copy of aecgLeadSystem the aECG file takes,
    // read while its folder is held; empty: no aECG file.
    std::string caseFolder;
    int aecgLeadSystem = 0;
    int channels = 12;
    int64_t byteOffset = 0;
};

struct ReportCompanions {
    std::string infoXml; // written, or empty
    // Why the measurement XML of a report with a case XML was not written;
    // empty when it was.
    std::string infoRefused;
    std::string dataXml; // written, or empty
    // Why the aECG file asked for was not written; empty when it was.
    std::string dataRefused;
};

// Writes stem_info.xml and, when asked, stem_data.xml (rule 3): the
// samples from one state of the case folder, never from a copy an analysis
// cut off left short.
ReportCompanions WriteReportCompanions(const ReportCompanionRequest& request);

// The case XML "<case ID>.xml" of the state a window read
// (casestore/CaseReadState.h), brought up to date with the report's
// conclusion and values (CaseInfoExport.h) on the case: it goes in place
// only while the case holds that state. Results: Saved with `xml` the
// state's own copy of it, ready to be copied beside the report (empty for a
// case ID that is no plain file name); Failed when it could not be written
// (`xml` empty, error says which file and why); any other outcome names
// the change that refused it, nothing written. `measures`: the
// measurements it carries, or none.
CaseSaveOutcome UpdateCaseXml(CCaseReadState& state, const CASE_INFO& info, const std::string& hospitalName,
                              const std::string& conclusion, const HrvValues* hrv, std::string& xml,
                              std::string* error = nullptr, const CaseXmlMeasures* measures = nullptr);
// The path of the case XML in the copy of the state (empty for a case ID
// that is no plain file name, or no state open), for reading.
std::string CaseXmlOf(const CCaseReadState& state, const std::string& caseId);
