// report_case: renders a case folder's 12-lead report as the review's PDF
// command does, by default with every lead a row, 25 mm/s, 10 mm/mV, A4
// and default report settings, or the page of an analysis module.
//
//   report_case <case folder> <12|15|18> <out.pdf|out.png|out.bmp> [B5] [AutoGain]
//               [Gain=5|10|20] [Dpi=N] [Portrait] [Single=N] [Pacemaker] [Data]
//               [Layout=RxC[+A]]
//   report_case <case folder> <KIND> <out.pdf|out.png|out.bmp> [B5] [Dpi=N] [Leads=12|15|18]
//
// Layout sets the lead layout as the review's layout menu names it, rows
// times columns holding every lead: Layout=3x4+1 is the standard page of
// three rows of four columns and a rhythm strip of lead II across the page.
// KIND is a module page kind (fcg-a, fcg-b, hfcg, hrv, hrt, qtd, stle,
// pmecg, vcg, tvcg, saecg, twa); a module whose pages are not in this
// version yet is refused with exit status 3.
//
// The page is landscape, a quarter turn on the portrait sheet (time runs
// down the sheet), unless Portrait asks for it upright. Single=N draws the
// single-lead page of lead N (0..17), Pacemaker the pacemaker page; Data
// turns the data column of the 12-lead page on.
//
// Pictures are drawn without a display, at 300 dots per inch unless Dpi
// says otherwise (50 to 600).
//
// The folder holds the analysis files (tools/reanalyse_case writes them);
// patient data come from a case-information XML beside the folder
// (<folder>.xml) or in it (CaseInfo.xml) when there is one. Exit status 0 on
// success, 1 for a usage error, 2 when the case cannot be read or the file
// cannot be written; the reason goes to stderr.
#include "tools/report_case_modules.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/review/WaveStyle.h"
#include "workstation/reportpages/EcgReportOutput.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: report_case <case folder> <12|15|18> <out.pdf|out.png|out.bmp> [B5] [AutoGain] "
                         "[Gain=5|10|20] [Dpi=N] [Portrait] [Single=N] [Pacemaker] [Data] [Layout=RxC[+A]]\n"
                         "       report_case <case folder> <KIND> <out.pdf|out.png|out.bmp> [B5] [Dpi=N] "
                         "[Leads=12|15|18]\n");
    return 1;
}

// The page of an analysis module (KIND).
int ModulePage(int argc, char** argv, bool picture)
{
    ModulePageOptions options;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "B5")
            options.b5 = true;
        else if (a == "Leads=12" || a == "Leads=15" || a == "Leads=18")
            options.leads = std::stoi(a.substr(6));
        else if (a.rfind("Dpi=", 0) == 0 && a.size() > 4 && a.size() <= 7 &&
                 a.find_first_not_of("0123456789", 4) == std::string::npos && std::stoi(a.substr(4)) >= 50 &&
                 std::stoi(a.substr(4)) <= 600)
            options.dpi = std::stoi(a.substr(4));
        else
            return Usage();
    }
    return RenderModulePage(argv[1], argv[2], argv[3], picture, options);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        const char c = text[text.size() - tail.size() + i];
        if (std::tolower(static_cast<unsigned char>(c)) != tail[i])
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Only the picture surfaces use fontconfig here: what it keeps for the
    // process goes back on every way out, so that a leak check sees only
    // what this program leaves behind.
    struct FontLookupRelease {
        ~FontLookupRelease() { CRasterSurface::ReleaseFontLookup(); }
    } releaseFontLookup;
    if (argc < 4)
        return Usage();
    const std::string folder = argv[1];
    const std::string out = argv[3];
    int leads = 0;
    if (std::strcmp(argv[2], "12") == 0)
        leads = 12;
    else if (std::strcmp(argv[2], "15") == 0)
        leads = 15;
    else if (std::strcmp(argv[2], "18") == 0)
        leads = 18;
    else if (!IsModulePageKind(argv[2]))
        return Usage();
    const bool picture = EndsWith(out, ".png") || EndsWith(out, ".bmp");
    if (!picture && !EndsWith(out, ".pdf")) {
        std::fprintf(stderr, "report_case: the output must be a .pdf, .png or .bmp file\n");
        return 1;
    }
    if (leads == 0)
        return ModulePage(argc, argv, picture);
    EcgPageOptions options;
    options.landscape = true;
    options.waveStyle = DefaultWaveStyle(leads);
    bool b5 = false;
    int dpi = 300;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "B5")
            b5 = true;
        else if (a == "AutoGain")
            options.context.settings.autoGain = true;
        else if (a == "Portrait")
            options.landscape = false;
        else if (a == "Pacemaker")
            options.pageMode = 2;
        else if (a == "Data")
            options.context.settings.leadsData = true;
        else if (a.rfind("Layout=", 0) == 0) {
            WaveStyle style = options.waveStyle;
            // Every lead must have its place: a smaller layout would drop leads.
            if (!ParseWaveLayout(a.substr(7), style) || CheckedWaveStyle(style, leads) != style ||
                style.ROW * style.COL < leads) {
                std::fprintf(stderr, "report_case: %s is not a layout for %d leads\n", a.c_str(), leads);
                return 1;
            }
            options.waveStyle = style;
        } else if (a.rfind("Single=", 0) == 0 && a.size() > 7 && a.size() <= 9 &&
                   a.find_first_not_of("0123456789", 7) == std::string::npos && std::stoi(a.substr(7)) < 18) {
            options.pageMode = 0;
            options.singleLead = std::stoi(a.substr(7));
        } else if (a == "Gain=5" || a == "Gain=10" || a == "Gain=20")
            options.gain = std::stoi(a.substr(5));
        else if (a.rfind("Dpi=", 0) == 0 && a.size() > 4 && a.size() <= 7 &&
                 a.find_first_not_of("0123456789", 4) == std::string::npos && std::stoi(a.substr(4)) >= 50 &&
                 std::stoi(a.substr(4)) <= 600)
            dpi = std::stoi(a.substr(4));
        else
            return Usage();
    }

    EcgPageData data;
    std::string error;
    if (!LoadEcgPageData(folder, leads, data, error)) {
        std::fprintf(stderr, "report_case: %s\n", error.c_str());
        return 2;
    }
    EcgReportFile file;
    file.paper = b5 ? EcgPaper::B5 : EcgPaper::A4;
    file.dpi = dpi;
    EcgPageLayout layout;
    const bool written = picture ? WriteEcgReportPicture(data, options, file, out, layout, error)
                                 : WriteEcgReportPdf(data, options, file, out, layout, error);
    if (!written) {
        std::fprintf(stderr, "report_case: %s\n", error.c_str());
        return 2;
    }
    std::printf("Pages=1 Gain=%g SamplesPerRow=%d\n", layout.gain, layout.samplesPerRow);
    return 0;
}
