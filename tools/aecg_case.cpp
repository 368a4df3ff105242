// aecg_case: the interchange of one case from the command line, the way the
// workstation does it.
//
//   aecg_case export [--whole] CASE_FOLDER OUT.xml
//                                              the case as HL7 aECG: the first
//                                              10 s of its analysis copy
//                                              (tmpecg.kdx) as the
//                                              workstation's default, the
//                                              whole recording (ecg.kdx)
//                                              with --whole
//   aecg_case export-info CASE_FOLDER OUT.xml  the case-information XML, with
//                                              the conclusion and
//                                              measurements of an analysed
//                                              case
//   aecg_case stamp FILE.xml                   adds the integrity code (in
//                                              place of one it held) to a
//                                              document the import takes
//   aecg_case import FILE PROGRAM_FOLDER       imports an aECG file into the
//                                              program folder's cases (the
//                                              leads a case leaves out are
//                                              named on standard error)
//
// CASE_FOLDER is <program folder>/Archive/<case ID>; the case record comes
// from that program folder's case database, which must be whole and list
// the case once (a folder beside no database exports without one). An export
// prints the seconds it took, and the recording's when it took fewer; one
// taken from the analysis copy says so.

#include "platform/AdoDatabase.h"
#include "platform/AdoParameter.h"
#include "platform/AdoRecordset.h"
#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/FileUtils.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/CaseImport.h"
#include "workstation/interchange/CaseInfoExport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: aecg_case export [--whole] CASE_FOLDER OUT.xml\n"
                         "       aecg_case export-info CASE_FOLDER OUT.xml\n"
                         "       aecg_case stamp FILE.xml\n"
                         "       aecg_case import FILE PROGRAM_FOLDER\n");
    return 2;
}

// The case record of a case folder: the database row of its number, read
// from the table's own rows (an index that lacks it once made a case
// without a record of its patient); a bare record holding the folder's
// name as case ID only for a folder beside no case database. A damaged
// database (CaseDatabaseCheck.h rule 12) may have lost this case's row or
// hold it under another number, and a database without the row, or with
// two, cannot say who the patient is: nothing is read then. Results: false
// with `why` then.
bool LoadCase(const fs::path& caseFolder, CASE_INFO& record, std::string& why)
{
    record = CASE_INFO();
    record.CaseID = caseFolder.filename().string();
    const fs::path programDir = caseFolder.parent_path().parent_path();
    const std::string path = (programDir / kCaseDatabaseFile).string();
    std::error_code error;
    if (!fs::exists(path, error) || fs::file_size(path, error) == 0)
        return true;
    const std::string unknown = "so the patient of case " + record.CaseID + " is not known";
    CADODatabase db;
    // Read-write, so that a write a kill cut short is rolled back; the
    // tables are not touched.
    if (!db.Open(path, CADODatabase::OpenMode::ReadWrite) && !db.Open(path, CADODatabase::OpenMode::ReadOnly)) {
        why = "the case database " + path + " cannot be opened (" + db.GetLastError() + "), " + unknown;
        return false;
    }
    const HiddenDamage damage = FindHiddenDamage(db);
    if (damage.Any()) {
        why = "the case database " + path + " is damaged (" + DescribeHiddenDamage(damage) + "), " + unknown +
              "; a start of the workstation mends it or offers the way back";
        return false;
    }
    if (!damage.error.empty()) {
        why = "the case database " + path + " cannot be checked (" + damage.error + "), " + unknown;
        return false;
    }
    CADORecordset rs(db);
    if (!rs.Open("SELECT * FROM CaseManage NOT INDEXED WHERE CaseID = ?", {CADOParameter(record.CaseID)})) {
        why = "the case database " + path + " cannot be read: " + rs.GetLastError();
        return false;
    }
    int rows = 0;
    bool read = false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CASE_INFO row;
        if (++rows == 1 && ReadCaseRecord(rs, row)) {
            record = row;
            read = true;
        }
    }
    if (!rs.GetLastError().empty()) {
        why = "the case database " + path + " cannot be read: " + rs.GetLastError();
        return false;
    }
    if (rows > 1) {
        why = "the case database " + path + " is damaged (the case table holds " + std::to_string(rows) +
              " rows of case " + record.CaseID + "), " + unknown + "; a start of the workstation offers the way back";
        return false;
    }
    if (rows == 0 || !read) {
        why = "the case database " + path + (rows == 0 ? " does not list case " : " cannot read the row of case ") +
              record.CaseID + ", " + unknown;
        return false;
    }
    return true;
}

