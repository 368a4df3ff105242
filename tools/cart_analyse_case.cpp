// cart_analyse_case: runs the cart's own case analysis and interpretation
// on one stored cart case and prints the results on one line.
//
//   cart_analyse_case CASE [name=value ...]
//   cart_analyse_case --raw FILE LEADS [name=value ...]
//
// CASE is the case's base path (archive/20260101120000), its .ecg file,
// or a folder holding one .ecg file. With --raw, FILE is a recording in
// the cart's sample layout (12 int16 a frame, 1 ms a frame, 400 counts per
// mV) and LEADS the lead count of the recording (12 or 7); it is copied
// into a temporary case first. The case files of the analysis (.qrs,
// .app, .all) are written beside the recording, as on the cart. As on a
// cart that has made no rhythm print, the analysis reads the first 10 s; a
// case whose .lost marks a limb electrode off within them, or whose first
// 3 s carry no signal, has no result (Error=4).
//
// It interprets as the review screen's Report does, with the cart's
// factory settings and the conclusion files of the build's cart folder,
// or with the settings and files of the cart folder given (CartFolder).
//
// Settings: Sex (1 male, 2 female), Age, CartFolder (a cart's program
// folder, a desktop cart's DEVICE_ROOT/program), and over the cart's
// settings: Bradycardia, Tachycardia, AnalysisLead (0-11), Arrhythmia
// (0/1), ConclusionFolder (where the conclusion files lie).
//
// Output: name=value pairs: Beats, HR, PR, P, QRS, T, QT, QTc, QTcH,
// QTcFri, QTcFra (ms, bpm), PAxis, QRSAxis, TAxis (degrees, one decimal;
// empty for a wave not measured), RV5 and SV1 (R of V5 and the S depth of
// V1 that R(V5)+S(V1) adds, in microvolts, not negative; empty for a lead
// without signal), Statements (statement codes), Rhythm (rhythm codes)
// and the conclusion in double quotes (lines joined by " / ", with \\ and
// \" escaped).
// Exit status 0 on success, 1 for a usage error, 2 when the analysis failed,
// 3 when a file of the cart is missing (named on stderr).
#include "cart/analysis/CaseResult.h"
#include "cart/archive/ArchiveScreens.h"
#include "cart/archive/PatientDatabase.h"
#include "tools/CartToolFolder.h"
#include "tools/CaseToolArgs.h"

#include <optional>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: cart_analyse_case CASE [name=value ...]\n"
                         "       cart_analyse_case --raw FILE LEADS [name=value ...]\n");
    return 1;
}

// Results: the base path of the case named by `arg`; empty when none.
std::string CaseBase(const std::string& arg)
{
    std::error_code ec;
    if (fs::is_directory(arg, ec))
        return CaseInFolder(arg);
    const fs::path path(arg);
    if (path.extension() == ".ecg")
        return (path.parent_path() / path.stem()).string();
    return arg;
}

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Codes(const int32_t* flags)
{
    std::string out;
    for (int i = 0; i < kStatementCount; ++i) {
        if (flags[i] == 0)
            continue;
        if (!out.empty())
            out += ',';
        out += std::to_string(i);
    }
    return out;
}

