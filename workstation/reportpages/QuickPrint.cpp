/*
 * Turns a count of copies per report slot into preview images, one printer job or one file per
 * page. RunQuickPrint expands the request with QuickPrintPages, then drops slots nobody draws and
 * slots whose case files it finds incomplete or unreadable, and sends the rest down one route. The
 * routes share one drawing step on a CReportDC, which calls DrawQuickPrintPage or the module's own
 * callback. A CCaseFolderRead stays open from the file checks to the last page. What was skipped,
 * missing, written or failed is collected in QuickPrintOutcome.
 */
#include "workstation/reportpages/QuickPrint.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/report/CPdfDC.h"
#include "workstation/report/PrinterChoice.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/PrinterQueue.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/EcgReportOutput.h"

#include <set>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

// Indexed by slot like kNameKeys, so both arrays must follow the slot order of QuickPrintRequest.
// The tags must differ from each other: within one run only the tag and the copy number tell two
// file names apart.
const char* const kTags[kQuickPrintSlots] = {"ECG",  "FCGA", "FCGB", "HFCGA", "HFCGB", "QTD",  "HRV",
                                             "STLE", "HRT",  "TWA",  "VLP",   "VCG",   "TVCG", "PMECG"};
// The A and B pages of FCG share a key, and so do those of HFCG, so a name key does not identify a
// slot.
const char* const kNameKeys[kQuickPrintSlots] = {
    "IDS_TXT_289", "IDS_TXT_290", "IDS_TXT_290", "IDS_TXT_291", "IDS_TXT_291", "IDS_TXT_292", "IDS_TXT_293",
    "IDS_TXT_294", "IDS_TXT_371", "IDS_TXT_372", "IDS_TXT_295", "IDS_TXT_296", "IDS_TXT_297", "IDS_TXT_373"};

// The page of the direct PDF and picture routes: an A4 sheet in 1/600 inch.
constexpr ReportRect kQuickPage {0, 0, 4950, 7008};

// The error_code overload keeps a failed lookup from throwing; such a path counts as absent.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// Gives 0 for a missing file as well as for an empty one, so a caller that needs the difference
// must test Exists first.
uint64_t Length(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

// A lead-system code that QuickPrintLeadCount does not know is treated as 12 leads.
int CaseLeads(const QuickPrintCase& qcase)
{
    const int leads = QuickPrintLeadCount(qcase.info.SampleFasion);
    return leads == 0 ? 12 : leads;
}

bool LoadCase(const QuickPrintCase& qcase, EcgPageData& data, std::string& error)
{
    if (!LoadEcgPageData(qcase.caseFolder, CaseLeads(qcase), data, error, false))
        return false;
    // The caller's case record replaces the loaded patient data only when it carries a CaseID;
    // otherwise what LoadEcgPageData filled in stays.
    if (!qcase.info.CaseID.empty())
        data.patient = qcase.info;
    return true;
}

const char* Extension(int route)
{
    switch (route) {
    case kQuickPdf:
        return ".pdf";
    case kQuickBmp:
        return ".bmp";
    case kQuickPng:
        return ".png";
    default:
        return ".jpg";
    }
}

} // namespace

// Negative counts add nothing, so they cannot cancel another slot's copies: 2 and -1 give 2.
int QuickPrintRequest::Total() const
{
    int total = 0;
    for (int c : copies)
        total += c > 0 ? c : 0;
    return total;
}

const char* QuickPrintTag(int slot)
{
    return slot >= 0 && slot < kQuickPrintSlots ? kTags[slot] : "";
}

const char* QuickPrintNameKey(int slot)
{
    return slot >= 0 && slot < kQuickPrintSlots ? kNameKeys[slot] : "";
}

// Reads the leading digits and decides by the number without its last digit: "21" gives 21 / 10 =
// 2, hence 15 leads. A lone "2" gives 0, and "110" gives 11, so both return 0. Reading stops once
// the code exceeds 1000, which keeps the int from overflowing on a long digit string.
int QuickPrintLeadCount(const std::string& sampleFasion)
{
    int code = 0;
    for (char c : sampleFasion) {
        if (c < '0' || c > '9' || code > 1000)
            break;
        code = code * 10 + (c - '0');
    }
    switch (code / 10) {
    case 1:
        return 12;
    case 2:
        return 15;
    case 3:
        return 18;
    default:
        return 0;
    }
}

