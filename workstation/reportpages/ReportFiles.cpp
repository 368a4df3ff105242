/*
 * Names report files, writes the XML and aECG files beside them, and words the progress and
 * refusals shown to the user. A caller takes a free stamp from UniqueReportStamp, makes its
 * report, then passes the same stamp and name parts to WriteReportCompanions, so that the files
 * share one stem. With an open case state, UpdateCaseXml runs between the two and hands back an
 * XML that then only needs copying. Failures come back as outcomes or reason strings, so a missing
 * companion does not undo the report.
 */
#include "workstation/reportpages/ReportFiles.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/UserMessages.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/CaseInfoExport.h"
#include "workstation/reportpages/ReviewReport.h"

#include <algorithm>
#include <filesystem>

const char* ReportFileExtension(int picType)
{
    switch (picType) {
    case 0:
        return ".pdf";
    case 1:
        return ".jpg";
    case 2:
        return ".bmp";
    case 3:
        return ".png";
    default:
        return nullptr;
    }
}

void RemoveReportFile(const std::string& path)
{
    // The error_code overload does not throw, and a path that names no file is no failure, so
    // callers may use this on a report that was perhaps never created.
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

CReportProgress::CReportProgress(const std::string& text)
{
    PostStatusProgress(kProgressShow, 5);
    PostStatusProgress(kProgressRange, MakeProgressRange(0, 5));
    PostStatusProgress(kProgressSetPos, 1);
    PostStatusText(text);
    PostStatusProgress(kProgressSetPos, 2);
    PostStatusProgress(kProgressSetPos, 3);
}

CReportProgress::~CReportProgress()
{
    // A caller that returns early, or an exception that unwinds the stack, still gets the bar
    // hidden; m_ended keeps the final text of a finished report from being replaced by an empty
    // one.
    if (!m_ended)
        End(std::string());
}

void CReportProgress::Made(bool exists)
{
    PostStatusProgress(kProgressSetPos, 4);
    if (exists)
        PostStatusProgress(kProgressSetPos, 5);
}

void CReportProgress::End(const std::string& text)
{
    m_ended = true;
    PostStatusText(text);
    PostStatusProgress(kProgressSetPos, 0);
    PostStatusProgress(kProgressShow, 0);
}

ReportNotMadeTexts MakeReportNotMadeTexts(const std::string& why, bool sentPdf)
{
    const auto text = [](const char* key, const char* english) {
        // An empty lookup counts as not found, so the English words stand in for it and neither
        // text can start blank.
        const std::string found = g_language.GetString(key);
        return found.empty() ? std::string(english) : found;
    };
    const std::string notMade = text("IDS_TXT_PRINTERROR", "The report could not be made");
    const std::string heading = sentPdf ? text("IDS_TXT_460", "The PDF report could not be made.") : notMade;
    if (why.empty())
        return {notMade, heading};
    // With the English words and the reason "disk full", the status reads "The report could not be
    // made: disk full"; the box puts the same reason on a second line.
    return {notMade + ": " + why, heading + "\n" + why};
}

std::string CaseRefusalReason(CaseSaveOutcome outcome)
{
    const char* key = nullptr;
    switch (outcome) {
    case CaseSaveOutcome::Reanalysed:
        key = "IDS_TXT_WHY_REANALYSED";
        break;
    case CaseSaveOutcome::Replaced:
        key = "IDS_TXT_WHY_REPLACED";
        break;
    case CaseSaveOutcome::Removed:
        key = "IDS_TXT_WHY_REMOVED";
        break;
    case CaseSaveOutcome::Rewritten:
        key = "IDS_TXT_WHY_REWRITTEN";
        break;
    // These two are no change of the case, so there is no reason to look up; key would otherwise
    // reach GetString as null.
    case CaseSaveOutcome::Saved:
    case CaseSaveOutcome::Failed:
        return {};
    }
    return g_language.GetString(key);
}

std::string ReportNamePart(const CASE_INFO& info, int fileSaveName)
{
    return fileSaveName == 0 ? info.CaseID : fileSaveName == 1 ? info.CaseHistoryID : std::string();
}

// A stamp is free only when none of the tails exists with it, which keeps all files of one report
// under one number. If the files of "S" and "S-2" exist, the result is "S-3". The test builds its
// paths with ReviewFileName, so it sees the same reduced names that the writers use.
std::string UniqueReportStamp(const std::string& folder, const std::string& stamp, const std::string& namePart,
                              const std::string& xmlId, const std::vector<std::string>& tails)
{
    const auto taken = [&](const std::string& candidate) {
        for (const std::string& tail : tails)
            if (PathExists(ReviewFileName(folder, candidate, namePart, xmlId, tail)))
                return true;
        return false;
    };
    if (!taken(stamp))
        return stamp;
    for (int n = 2;; ++n) {
        const std::string candidate = stamp + "-" + std::to_string(n);
        if (!taken(candidate))
            return candidate;
    }
}

// `leads` must point to at least 12 records. They are laid end to end in one flat table: lead k
// starts at k * kLeadMeasureInts, so with 40 integers a lead, aVF (k = 5) starts at 200.
CaseXmlMeasures MakeCaseXmlMeasures(const LeadMeasure* leads, const GlobalMeasure& global)
{
    CaseXmlMeasures measures;
    measures.global = global;
    measures.leads.resize(12 * kLeadMeasureInts);
    for (size_t k = 0; k < 12; ++k) {
        int32_t ints[kLeadMeasureInts];
        leads[k].ToInts(ints);
        std::copy(ints, ints + kLeadMeasureInts,
                  measures.leads.begin() + static_cast<std::ptrdiff_t>(k) * kLeadMeasureInts);
    }
    return measures;
}

ReportCompanions WriteReportCompanions(const ReportCompanionRequest& r)
{
    ReportCompanions out;
    // The measurement XML is the case XML, brought up to date and copied.
    const std::string infoPath = ReviewFileName(r.folder, r.stamp, r.namePart, r.xmlId, "_info.xml");
    CASE_INFO exported = r.info;
    if (exported.HospitalName.empty())
        exported.HospitalName = r.hospitalName;
    if (!r.caseXml.empty()) {
        const int* leads = r.measures != nullptr ? r.measures->leads.data() : nullptr;
        const GlobalMeasure* global = r.measures != nullptr ? &r.measures->global : nullptr;
        std::string why;
        // ExportDataXml rewrites r.caseXml itself and reports success as 1. A current XML skips
        // that step through the short circuit, and a failed update stops the copy, so no outdated
        // XML lands beside the report.
        if (!r.caseXmlCurrent && ExportDataXml(r.caseXml, exported, r.conclusion, leads, global, r.hrv, &why) != 1)
            out.infoRefused = "the case XML is not brought up to date: " + why;
        else if (!CopyFileAtomically(r.caseXml, infoPath, false, &why))
            out.infoRefused = why;
        else
            out.infoXml = infoPath;
        if (!out.infoRefused.empty())
            WriteLog("Report: no measurement XML " + infoPath + ": " + out.infoRefused);
    }
    if (r.writeAecg && !r.caseFolder.empty()) {
        const std::string data = ReviewFileName(r.folder, r.stamp, r.namePart, r.xmlId, "_data.xml");
        // The export and the analysis files number the lead systems separately; any value but
        // kAecgFrankLeads takes the Wilson files.
        const int system = r.aecgLeadSystem == kAecgFrankLeads ? kFrankLeads : kWilsonLeads;
        CCaseFolderRead held;
        // `held` stays in scope until the export is done, so the completeness check and the export
        // read the same folder state. When Open fails, it has the reason string to fill.
        if (held.Open(r.caseFolder, &out.dataRefused)) {
            const std::string& samples = held.Paths().filtered[system];
            if (const std::string cut = CutAnalysisFile(held.Paths(), system, r.channels); !cut.empty())
                out.dataRefused = "the analysis of the case is incomplete (" + cut + "); analyse the case again";
            else if (ExportAecgXml(samples, data, r.info, r.aecgLeadSystem, r.channels, r.byteOffset) == 1)
                out.dataXml = data;
            else
                out.dataRefused = "cannot export " + samples + " to " + data;
        }
        if (!out.dataRefused.empty())
            WriteLog("Report: no aECG file " + data + ": " + out.dataRefused);
    }
    return out;
}

std::string CaseXmlOf(const CCaseReadState& state, const std::string& caseId)
{
    // The case ID becomes part of a path, so the whole name is checked to be a plain file name
    // before it is joined to the folder.
    const std::string name = caseId + ".xml";
    return state.IsOpen() && IsPlainFileName(name) ? CCaseReadStateDoor::Folder(state) + "/" + name : std::string();
}

CaseSaveOutcome UpdateCaseXml(CCaseReadState& state, const CASE_INFO& info, const std::string& hospitalName,
                              const std::string& conclusion, const HrvValues* hrv, std::string& xml, std::string* error,
                              const CaseXmlMeasures* measures)
{
    xml = CaseXmlOf(state, info.CaseID);
    // Saved with an empty `xml` means there was nothing to update; a caller has to look at both.
    if (xml.empty())
        return CaseSaveOutcome::Saved;
    CASE_INFO exported = info;
    if (exported.HospitalName.empty())
        exported.HospitalName = hospitalName;
    const std::string name = info.CaseID + ".xml";
    // The callback works on the staged folder, so the path is built from `staged` and not from the
    // `xml` found above. Its result decides whether the save may go on, and `why` carries the
    // cause.
    const CaseSaveOutcome saved = CCaseReadStateDoor::Save(
        state,
        [&](const CasePaths& staged, std::string& why) {
            const std::string path = CaseFolderOf(staged) + "/" + name;
            const int* leads = measures != nullptr ? measures->leads.data() : nullptr;
            const GlobalMeasure* global = measures != nullptr ? &measures->global : nullptr;
            std::string cause;
            if (ExportDataXml(path, exported, conclusion, leads, global, hrv, &cause) == 1)
                return true;
            why = "cannot bring " + path + " up to date: " + cause;
            return false;
        },
        error);
    if (saved != CaseSaveOutcome::Saved)
        xml.clear();
    return saved;
}