// A lead without signal has no amplitude: its value stays empty.
std::string Microvolts(const EcgLeadMeasure& lead, int32_t value)
{
    return LeadMeasured(lead) ? std::to_string(value) : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    int next = 1;
    int leadCount = 12;
    const bool raw = std::string(argv[1]) == "--raw";
    if (raw) {
        if (argc < 4 || !ParseInt(argv[3], leadCount) || (leadCount != 12 && leadCount != 7))
            return Usage();
        next = 4;
    } else {
        next = 2;
    }

    ResultPatient patient;
    std::string cartFolder;
    std::string conclusionFolder;
    std::optional<int> bradycardia, tachycardia, firstLead, arrhythmia;
    for (int i = next; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos)
            return Usage();
        const std::string name = arg.substr(0, eq);
        const std::string value = arg.substr(eq + 1);
        int number = 0;
        const bool isNumber = ParseInt(value, number);
        if (name == "CartFolder" && !value.empty())
            cartFolder = value;
        else if (name == "ConclusionFolder" && !value.empty())
            conclusionFolder = value;
        else if (name == "Sex" && isNumber)
            patient.sex = number;
        else if (name == "Age" && isNumber)
            patient.age = number;
        else if (name == "Bradycardia" && isNumber)
            bradycardia = number;
        else if (name == "Tachycardia" && isNumber)
            tachycardia = number;
        else if (name == "AnalysisLead" && isNumber && number >= 0 && number < 12)
            firstLead = number;
        else if (name == "Arrhythmia" && isNumber)
            arrhythmia = number;
        else
            return Usage();
    }

    // The settings the review's Report interprets with, on this cart.
    if (!UseCartFolder("cart_analyse_case", cartFolder.empty() ? DRIVER_CART_DIR : cartFolder, !cartFolder.empty()))
        return 3;
    g_Patient = PatientInfo {};
    g_Patient.iSex = patient.sex;
    g_Patient.iAge = patient.age;
    ResultSettings settings = ReviewReportInput().settings;
    if (bradycardia)
        settings.bradycardia = *bradycardia;
    if (tachycardia)
        settings.tachycardia = *tachycardia;
    if (firstLead)
        settings.firstLead = *firstLead;
    if (arrhythmia)
        settings.arrhythmia = *arrhythmia != 0;
    if (!conclusionFolder.empty()) {
        settings.conclusionFile = conclusionFolder + "/" + fs::path(settings.conclusionFile).filename().string();
        settings.rhythmConclusionFile =
            conclusionFolder + "/" + fs::path(settings.rhythmConclusionFile).filename().string();
    }
    std::vector<std::string> files = {settings.conclusionFile};
    if (settings.arrhythmia)
        files.push_back(settings.rhythmConclusionFile);
    if (!CartFilesPresent("cart_analyse_case", files))
        return 3;

    std::string base;
    std::string tempFolder;
    if (raw) {
        char folder[] = "/tmp/cart_analyse_caseXXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            std::fprintf(stderr, "no temporary folder\n");
            return 2;
        }
        tempFolder = folder;
        base = tempFolder + "/raw";
        std::error_code ec;
        fs::copy_file(argv[2], base + ".ecg", ec);
        if (ec) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            fs::remove_all(tempFolder, ec);
            return 2;
        }
    } else {
        base = CaseBase(argv[1]);
        if (base.empty())
            return Usage();
    }

    CaseResult result;
    int code = kAnalysisOk;
    if (leadCount == 12) {
        code = AnalyseAndInterpretCase(base, settings, patient, result);
    } else {
        // A 7-lead recording: the slope sums are scaled by its lead count
        // and the 7-lead rules apply.
        code = AnalyzeCaseDetailed(base.c_str(), 1, settings.firstLead, leadCount, &result.app, &result.details);
        result.haveResult = code == kAnalysisOk;
        if (result.haveResult)
            InterpretResult(settings, patient, result, 7);
    }
    if (!tempFolder.empty()) {
        std::error_code ec;
        fs::remove_all(tempFolder, ec);
    }
    if (code != kAnalysisOk || !result.haveResult) {
        std::printf("Error=%d\n", code);
        return 2;
    }
    const EcgGlobalMeasure& g = result.app.global;
    std::string conclusion;
    for (const std::string& line : result.texts) {
        if (!conclusion.empty())
            conclusion += " / ";
        conclusion += line;
    }
    std::printf("Beats=%d HR=%d PR=%d P=%d QRS=%d T=%d QT=%d QTc=%d QTcH=%d QTcFri=%d QTcFra=%d PAxis=%s QRSAxis=%s "
                "TAxis=%s RV5=%s SV1=%s Statements=%s Rhythm=%s Conclusion=%s\n",
                result.details.detectedBeats, g.hr, g.prInterval, g.pDuration, g.qrsDuration, g.tDuration, g.qtInterval,
                g.qtc, g.qtcHodges, g.qtcFridericia, g.qtcFramingham, AxisText(g.pAxis, "").c_str(),
                AxisText(g.qrsAxis, "").c_str(), AxisText(g.tAxis, "").c_str(),
                Microvolts(result.app.lead[10], std::abs(result.app.lead[10].rAmp)).c_str(),
                Microvolts(result.app.lead[6], SWaveDepth_uV(result.app.lead[6])).c_str(),
                Codes(result.statementFlags).c_str(), Codes(result.rhythmFlags).c_str(), Quote(conclusion).c_str());
    return 0;
}