// Negative rows count as 0. Rows 1 and 2 each cover two slots, so from row 3 on the slot is row +
// 2: row 3 fills slot 5 (QTD) and row 11 fills slot 13 (PMECG).
QuickPrintRequest QuickPrintRequestFromRows(const int rowCopies[kQuickPrintRows], int leads)
{
    QuickPrintRequest r;
    for (int row = 0; row < kQuickPrintRows; ++row) {
        const int n = rowCopies[row] > 0 ? rowCopies[row] : 0;
        if (row == 0) {
            r.copies[0] = n;
        } else if (row == 1) {
            r.copies[1] = r.copies[2] = n;
        } else if (row == 2) {
            r.copies[3] = n;
            r.copies[4] = leads > 12 ? n : 0;
        } else {
            r.copies[row + 2] = n;
        }
    }
    return r;
}

void QuickPrintAvailableRows(const std::string& folder, bool available[kQuickPrintRows])
{
    // One state of the folder; none offered from a folder that cannot be held.
    CCaseFolderRead held;
    held.Open(folder);
    const CasePaths& f = held.Paths();
    const bool ecg = Exists(f.filtered[kWilsonLeads]), diag = Exists(f.diagnose[kWilsonLeads]),
               qrs = Exists(f.beats[kWilsonLeads]);
    // Rows 8 and 9 need the Frank samples and their beats. Row 10 (slot 12) needs the samples
    // alone; RunQuickPrint later also asks that they hold at least 6 bytes and that the Frank
    // analysis is not cut off.
    const bool vcg = Exists(f.filtered[kFrankLeads]) && Exists(f.beats[kFrankLeads]);
    available[0] = ecg;
    // FCG is offered in three cases: samples without a diagnosis file, a diagnosis file together
    // with the FCG parameters, or a diagnosis file with a beats file that exists but is empty.
    available[1] =
        (ecg && !diag) || (diag && Exists(f.fcgParam)) || (diag && qrs && Length(f.beats[kWilsonLeads]) == 0);
    available[2] = ecg && qrs && Exists(f.hfe);
    available[3] = ecg && qrs && Exists(f.qt);
    available[4] = ecg && qrs && Exists(f.hrv) && Exists(f.summary[kWilsonLeads]);
    available[5] = ecg && qrs && Exists(f.stle);
    available[6] = ecg && qrs && Exists(f.hrt);
    available[7] = false;
    available[8] = vcg && Exists(f.vlp);
    available[9] = vcg && Exists(f.vcgReport);
    available[10] = Exists(f.filtered[kFrankLeads]);
    available[11] = ecg && Exists(f.pace[kWilsonLeads]);
}

bool QuickPrintSlotDrawn(int slot)
{
    // Must name the same slots as the switch in DrawQuickPrintPage. A slot added only here would
    // come out as an empty page and still count as drawn, since that function reports nothing
    // back.
    return slot == 0 || slot == 9 || slot == 12 || slot == 13;
}

PrintContext QuickPrintContext(const QuickPrintCase& qcase)
{
    // The case and folder of qcase replace whatever qcase.pages held; the other fields, such as
    // extraValues and doctorSignPicture, pass through and must already belong to this case.
    PrintContext context = qcase.pages;
    context.currentCase = qcase.info;
    context.caseFolder = qcase.caseFolder;
    return context;
}

void DrawQuickPrintPage(CReportDC& dc, const ReportRect& page, int slot, const PrintContext& context, int leads)
{
    // The renderer is built anew for each page, so no state of one page reaches the next.
    CPrint<CReportDC> renderer(context);
    switch (slot) {
    case 0:
        renderer.PrintEcgReport(&dc, page, leads);
        break;
    case 9:
        renderer.PrintTwaReport(&dc, page);
        break;
    case 12:
        renderer.PrintTvcgReport(&dc, page, 3);
        break;
    case 13:
        renderer.PrintPmecgReport(&dc, page, leads);
        break;
    default:
        break;
    }
}

