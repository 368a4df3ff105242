// report_case: renders a case folder's 12-lead report as the review's PDF
// command does, with the default layout (3 x 4 leads and a lead II rhythm
// strip, 25 mm/s, 10 mm/mV, A4).
//
//   report_case <case folder> <12|15|18> <out.pdf> [B5] [AutoGain] [Gain=5|10|20]
//
// The folder holds the analysis files (tools/reanalyse_case writes them);
// patient data come from a case-information XML beside the folder
// (<folder>.xml) or in it (CaseInfo.xml) when there is one. Exit status 0 on
// success, 1 for a usage error, 2 when the case cannot be read or the file
// cannot be written; the reason goes to stderr.
#include "workstation/report/CPdfDC.h"
#include "workstation/reportpages/CPrint.h"
#include "workstation/reportpages/EcgPageData.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: report_case <case folder> <12|15|18> <out.pdf> [B5] [AutoGain] [Gain=5|10|20]\n");
    return 1;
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
    else
        return Usage();
    EcgPageOptions options;
    bool b5 = false;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "B5")
            b5 = true;
        else if (a == "AutoGain")
            options.autoGain = true;
        else if (a == "Gain=5" || a == "Gain=10" || a == "Gain=20")
            options.gain = std::stoi(a.substr(5));
        else
            return Usage();
    }
    if (!EndsWith(out, ".pdf")) {
        std::fprintf(stderr, "report_case: picture output is not in this version; write a .pdf\n");
        return 1;
    }

    EcgPageData data;
    std::string error;
    if (!LoadEcgPageData(folder, leads, data, error)) {
        std::fprintf(stderr, "report_case: %s\n", error.c_str());
        return 2;
    }
    CPdfDC dc;
    if (!dc.OpenFile(out)) {
        std::fprintf(stderr, "report_case: cannot write %s\n", out.c_str());
        return 2;
    }
    dc.SetPaperSize(b5 ? 2 : 0);
    dc.BeginPage();
    const ReportRect page {0, 0, static_cast<int>(dc.PageWidth() / 0.12f), static_cast<int>(dc.PageHeight() / 0.12f)};
    CPrint<CReportDC> renderer;
    const EcgPageLayout layout = renderer.DrawEcgPage(&dc, page, data, options);
    dc.EndPage();
    if (!dc.CloseFile(&error)) {
        std::fprintf(stderr, "report_case: cannot write %s: %s\n", out.c_str(), error.c_str());
        return 2;
    }
    std::printf("Pages=1 Gain=%d FramesPerColumn=%d\n", layout.gain, layout.framesPerColumn);
    return 0;
}
