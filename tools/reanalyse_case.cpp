// reanalyse_case: re-analyses one case folder the way the Reanalyse
// command does and prints its global measurements on one line.
//
//   reanalyse_case <case folder> <Wilson lead count> [Setting=value ...]
//
// The folder holds ecg.kdx (and vcg.kdx when the Frank leads were recorded
// or derived). The case takes the program's own road (ReanalyseCase, as OK
// in the caliper dialog with no marker moved): the analysis files
// (analysis copy, beat index, beat-record file, case summary) of each lead
// system present, the conclusion and diagnosis file (DiagnoseW.kdx,
// DiagnoseF.kdx), the analysis modules' results (FcgParam.kdx, hfe.kdx,
// hrv.kdx, qt.kdx, hrt.kdx, the ST-level, VCG, SAECG and TVCG files, and
// FcgDiag.kdx with SetFcgCondition=1) and the report-strip position.
//
// Settings are the analysis settings by their stored names (FilterBase=0,
// EmgType=1, SetFcgCondition=1 ...); the factory values apply otherwise.
// Further settings for the conclusion: Bradycardia, Tachycardia,
// SetConclusion, DeviceParam, DavaConclusion, PatientSex (0 male), Language
// (English or Chinese, the name of a language file; by default the program
// folder's interface language, as the program itself uses; English for
// the build's) and
// ProgramFolder (where the language and conclusion files lie; by default
// the program folder whose Archive holds the case, else the build's
// program folder). Paced=1 stands for a case whose pace field is "1" (its
// pacemaker classes are computed again).
//
// Output: name=value pairs, Wilson first, then the Frank values prefixed
// with "Frank.": Beats, HR (bpm), PR, QRS, QT, QTc (ms), PAxis, QRSAxis,
// TAxis (degrees, two decimals, empty when not measured) as the diagnosis
// file keeps them; last the statement codes of the Wilson conclusion
// (Statements=11,22) and the Wilson conclusion text in double quotes, with
// backslash, quote, CR and LF written as \\, \", \r and \n. Exit status 0
// on success, 1 for a usage error, 2 when an analysis failed or a file
// could not be written (the files are named on stderr).
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/core/CLanguage.h"
#include "workstation/review/CaliperSession.h"
#include "workstation/settings/CSystemSettingStore.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

class StderrReporter : public CAnalysisReporter {
public:
    void ShowMessage(const std::string& key) override { std::fprintf(stderr, "message: %s\n", key.c_str()); }
    void Log(const std::string& text) override { std::fprintf(stderr, "log: %s\n", text.c_str()); }
};

bool ParseInt(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < -1000000 || v > 1000000)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Sets the int member that "name=value" names when the name is in `fields`.
// Results: true when it was one of them and the value a number.
template <typename T>
bool SetIntField(T& target, const std::map<std::string, int T::*>& fields, const std::string& assignment)
{
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos)
        return false;
    const auto it = fields.find(assignment.substr(0, eq));
    int value = 0;
    if (it == fields.end() || !ParseInt(assignment.substr(eq + 1), value))
        return false;
    target.*(it->second) = value;
    return true;
}

bool ApplySetting(AnalysisSettings& s, const std::string& assignment)
{
    const std::map<std::string, int AnalysisSettings::*> fields = {
        {"FilterType", &AnalysisSettings::FilterType},
        {"FilterMethod", &AnalysisSettings::FilterMethod},
        {"Filter50Hz", &AnalysisSettings::Filter50Hz},
        {"FilterEMG", &AnalysisSettings::FilterEMG},
        {"FilterBase", &AnalysisSettings::FilterBase},
        {"BaseLineType", &AnalysisSettings::BaseLineType},
        {"EmgType", &AnalysisSettings::EmgType},
        {"FilterWilsonChan12", &AnalysisSettings::FilterWilsonChan12},
        {"FilterWilsonChan15", &AnalysisSettings::FilterWilsonChan15},
        {"FilterWilsonChan18", &AnalysisSettings::FilterWilsonChan18},
        {"FilterFrankChan", &AnalysisSettings::FilterFrankChan},
        {"FilterPerRate", &AnalysisSettings::FilterPerRate},
        {"FilterLongRR", &AnalysisSettings::FilterLongRR},
    };
    return SetIntField(s, fields, assignment);
}