int LeadCountOf(const CASE_INFO& record)
{
    if (record.SampleFasion.size() == 2 && record.SampleFasion[0] == '2')
        return 15;
    if (record.SampleFasion.size() == 2 && record.SampleFasion[0] == '3')
        return 18;
    return 12;
}

int Export(const fs::path& caseFolder, const std::string& out, bool whole)
{
    CASE_INFO record;
    if (std::string why; !LoadCase(caseFolder, record, why)) {
        std::fprintf(stderr, "aecg_case: %s\n", why.c_str());
        return 1;
    }
    const int leads = LeadCountOf(record);
    // The files from one state of the folder, or none; and never a part
    // of an analysis cut off as the whole recording.
    CCaseFolderRead read;
    std::string why;
    if (!read.Open(caseFolder.string(), &why)) {
        std::fprintf(stderr, "aecg_case: %s\n", why.c_str());
        return 1;
    }
    const CasePaths& paths = read.Paths();
    if (const std::string cut = CutAnalysisFile(paths, kWilsonLeads, leads); !cut.empty()) {
        std::fprintf(stderr, "aecg_case: the analysis of the case is incomplete (%s); analyse the case again\n",
                     cut.c_str());
        return 1;
    }
    // The workstation's aECG takes the analysis copy, which starts some
    // seconds into the recording; --whole takes the recording itself.
    const fs::path recording = paths.raw[kWilsonLeads];
    const fs::path analysisCopy = paths.filtered[kWilsonLeads];
    std::error_code error;
    const bool hasRecording = fs::exists(recording, error);
    const bool hasCopy = fs::exists(analysisCopy, error);
    const bool fromCopy = whole ? !hasRecording && hasCopy : hasCopy;
    const fs::path samples = fromCopy ? analysisCopy : recording;
    if (std::string why; !ExportAecgXml(samples.string(), out, record, kAecgWilsonLeads, leads, 0, whole, &why)) {
        std::fprintf(stderr, "aecg_case: %s\n", why.c_str());
        return 1;
    }
    // A recording cut short without a word once passed for the whole one.
    const auto seconds = [&](const fs::path& file) {
        std::error_code failed;
        const uintmax_t bytes = fs::file_size(file, failed);
        return failed ? uintmax_t {0} : bytes / (2u * static_cast<unsigned>(leads));
    };
    const uintmax_t frames = seconds(samples);
    const uintmax_t exported = whole ? frames : std::min<uintmax_t>(frames, kAecgExportSamples);
    std::printf("exported %g s", static_cast<double>(exported) / 1000.0);
    if (fromCopy) {
        std::printf(" of the analysis copy %s", analysisCopy.filename().c_str());
        if (exported < frames)
            std::printf(", which holds %g s", static_cast<double>(frames) / 1000.0);
        if (hasRecording)
            std::printf(" (--whole exports the recording %s, %g s)", recording.filename().c_str(),
                        static_cast<double>(seconds(recording)) / 1000.0);
        else
            std::printf(" (the case has no recording %s)", recording.filename().c_str());
    } else if (exported < frames) {
        std::printf(" of %g s (--whole exports all)", static_cast<double>(frames) / 1000.0);
    }
    std::printf("\n");
    return 0;
}

// The conclusion and measurements an analysed case carries in its
// diagnosis file, from one state of its folder.
struct CaseAnalysis {
    bool analysed = false; // the case has a diagnosis file
    std::string conclusion;
    std::vector<int> leads; // I ... V6, kLeadMeasureInts each
    GlobalMeasure global;
};

// Results: false with `why` when the case holds an analysis that cannot be
// read (cut off, damaged); a case never analysed is no failure.
bool ReadCaseAnalysis(const fs::path& caseFolder, int leads, CaseAnalysis& analysis, std::string& why)
{
    analysis = CaseAnalysis();
    CCaseFolderRead read;
    if (!read.Open(caseFolder.string(), &why))
        return false;
    const CasePaths& paths = read.Paths();
    std::error_code error;
    if (!fs::exists(paths.diagnose[kWilsonLeads], error))
        return true;
    if (const std::string cut = CutAnalysisFile(paths, kWilsonLeads, leads); !cut.empty()) {
        why = "the analysis of the case is incomplete (" + cut + "); analyse the case again";
        return false;
    }
    std::vector<int16_t> beat(static_cast<size_t>(CWaveDiagnose::kBeatSamples) * 18);
    int meanRR_ms = 0;
    LeadMeasure measures[18];
    WavePoints points[18];
    QrsShapes shapes;
    CWaveDiagnose diagnose(paths);
    if (diagnose.LoadDiagnosisFile(paths.diagnose[kWilsonLeads], beat.data(), meanRR_ms, measures, analysis.global,
                                   points, shapes, analysis.conclusion) != 1) {
        why = "cannot read the diagnosis file " + paths.diagnose[kWilsonLeads];
        return false;
    }
    analysis.leads.resize(12 * static_cast<size_t>(kLeadMeasureInts));
    for (size_t k = 0; k < 12; ++k)
        measures[k].ToInts(analysis.leads.data() + k * kLeadMeasureInts);
    analysis.analysed = true;
    return true;
}