std::vector<QuickPrintPage> QuickPrintPages(const QuickPrintRequest& request, bool preview)
{
    std::vector<QuickPrintPage> pages;
    // The ordinal counts requested reports, not slots. Copies of 1, 0 and 2 in slots 0 to 2 give
    // slot 0 with ordinal 1, then slot 2 twice with ordinal 2 and copies 1 and 2; a preview keeps
    // only copy 1 of each.
    int ordinal = 0;
    for (int slot = 0; slot < kQuickPrintSlots; ++slot) {
        const int copies = request.copies[slot];
        if (copies <= 0)
            continue;
        ++ordinal;
        for (int c = 1; c <= (preview ? 1 : copies); ++c)
            pages.push_back({slot, c, ordinal});
    }
    return pages;
}

// Other bytes are dropped, not replaced, so "A/1" and "A1" give the same part. The result may be
// empty and is cut at 64 characters.
std::string QuickPrintSafePart(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_')
            out += c;
    }
    return out.substr(0, 64);
}

std::string QuickPrintFileName(const std::string& folder, const std::string& stamp, const std::string& casePart,
                               const std::string& xmlId, int slot, int copy, int route)
{
    std::string base = folder;
    // Trailing slashes go so that the join below adds just one; the size test keeps a bare "/"
    // from becoming empty.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + QuickPrintSafePart(stamp) + "_" + QuickPrintSafePart(casePart) + "_" +
           QuickPrintSafePart(xmlId) + "_" + QuickPrintTag(slot) + "_" + std::to_string(copy) + Extension(route);
}

// Gives 17 digits from year down to milliseconds, so names that begin with it sort by local time.
std::string QuickPrintStamp()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    std::tm local {};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
    return text;
}

bool ReadHrvDiagnosisText(const std::string& path, std::string& text)
{
    text.clear();
    std::string data;
    // Word 12, the last one read below, ends at byte 52, so this size test keeps every word() call
    // inside the data.
    if (ReadWholeFile(path, data, nullptr, size_t {64} << 20) != FileReadResult::Ok || data.size() < 52)
        return false;
    // Copying with memcpy avoids a misaligned read; the bytes are taken in the machine's own
    // order.
    auto word = [&](int i) {
        uint32_t v = 0;
        std::memcpy(&v, data.data() + i * 4, 4);
        return static_cast<int32_t>(v);
    };
    // Block lengths from the file: negative or oversized ones are refused
    // before they move the start anywhere.
    int64_t start = 172;
    for (int i : {4, 6, 8, 10, 12}) {
        if (word(i) < 0)
            return false;
        start += word(i);
    }
    // Block lengths 10, 0, 0, 20 and 0 give start 172 + 30 = 202, so the file needs at least 203
    // bytes. A start right at the end is refused too.
    if (start >= static_cast<int64_t>(data.size()))
        return false;
    text = data.substr(static_cast<size_t>(start));
    // c_str() ends in a zero byte, so strlen stops at the text's size at the latest, even when the
    // file has no zero.
    text.resize(std::strlen(text.c_str()));
    return true;
}

// Only slot 0 is measured. An empty list does not prove that the text fits: it is also returned
// when the case cannot be loaded or the surface cannot be made.
std::vector<int> QuickPrintDiagnosisMisfits(const QuickPrintRequest& request, const QuickPrintCase& qcase)
{
    std::vector<int> misfits;
    if (request.copies[0] <= 0)
        return misfits;
    EcgPageData data;
    std::string error;
    if (!LoadCase(qcase, data, error))
        return misfits;
    CRasterSurface dc;
    // A surface of 990 x 1401 pixels, the same scale as the preview, is mapped to the full page
    // units so that the text is measured in page coordinates.
    if (!dc.Create(kQuickPage.Width() / 5, kQuickPage.Height() / 5))
        return misfits;
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(kQuickPage.Width(), kQuickPage.Height());
    dc.SetViewportExt(dc.Width(), dc.Height());
    CPrint<CReportDC> renderer(QuickPrintContext(qcase));
    if (!renderer.ConclusionFits(&dc, kQuickPage, data, {}))
        misfits.push_back(0);
    return misfits;
}