// An axis of 0 is none (a wave not found, a lead of the plane without
// signal), as every page and list shows it: empty.
std::string Axis(int tenths)
{
    if (tenths == 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", tenths / 10.0);
    return text;
}

std::string Line(const std::string& prefix, const CaliperLeadSet& r)
{
    const GlobalMeasure& g = r.global;
    return prefix + "Beats=" + std::to_string(r.beats) + " " + prefix + "HR=" + std::to_string(g.m_nHR) + " " + prefix +
           "PR=" + std::to_string(g.m_nPR) + " " + prefix + "QRS=" + std::to_string(g.m_nQRSDur) + " " + prefix +
           "QT=" + std::to_string(g.m_nQTDur) + " " + prefix + "QTc=" + std::to_string(g.m_nQTCDur) + " " + prefix +
           "PAxis=" + Axis(g.m_nPAxis) + " " + prefix + "QRSAxis=" + Axis(g.m_nQRSAxis) + " " + prefix +
           "TAxis=" + Axis(g.m_nTAxis);
}

// What the conclusion step takes besides the analysis settings.
struct InterpretationOptions {
    InterpretationSettings settings;
    // Empty until a setting names them.
    std::string language;
    std::string programFolder;
    int paced = 0;
    int fcgFindings = 0;
};

bool ApplyInterpretationSetting(InterpretationOptions& o, const std::string& assignment)
{
    const std::map<std::string, int InterpretationSettings::*> fields = {
        {"Bradycardia", &InterpretationSettings::Bradycardia},
        {"Tachycardia", &InterpretationSettings::Tachycardia},
        {"SetConclusion", &InterpretationSettings::SetConclusion},
        {"DeviceParam", &InterpretationSettings::DeviceParam},
        {"DavaConclusion", &InterpretationSettings::DavaConclusion},
    };
    const std::map<std::string, int InterpretationOptions::*> caseFields = {
        {"Paced", &InterpretationOptions::paced}, {"SetFcgCondition", &InterpretationOptions::fcgFindings}};
    if (SetIntField(o, caseFields, assignment))
        return true;
    const std::map<std::string, std::string*> texts = {
        {"PatientSex", &o.settings.PatientSex}, {"Language", &o.language}, {"ProgramFolder", &o.programFolder}};
    const size_t eq = assignment.find('=');
    const auto text = texts.find(assignment.substr(0, eq));
    if (eq == std::string::npos || text == texts.end())
        return SetIntField(o.settings, fields, assignment);
    *text->second = assignment.substr(eq + 1);
    return true;
}

std::string Codes(const StatementFlags& flags)
{
    std::string codes;
    for (int code = kFirstStatementCode; code < kStatementCount; ++code) {
        if (flags[static_cast<size_t>(code)] == 0)
            continue;
        if (!codes.empty())
            codes += ',';
        codes += std::to_string(code);
    }
    return codes;
}

std::string Quoted(const std::string& text)
{
    std::string q = "\"";
    for (char c : text) {
        switch (c) {
        case '\\':
            q += "\\\\";
            break;
        case '"':
            q += "\\\"";
            break;
        case '\r':
            q += "\\r";
            break;
        case '\n':
            q += "\\n";
            break;
        default:
            q += c;
        }
    }
    return q + '"';
}

// Results: the program folder whose case archive holds `folder`; "" when
// the folder lies elsewhere.
std::string ProgramFolderOfCase(std::filesystem::path folder)
{
    std::error_code error;
    folder = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return {};
    if (!folder.has_filename())
        folder = folder.parent_path();
    const std::filesystem::path archive = folder.parent_path();
    if (archive.filename() != "Archive" ||
        !std::filesystem::is_regular_file(archive.parent_path() / "Settings.ini", error))
        return {};
    return archive.parent_path().string();
}

// Results: the interface language the program of `programFolder` runs in,
// as its start reads it.
std::string InterfaceLanguage(const std::string& programFolder)
{
    CIniFile ini(programFolder + "/Settings.ini");
    std::string language = ini.GetString("INTERFACE_SET", "Language", "");
    if (language.empty())
        language = ini.GetString("INTERFACE_SET", "DefaultLanguage", "");
    return language.empty() ? "English" : language;
}

int Usage()
{
    std::fprintf(stderr, "usage: reanalyse_case <case folder> <12|15|18> [Setting=value ...]\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::filesystem::path folder = argv[1];
    int leads = 0;
    if (!ParseInt(argv[2], leads) || (leads != 12 && leads != 15 && leads != 18))
        return Usage();
    AnalysisSettings settings;
    InterpretationOptions interpretation;
    for (int i = 3; i < argc; ++i) {
        if (!ApplySetting(settings, argv[i]) && !ApplyInterpretationSetting(interpretation, argv[i])) {
            std::fprintf(stderr, "unknown setting: %s\n", argv[i]);
            return Usage();
        }
    }
    // A case of a program folder is concluded in that program's language,
    // as its Reanalyse command concludes it.
    if (interpretation.programFolder.empty())
        interpretation.programFolder = ProgramFolderOfCase(folder);
    if (interpretation.programFolder.empty()) {
        interpretation.programFolder = DRIVER_PROGRAM_DIR;
        if (interpretation.language.empty())
            interpretation.language = "English";
    }
    if (interpretation.language.empty())
        interpretation.language = InterfaceLanguage(interpretation.programFolder);
    SetProgramFolder(interpretation.programFolder);
    g_languageDir = interpretation.programFolder + "/Language";
    if (g_language.Load(interpretation.language) == 0) {
        std::fprintf(stderr, "cannot read the language file %s\n", interpretation.language.c_str());
        return 2;
    }
    // The case's files named by the store; the re-analysis works on a stage of them.
    std::string why;
    CCaseFolderRead held;
    if (!held.Open(folder.string(), &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
    }
    const CasePaths paths = held.Paths();
    held.Close();
    // Tens digit the Wilson system (1, 2, 3: 12, 15, 18 leads), units the
    // Frank leads, as the case record keeps it.
    const int sampleFashion = (leads / 3 - 3) * 10 + (analysis::FileLength(paths.raw[1]) >= 0 ? 1 : 0);
    CSystemSettingStore::SetFcgCondition = interpretation.fcgFindings;
    StderrReporter reporter;
    CCaliperSession session;
    const bool ok = ReanalyseCase(session, paths, sampleFashion, settings, interpretation.settings,
                                  interpretation.paced != 0, &reporter);
    for (const std::string& failure : session.SaveFailureLines())
        std::fprintf(stderr, "cannot write %s\n", failure.c_str());
    if (!session.HasWilson())
        std::fprintf(stderr, "the analysis of %s failed\n", paths.raw[kWilsonLeads].c_str());
    else if ((sampleFashion % 10 != 0) && !session.HasFrank())
        std::fprintf(stderr, "the analysis of %s failed\n", paths.raw[kFrankLeads].c_str());
    if (!ok)
        return 2;
    session.ShowFrank(false);
    std::string line = Line("", session.Shown());
    if (session.HasFrank()) {
        session.ShowFrank(true);
        line += ' ';
        line += Line("Frank.", session.Shown());
        session.ShowFrank(false);
    }
    line += " Statements=" + Codes(session.Shown().statements) + " Conclusion=" + Quoted(session.Conclusion());
    std::printf("%s\n", line.c_str());
    return 0;
}