int ExportInfo(const fs::path& caseFolder, const std::string& out)
{
    CASE_INFO record;
    if (std::string why; !LoadCase(caseFolder, record, why)) {
        std::fprintf(stderr, "aecg_case: %s\n", why.c_str());
        return 1;
    }
    // An analysed case's file carries its conclusion and measurements, as
    // the review's report does.
    CaseAnalysis analysis;
    if (std::string why; !ReadCaseAnalysis(caseFolder, LeadCountOf(record), analysis, why)) {
        std::fprintf(stderr, "aecg_case: %s\n", why.c_str());
        return 1;
    }
    if (std::string why;
        !ExportDataXml(out, record, analysis.conclusion, analysis.analysed ? analysis.leads.data() : nullptr,
                       analysis.analysed ? &analysis.global : nullptr, nullptr, &why)) {
        std::fprintf(stderr, "aecg_case: cannot write %s: %s\n", out.c_str(), why.c_str());
        return 1;
    }
    return 0;
}

int Stamp(const std::string& file)
{
    // What the import would refuse is not stamped: the reason comes now,
    // not at the import. The check reads the stamp's own parse of the file.
    const AecgStampCheck importable = [&file](const CXmlTree& doc, const std::string& bytes,
                                              const XmlDocumentNotes& notes, std::string* why) {
        CAecgDocument document;
        document.Borrow(file, bytes, doc, notes);
        std::string reason;
        if (CheckImportableDocument(document, reason))
            return true;
        if (why)
            *why = reason;
        return false;
    };
    std::string why;
    if (!StampAecgFile(file, CurrentAecgCodeKey(), kMaxAecgDocumentBytes, &why, importable)) {
        std::fprintf(stderr, "aecg_case: cannot stamp %s: %s\n", file.c_str(), why.c_str());
        return 1;
    }
    return 0;
}

int Import(const std::string& file, const std::string& programDir)
{
    std::string caseId;
    std::string reason;
    std::string note;
    const std::string folder = programDir.back() == '/' ? programDir : programDir + "/";
    // The tool may run before any start: every page is read too.
    if (!CheckCaseDatabaseForWriting(folder, true, reason)) {
        std::fprintf(stderr, "aecg_case: %s\n", reason.c_str());
        return 1;
    }
    if (!ImportSingleAecgFile(file, folder, caseId, reason, &note)) {
        std::fprintf(stderr, "aecg_case: %s\n", reason.c_str());
        return 1;
    }
    std::printf("%s\n", caseId.c_str());
    std::fflush(stdout);
    if (!note.empty())
        std::fprintf(stderr, "aecg_case: case %s: %s\n", caseId.c_str(), note.c_str());
    // As the Import dialog says: the review opens once the case is measured.
    std::fprintf(stderr,
                 "aecg_case: case %s holds its recording only: Reanalyse it (or run reanalyse_case on its "
                 "folder) before 12-Lead ECG opens its review\n",
                 caseId.c_str());
    return 0;
}

// The case folder without a trailing separator, so that its last part is
// the case ID.
fs::path CaseFolderOf(const char* argument)
{
    fs::path folder = fs::absolute(argument).lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path();
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "export" && argc == 4)
        return Export(CaseFolderOf(argv[2]), argv[3], false);
    if (command == "export" && argc == 5 && std::string(argv[2]) == "--whole")
        return Export(CaseFolderOf(argv[3]), argv[4], true);
    if (command == "export-info" && argc == 4)
        return ExportInfo(CaseFolderOf(argv[2]), argv[3]);
    if (command == "stamp" && argc == 3)
        return Stamp(argv[2]);
    if (command == "import" && argc == 4)
        return Import(argv[2], argv[3]);
    return Usage();
}
