#pragma once

#include <functional>
#include <string>

// The table of a case folder's member files and the paths of the current
// case's members. Linux file names are case-sensitive: every reader and
// writer of case data takes its names and paths from here, never spelling
// a member name itself.

// Index of a lead-system pair.
constexpr int kWilsonLeads = 0; // the W files
constexpr int kFrankLeads = 1;  // the Frank X/Y/Z files

// Full paths of the 34 member files of one case: nine pairs indexed by
// lead system (kWilsonLeads, kFrankLeads) and sixteen single files.
struct CasePaths {
    std::string raw[2];
    std::string leadOff[2];
    std::string overload[2];
    std::string filtered[2];
    std::string beats[2];
    std::string beatIndex[2];
    std::string pace[2];
    std::string diagnose[2];
    std::string summary[2];
    std::string fcgParam;
    std::string fcgDiag;
    std::string hfe;
    std::string hrv;
    std::string qt;
    std::string hrt;
    std::string stle;
    std::string ecgPos;
    std::string pacePm;
    std::string paceClass;
    std::string vlp;
    std::string vcgReport;
    std::string tvcg;
    std::string qtDiag;
    std::string vlpDiag;
    std::string caseInfo;
};

// The analysis modules' windows read and save their case only through the
// state they read (casestore/CaseReadState.h): the names and the paths of
// a case's files are not theirs to take.
#ifndef CORVELLA_MODULE_WINDOW

// Member file names, exactly as stored (mixed case included).
namespace CaseMember {
inline constexpr const char* kRaw[2] = {"ecg.kdx", "vcg.kdx"};
inline constexpr const char* kLeadOff[2] = {"LostW.kdx", "LostF.kdx"};
inline constexpr const char* kOverload[2] = {"OverW.kdx", "OverF.kdx"};
inline constexpr const char* kFiltered[2] = {"tmpecg.kdx", "tmpvcg.kdx"};
inline constexpr const char* kBeats[2] = {"qrs.kdx", "vrs.kdx"};
inline constexpr const char* kBeatIndex[2] = {"tmpqrs.kdx", "tmpvrs.kdx"};
inline constexpr const char* kPace[2] = {"pmsW.kdx", "pmsF.kdx"};
inline constexpr const char* kDiagnose[2] = {"DiagnoseW.kdx", "DiagnoseF.kdx"};
inline constexpr const char* kSummary[2] = {"commonW.kdx", "commonF.kdx"};
inline constexpr const char* kFcgParam = "FcgParam.kdx";
inline constexpr const char* kFcgDiag = "FcgDiag.kdx";
inline constexpr const char* kHfe = "hfe.kdx";
inline constexpr const char* kHrv = "hrv.kdx";
inline constexpr const char* kQt = "qt.kdx";
inline constexpr const char* kHrt = "hrt.kdx";
inline constexpr const char* kStle = "stle.kdx";
inline constexpr const char* kEcgPos = "ecgpos.kdx";
inline constexpr const char* kPacePm = "pacepm.kdx";
inline constexpr const char* kPaceClass = "pacecls.kdx";
inline constexpr const char* kVlp = "vlp.kdx";
inline constexpr const char* kVcgReport = "vcgrpt.kdx";
inline constexpr const char* kTvcg = "tvcg.kdx";
// The conclusions of the QT and SAECG modules and the
// case-information XML a folder may carry: members named like no other.
inline constexpr const char* kQtDiag = "QT.diag";
inline constexpr const char* kVlpDiag = "vlp.diag";
inline constexpr const char* kCaseInfo = "CaseInfo.xml";
// Left by case download in a downloaded case's folder; no path kept below.
inline constexpr const char* kMinnesota = "Minnesota12.kdx";
inline constexpr const char* kRemark = "remark.kdx";
// The PostScript print file made in the case folder.
inline constexpr const char* kPrintFile = "tmp.ps";
} // namespace CaseMember

// The paths of the current case. Set only by SetCurrentCasePaths, on the
// interface thread before the work that uses them starts; worker threads
// only read it.
extern CasePaths g_casePaths;

// Where the current case lives: the application's archive folder (no
// trailing '/') and the current case ID. The application object installs
// it at start-up; without one the current case ID reads as empty.
struct CurrentCaseLocation {
    std::string archiveDir;
    std::string caseId;
};
using CurrentCaseSource = std::function<CurrentCaseLocation()>;
void SetCurrentCaseSource(CurrentCaseSource source);

// Results: the member paths of the case folder `folder` (one trailing '/'
// removed first). Touches no file.
CasePaths MakeCasePaths(std::string folder);

// Results: the member paths of the current case's folder, archive folder +
// '/' + case ID; every path empty with no current case (an empty case ID)
// or a case ID that is not a plain folder name. Touches no file and leaves
// g_casePaths as it is.
CasePaths CurrentCasePaths();

// Points g_casePaths at the members of `folder`; an empty `folder` means the
// current case's folder, archive folder + '/' + case ID. With an empty
// folder and an empty current case ID nothing changes; a case ID that is
// not a plain folder name ("..", one holding "/") empties every path.
// Touches no file: the folder need not exist.
void SetCurrentCasePaths(const std::string& folder = std::string());

// Results: the folder g_casePaths points into (no trailing '/'); "" when
// it points nowhere. A reader of the current case holds this folder and
// takes the paths of its files from the hold (casestore/StagedCaseFolder.h).
std::string CurrentCaseFolder();

#endif // CORVELLA_MODULE_WINDOW
