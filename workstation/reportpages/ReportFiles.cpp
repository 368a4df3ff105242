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
        const std::string found = g_language.GetString(key);
        return found.empty() ? std::string(english) : found;
    };
    const std::string notMade = text("IDS_TXT_PRINTERROR", "The report could not be made");
    const std::string heading = sentPdf ? text("IDS_TXT_460", "The PDF report could not be made.") : notMade;
    if (why.empty())
        return {notMade, heading};
    return {notMade + ": " + why, heading + "\n" + why};
}

std::string ReportNamePart(const CASE_INFO& info, int fileSaveName)
{
    return fileSaveName == 0 ? info.CaseID : fileSaveName == 1 ? info.CaseHistoryID : std::string();
}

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

ReportCompanions WriteReportCompanions(const ReportCompanionRequest& r)
{
    ReportCompanions out;
    // The measurement XML is the case XML, brought up to date and copied.
    const std::string infoPath = ReviewFileName(r.folder, r.stamp, r.namePart, r.xmlId, "_info.xml");
    CASE_INFO exported = r.info;
    if (exported.HospitalName.empty())
        exported.HospitalName = r.hospitalName;
    if (!r.caseXml.empty() &&
        (r.caseXmlCurrent || ExportDataXml(r.caseXml, exported, r.conclusion, nullptr, nullptr, r.hrv) == 1) &&
        CopyFileAtomically(r.caseXml, infoPath, false))
        out.infoXml = infoPath;
    if (r.writeAecg && !r.caseFolder.empty()) {
        const std::string data = ReviewFileName(r.folder, r.stamp, r.namePart, r.xmlId, "_data.xml");
        const int system = r.aecgLeadSystem == kAecgFrankLeads ? kFrankLeads : kWilsonLeads;
        CCaseFolderRead held;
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
    const std::string name = caseId + ".xml";
    return state.IsOpen() && IsPlainFileName(name) ? CCaseReadStateDoor::Folder(state) + "/" + name : std::string();
}

CaseSaveOutcome UpdateCaseXml(CCaseReadState& state, const CASE_INFO& info, const std::string& hospitalName,
                              const std::string& conclusion, const HrvValues* hrv, std::string& xml, std::string* error)
{
    xml = CaseXmlOf(state, info.CaseID);
    if (xml.empty())
        return CaseSaveOutcome::Saved;
    CASE_INFO exported = info;
    if (exported.HospitalName.empty())
        exported.HospitalName = hospitalName;
    const std::string name = info.CaseID + ".xml";
    const CaseSaveOutcome saved = CCaseReadStateDoor::Save(
        state,
        [&](const CasePaths& staged, std::string& why) {
            const std::string path = CaseFolderOf(staged) + "/" + name;
            if (ExportDataXml(path, exported, conclusion, nullptr, nullptr, hrv) == 1)
                return true;
            why = "cannot bring " + path + " up to date";
            return false;
        },
        error);
    if (saved != CaseSaveOutcome::Saved)
        xml.clear();
    return saved;
}
