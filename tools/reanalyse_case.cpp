// reanalyse_case: re-analyses one case folder the way the Reanalyse
// command does and prints its global measurements on one line.
//
//   reanalyse_case <case folder> <Wilson lead count> [Setting=value ...]
//
// The folder holds ecg.kdx (and vcg.kdx when the Frank leads were recorded
// or derived). The analysis files (analysis copy, beat index, beat-record
// file, case summary) are written into it for each lead system present.
// Settings are the analysis settings by their stored names (FilterBase=0,
// EmgType=1 ...); the factory values apply otherwise.
//
// Output: name=value pairs, Wilson first, then the Frank values prefixed
// with "Frank.": Beats, HR (bpm), PR, QRS, QT, QTc (ms), PAxis, QRSAxis,
// TAxis (degrees, two decimals). Exit status 0 on success, 1 for a usage
// error, 2 when an analysis failed.
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/analysis/CaseReanalysis.h"

#include <cstdio>
#include <cstdlib>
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
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < -1000000 || v > 1000000) return false;
    value = static_cast<int>(v);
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
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) return false;
    const auto it = fields.find(assignment.substr(0, eq));
    int value = 0;
    if (it == fields.end() || !ParseInt(assignment.substr(eq + 1), value)) return false;
    s.*(it->second) = value;
    return true;
}

std::string Axis(int tenths)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", tenths / 10.0);
    return text;
}

std::string Line(const std::string& prefix, const LeadSystemAnalysis& r)
{
    const GlobalMeasure& g = r.global;
    return prefix + "Beats=" + std::to_string(r.beatCount) + " " + prefix + "HR=" + std::to_string(g.m_nHR) + " " + prefix +
           "PR=" + std::to_string(g.m_nPR) + " " + prefix + "QRS=" + std::to_string(g.m_nQRSDur) + " " + prefix +
           "QT=" + std::to_string(g.m_nQTDur) + " " + prefix + "QTc=" + std::to_string(g.m_nQTCDur) + " " + prefix +
           "PAxis=" + Axis(g.m_nPAxis) + " " + prefix + "QRSAxis=" + Axis(g.m_nQRSAxis) + " " + prefix + "TAxis=" + Axis(g.m_nTAxis);
}

int Usage()
{
    std::fprintf(stderr, "usage: reanalyse_case <case folder> <12|15|18> [Setting=value ...]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const std::filesystem::path folder = argv[1];
    int leads = 0;
    if (!ParseInt(argv[2], leads) || (leads != 12 && leads != 15 && leads != 18)) return Usage();
    AnalysisSettings settings;
    for (int i = 3; i < argc; ++i) {
        if (!ApplySetting(settings, argv[i])) {
            std::fprintf(stderr, "unknown setting: %s\n", argv[i]);
            return Usage();
        }
    }
    const CasePaths paths = MakeCasePaths(folder.string());
    StderrReporter reporter;
    LeadSystemAnalysis wilson;
    if (!ReanalyseLeadSystem(paths, 0, leads, settings, &reporter, wilson)) {
        std::fprintf(stderr, "the analysis of %s failed\n", paths.raw[0].c_str());
        return 2;
    }
    std::string line = Line("", wilson);
    if (analysis::FileLength(paths.raw[1]) >= 0) {
        LeadSystemAnalysis frank;
        if (!ReanalyseLeadSystem(paths, 1, 3, settings, &reporter, frank)) {
            std::fprintf(stderr, "the analysis of %s failed\n", paths.raw[1].c_str());
            return 2;
        }
        line += ' ';
        line += Line("Frank.", frank);
    }
    std::printf("%s\n", line.c_str());
    return 0;
}