bool RunQuickPrint(const QuickPrintRequest& request, int route, const QuickPrintCase& qcase,
                   const QuickPrintSettings& settings, QuickPrintOutcome& outcome, std::string& error,
                   const QuickPrintProgress& progress)
{
    outcome = {};
    // Routes above kQuickPng are not refused: they reach the picture branch, where Extension gives
    // them ".jpg".
    if (route < 0) {
        error = "no such output";
        return false;
    }
    const std::vector<QuickPrintPage> pages = QuickPrintPages(request, route == kQuickPreview);
    // Both callbacks must be set before they are used, because calling an empty std::function
    // throws. Slots drawn here are excluded first, so a module cannot take them over.
    auto moduleSlot = [&](int slot) {
        return !QuickPrintSlotDrawn(slot) && qcase.modules.draws && qcase.modules.draw && qcase.modules.draws(slot);
    };
    std::vector<QuickPrintPage> drawn;
    for (const QuickPrintPage& page : pages) {
        // A slot nobody draws is listed at its first copy only, so three copies give one entry in
        // skippedSlots.
        if (QuickPrintSlotDrawn(page.slot) || moduleSlot(page.slot))
            drawn.push_back(page);
        else if (page.copy == 1)
            outcome.skippedSlots.push_back(page.slot);
    }
    // Every page from one state of the case folder, or none.
    CCaseFolderRead held;
    if (!held.Open(qcase.caseFolder, &error))
        return false;
    const CasePaths& casePaths = held.Paths();
    // Each report reads only its own files: a case recorded with the Frank
    // leads alone has no Wilson samples, yet its TVCG page prints.
    const int leads = CaseLeads(qcase);
    // -1 not tried yet, 0 unreadable, 1 readable. The Wilson samples are thus loaded for this test
    // once at most, however many slots and copies need them.
    int wilsonReadable = -1;
    std::string wilsonError;
    // Nothing is drawn from what an analysis cut off part-way left.
    const std::string wilsonCut = CutAnalysisFile(casePaths, kWilsonLeads, leads);
    const std::string frankCut = CutAnalysisFile(casePaths, kFrankLeads, 3);
    // Besides answering, this sets error, so a caller that gets false already has its reason.
    auto whole = [&](const std::string& cut) {
        if (!cut.empty())
            error = "the analysis of the case is incomplete (" + cut + "); analyse the case again";
        return cut.empty();
    };
    auto slotReadable = [&](int slot) {
        // A module's page reads the files it needs and draws what it has.
        if (moduleSlot(slot))
            return whole(wilsonCut) && whole(frankCut);
        if (slot == 12) {
            const std::string& frank = casePaths.filtered[kFrankLeads];
            if (!whole(frankCut))
                return false;
            if (GetFileLength(frank) >= 6)
                return true;
            error = "cannot read " + frank;
            return false;
        }
        if (wilsonReadable < 0) {
            EcgPageData data;
            wilsonReadable = LoadCase(qcase, data, wilsonError) ? 1 : 0;
        }
        if (wilsonReadable == 0)
            error = wilsonError;
        return wilsonReadable == 1;
    };
    std::vector<QuickPrintPage> readable;
    for (const QuickPrintPage& page : drawn) {
        // Once a slot has failed, its further copies are passed over, which keeps it from being
        // listed or checked again.
        const bool known = std::find(outcome.missingSlots.begin(), outcome.missingSlots.end(), page.slot) !=
                           outcome.missingSlots.end();
        if (known)
            continue;
        if (slotReadable(page.slot))
            readable.push_back(page);
        else
            outcome.missingSlots.push_back(page.slot);
    }
    drawn.swap(readable);
    // With nothing left to draw, the run succeeds if slots were only skipped or none were
    // requested. If files were missing it fails, and error still holds the reason slotReadable set
    // last.
    if (drawn.empty())
        return outcome.missingSlots.empty();
    // A missing report may have left its reason here though others can still go out; without
    // clearing it, a successful run would return an error text.
    error.clear();
    PrintContext context = QuickPrintContext(qcase);
    // The frame follows the paper the pages go on.
    const bool throughPrinter = route == kQuickPdf && settings.printerPdf.enabled;
    // Direct PDF and picture pages are drawn on the A4 kQuickPage, so B5 is switched off there
    // whatever the stored setting says.
    context.settings.b5 = (route == kQuickPaper || throughPrinter) && settings.paper == 1;
    const PrintSettings& report = context.settings;
    // A module page that cannot be drawn is named like a report whose files
    // cannot be read, and no file is kept of it.
    auto drawPage = [&](CReportDC& dc, const ReportRect& page, int slot) {
        // Slots drawn here count as drawn as soon as the renderer returns; only a module can
        // report a page as not drawn.
        if (!moduleSlot(slot)) {
            DrawQuickPrintPage(dc, page, slot, context, leads);
            return true;
        }
        if (qcase.modules.draw(dc, page, slot, context, leads))
            return true;
        if (std::find(outcome.missingSlots.begin(), outcome.missingSlots.end(), slot) == outcome.missingSlots.end())
            outcome.missingSlots.push_back(slot);
        return false;
    };
    const int total = static_cast<int>(drawn.size());
    int done = 0;
    // Called for failed pages too, so the progress reaches total unless the route returns early.
    auto step = [&] {
        ++done;
        if (progress)
            progress(done, total);
    };
    // A picture of the page at 1/divisor of its units.
    // `drawn` says whether the page's content was drawn.
    auto picture = [&](int slot, int divisor, CRasterSurface& dc, bool& drawn) {
        // Divisor 2 gives 2475 x 3504 pixels and 5 gives 990 x 1401. The mapping below keeps
        // drawing in 1/600 inch at either size. When the surface cannot be made, the drawn flag
        // keeps the caller's value.
        if (!dc.Create(kQuickPage.Width() / divisor, kQuickPage.Height() / divisor))
            return false;
        dc.SetMapMode(kMapIsotropic);
        dc.SetWindowExt(kQuickPage.Width(), kQuickPage.Height());
        dc.SetViewportExt(dc.Width(), dc.Height());
        drawn = drawPage(dc, kQuickPage, slot);
        return true;
    };

    if (route == kQuickPreview) {
        for (const QuickPrintPage& page : drawn) {
            CRasterSurface dc;
            bool drawnPage = false;
            // A surface that cannot be made leaves an empty image in its place, so previewPages
            // keeps one entry per page, in page order.
            outcome.previewPages.push_back(picture(page.slot, 5, dc, drawnPage) ? dc.Snapshot() : RgbImage {});
            step();
        }
        return true;
    }

    if (route == kQuickPaper) {
        std::string printer = settings.printer;
        if (printer.empty() && !DefaultPrinterName(printer)) {
            error = "no printer is installed";
            return false;
        }
        CPrinterDC dc(printer);
        dc.SetPaper(settings.paper == 1 ? 2 : 0);
        if (!dc.StartDoc("Quick print " + QuickPrintSafePart(qcase.info.CaseID))) {
            error = "the print file cannot be made";
            return false;
        }
        // The page is laid out in 1/600 inch, and 0.12 is 72 / 600, so a width of 595 in 1/72 inch
        // becomes 4958 units.
        const ReportRect page {0, 0, static_cast<int>(dc.PageWidth() / 0.12f),
                               static_cast<int>(dc.PageHeight() / 0.12f)};
        // All reports and their copies go into one print job, so there is a single jobId for the
        // run.
        for (const QuickPrintPage& p : drawn) {
            dc.StartPage();
            drawPage(dc, page, p.slot);
            dc.EndPage();
            step();
        }
        if (!dc.EndDoc()) {
            error = dc.LastError();
            return false;
        }
        outcome.jobId = dc.JobId();
        return true;
    }

    // File routes: every page in a file of its own under the save folder.
    if (settings.saveFolder.empty()) {
        error = "no folder for the report files";
        return false;
    }
    // The result of making the folder is not tested here; if it fails, the pages cannot be written
    // and end up in outcome.failed.
    if (!DirectoryExists(settings.saveFolder))
        MakeDirectoryPath(settings.saveFolder);
    // Taken once before the loop, so all files of the run share one stamp even when drawing takes
    // seconds.
    const std::string stamp = settings.stamp.empty() ? QuickPrintStamp() : settings.stamp;
    // With any other fileSaveName the part is empty, and the file name then has two underscores in
    // a row after the stamp.
    const std::string casePart = settings.fileSaveName == 0   ? qcase.info.CaseID
                                 : settings.fileSaveName == 1 ? qcase.info.CaseHistoryID
                                                              : std::string();
    // Why the first page that failed was not written: the report printer's
    // driver says its own reason, which the user must see.
    std::string firstFailure;
    for (const QuickPrintPage& page : drawn) {
        const std::string path =
            QuickPrintFileName(settings.saveFolder, stamp, casePart, qcase.xmlId, page.slot, page.copy, route);
        // Two separate results: drawnPage turns false only when a module could not draw the page,
        // while written tells whether the file was made. drawnPage starts true so that a failure
        // before any drawing counts as a file that could not be written.
        bool written = false;
        bool drawnPage = true;
        std::string failure;
        if (throughPrinter) {
            // A copy, because the case folder and the log text are set for this call while the
            // caller's settings are const.
            ReportPrinterPdf road = settings.printerPdf;
            road.caseFolder = qcase.caseFolder;
            road.noPrinterLog = "快速打印: 创建打印机HDC=NULL。";
            const auto print = [&](CPrinterDC& dc, std::string& why) {
                dc.SetPaper(settings.paper == 1 ? 2 : 0);
                if (!dc.StartDoc("Quick print " + QuickPrintSafePart(qcase.info.CaseID))) {
                    why = "the print file cannot be made";
                    return false;
                }
                const ReportRect sheet {0, 0, static_cast<int>(dc.PageWidth() / 0.12f),
                                        static_cast<int>(dc.PageHeight() / 0.12f)};
                dc.StartPage();
                drawnPage = drawPage(dc, sheet, page.slot);
                dc.EndPage();
                // The document is aborted rather than ended, so an undrawn page is not finished as
                // a PDF. The reason stays empty, since drawPage has already listed the slot as
                // missing.
                if (!drawnPage) {
                    dc.AbortDoc();
                    return false;
                }
                if (!dc.EndDoc()) {
                    why = dc.LastError();
                    return false;
                }
                return true;
            };
            const PrinterPdfResult made =
                MakePdfThroughReportPrinter(road, settings.paper == 1 ? 2 : 0, print, path, failure);
            // Without a report printer no page can be made: nothing is written.
            if (made == PrinterPdfResult::NoPrinter) {
                error = failure;
                return false;
            }
            written = made == PrinterPdfResult::Made;
        } else if (route == kQuickPdf) {
            CPdfDC dc;
            // Nothing is drawn on a document that has no file to go to.
            if (dc.OpenFile(path)) {
                dc.SetPaperSize(report.b5 ? 2 : 0);
                dc.BeginPage();
                drawnPage = drawPage(dc, kQuickPage, page.slot);
                dc.EndPage();
                // The file is closed before an undrawn page's file is removed, because OpenFile
                // has already been given the path; a failed removal is ignored.
                written = dc.CloseFile();
                if (!drawnPage) {
                    std::error_code ignored;
                    std::filesystem::remove(path, ignored);
                }
            }
        } else {
            CRasterSurface dc;
            // The order of the && terms matters: SaveImage runs only after the surface was made
            // and the page drawn, so an undrawn page leaves no picture behind.
            written =
                picture(page.slot, settings.smallBk ? 2 : 5, dc, drawnPage) && drawnPage && dc.SaveImage(path, 100);
        }
        // A page that cannot be written does not stop the others; one that
        // could not be drawn is already named among the missing reports.
        if (drawnPage)
            (written ? outcome.files : outcome.failed).push_back(path);
        if (drawnPage && !written && firstFailure.empty())
            firstFailure = failure.empty() ? "cannot write " + path : failure;
        step();
    }
    // Missing or skipped reports alone do not make the run fail here. On failure the files already
    // written stay on disk and in outcome.files.
    if (!outcome.failed.empty()) {
        error = firstFailure;
        return false;
    }
    return true;
}
