/*
 * Renders a case through the thermal layout code, either into a byte buffer or onto the recorder,
 * and converts captured lines to and from PNG. Rendering fills the shared g_task, loads the
 * frames, makes the drawing bitmap, resets the drawing state and then runs one layout function.
 * Because g_task and the drawing variables are global, two renders must not run at once, and the
 * task is cleared again on the way out. The review helpers translate between paper options and
 * print style numbers, so that the layout can be settled before rendering.
 */
#include "cart/printer/PaperRender.h"

#include "cart/printer/StoredCaseBuffers.h"

#include "cart/analysis/AppFile.h"
#include "cart/analysis/CaseAnalysis.h"
#include "cart/base/CartLog.h"
#include "cart/base/Settings.h"
#include "cart/gui/PngFile.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintResampler.h"
#include "cart/printer/PrintThreads.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StripLeadIn.h"
#include "cart/printer/ThermalLayouts.h"
#include "cart/printer/WaveColumns.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kInk = 0x000000;
constexpr uint32_t kPaper = 0xFFFFFF;

// The .app of the case, analysed first when it is missing or holds no
// measurements.
bool CaseResults(const std::string& basePath, AppFileContents* app)
{
    std::string refused;
    if (ReadAppFile(basePath + ".app", *app, &refused))
        return true;
    // A reason from the first read is only logged: the case is analysed again either way, and the
    // second read decides the result.
    if (!refused.empty())
        CART_LOG("%s; analysed afresh\n", refused.c_str());
    if (AnalyzeCase(basePath.c_str(), 1, nullptr, nullptr, 1, 12) != kAnalysisOk)
        return false;
    return ReadAppFile(basePath + ".app", *app);
}

} // namespace

bool ParsePaperLayout(const std::string& name, PaperLayout* layout)
{
    static const std::pair<const char*, PaperLayout> kNames[] = {{"auto", PaperLayout::Auto},
                                                                 {"auto-rhythm", PaperLayout::AutoRhythm},
                                                                 {"rhythm", PaperLayout::Rhythm},
                                                                 {"average", PaperLayout::Average},
                                                                 {"stmap", PaperLayout::StMap}};
    for (const auto& [text, value] : kNames)
        if (name == text) {
            *layout = value;
            return true;
        }
    return false;
}

int PaperPrintStyle(const PaperOptions& options)
{
    switch (options.layout) {
    case PaperLayout::Rhythm:
        // Rhythm styles count down as strips go up: 2 strips are style 14, 3 are 13 and 7 are 9.
        // Strip counts outside 2 to 7 are clamped first.
        return 16 - std::clamp(options.strips, 2, 7);
    case PaperLayout::Auto:
    case PaperLayout::AutoRhythm:
        // Column layouts have no formula, so styles 0 to 8 are searched for one with the same
        // column count and the same use of a rhythm strip. A column count that no style has gives
        // -1.
        for (int style = 0; style <= 8; ++style) {
            const PrintStyleLayout page = LayoutOfPrintStyle(style);
            if (page.columns == options.columns && page.strip == (options.layout == PaperLayout::AutoRhythm))
                return style;
        }
        return -1;
    default:
        return -1;
    }
}

bool TakeReviewPrint(PaperOptions* options, int recordFrames, bool* synchronous)
{
    const int style = PaperPrintStyle(*options);
    if (style < 0)
        return false;
    const StoredPrintChoice choice = ChooseStoredPrint(style, recordFrames);
    const PrintStyleLayout page = LayoutOfPrintStyle(choice.style);
    // The chosen style can differ from the one asked for, so the layout is derived again from it.
    // Rhythm is tested first, and it decides whether the line count goes to strips or the column
    // count to columns; the other field keeps its old value.
    options->layout = page.rhythm ? PaperLayout::Rhythm : page.strip ? PaperLayout::AutoRhythm : PaperLayout::Auto;
    if (page.rhythm)
        options->strips = page.lines;
    else
        options->columns = page.columns;
    options->subDots = choice.subDots;
    *synchronous = choice.synchronous;
    return true;
}

int PaperSpeedIndex(const PaperOptions& options)
{
    const int speed = std::clamp(options.speed, 0, 6);
    if (options.layout == PaperLayout::StMap)
        return 4;
    // Average pages know two speeds: indexes 0 to 4 print at 4, and 5 and 6 print at 5.
    if (options.layout == PaperLayout::Average)
        return speed <= 4 ? 4 : 5;
    return speed;
}

int PaperLinesPerMm(int speedIndex)
{
    // The pitch follows the speed letter the recorder is sent.
    switch (SpeedLetter(speedIndex)) {
    case 'T':
    case 'R':
        return 128;
    case 'X':
    case 'Z':
        return 64;
    case 'F':
        return 16;
    default:
        return 32;
    }
}

// A null paper selects the recorder, any other value the capture. The capture buffer is emptied
// before anything can fail, so a case that cannot be loaded leaves no old lines in it.
int RenderCasePaper(const std::string& basePath, const PaperOptions& options, std::vector<uint8_t>* paper)
{
    if (paper)
        paper->clear();
    ClearPrintTask();
    PrintTask& task = g_task;
    task.kind = kPrintStoredCase;
    task.speed = std::clamp(options.speed, 0, 6);
    task.gain = std::clamp(options.gain, 0, 6);
    task.rhythmLead = std::clamp(options.rhythmLead, 0, 11);
    task.paceSwitch = 1;
    task.storedFilterCode = options.filterCode;
    const int subDots = options.subDots > 0 ? options.subDots : StripLimit();
    task.nSubDots = subDots;
    const int cols = std::max(options.columns, 1);
    // The result pages ask for a single frame, as they draw from the analysis results. Column
    // layouts ask for what their group plan spans, and rhythm for one stretch per strip: 3 strips
    // of 1000 frames need 3000.
    int wanted = 1;
    if (options.layout == PaperLayout::Auto || options.layout == PaperLayout::AutoRhythm)
        wanted = PlanLeadGroups(cols, options.layout == PaperLayout::AutoRhythm, g_Settings.printsyncmode, subDots, -1,
                                StripGapFrames(PaperSpeedIndex(options)))
                     .frames;
    else if (options.layout == PaperLayout::Rhythm)
        wanted = subDots * std::clamp(options.strips, 2, 7);
    if (options.storedCase) {
        // The style and the start frame are put in place before the stored case is loaded.
        task.nStyle = 16 - std::clamp(options.strips, 2, 7);
        g_nPrintStart = options.start;
        if (!LoadStoredCaseIntoTask(basePath, wanted, false, &task))
            return 1;
    } else if (!LoadCaseIntoTask(basePath, 0, wanted, &task)) {
        return 1;
    }
    // A live-style rhythm page is cut to the frames its strips can show; a shorter case keeps its
    // own length.
    if (options.layout == PaperLayout::Rhythm && !options.storedCase)
        task.nDots = std::min(task.nDots, subDots * std::clamp(options.strips, 2, 7));

    AppFileContents app {};
    const bool needsResult = options.layout == PaperLayout::Average || options.layout == PaperLayout::StMap;
    // The results are fetched before the capture and the bitmap are set up, so this failure has
    // only the task to clear.
    if (needsResult && !CaseResults(basePath, &app)) {
        ClearPrintTask();
        return 1;
    }
    const size_t slash = basePath.find_last_of('/');
    // The id is the last part of the path: "/data/case7" gives "case7", and a path with no slash
    // is used whole. A name longer than szID is cut.
    std::snprintf(task.szID, sizeof task.szID, "%s",
                  basePath.substr(slash == std::string::npos ? 0 : slash + 1).c_str());

    SetPaperCapture(paper);
    if (!paper)
        printabort = 0;
    // From here the task carries the speed the layout really prints at, which for result pages can
    // differ from the clamped one set above. The bitmap, pen and speed constants below all depend
    // on it.
    task.speed = PaperSpeedIndex(options);
    if (!initdraw(PageBitmapLines(&task, options.storedCase), kThermalDots, 1)) {
        SetPaperCapture(nullptr);
        ClearPrintTask();
        return 2;
    }
    g_drawbmp.labelDots = options.labels;
    if (options.placedLabels)
        options.placedLabels->clear();
    g_drawbmp.placedLabels = options.placedLabels;
    g_dot = setpenbyspeed(task.speed);
    SetSpeedConstants(task.speed);
    packetbytes = kBlockBytes;
    g_nX = 0;
    signalsent = 0;
    g_bForceStop = 0;
    printabort = 0;
    // The drawing helpers keep state between calls, so everything is reset before the first layout
    // call; otherwise a second render could begin with the last points of the one before.
    task.printing = 1;
    ClearPreviousPoints();
    ClearSinglePreviousPoint();
    ResetPrintResampler();
    ResetPulseCounter();
    uint8_t block[kBlockBytes] = {};
    // Only a real recorder needs the start sequence. The capture needs no lifting on this way out,
    // since paper is null here.
    if (!paper && !RunStartSequence(task.speed)) {
        closedraw();
        ClearPrintTask();
        return 3;
    }
    int result = 0;
    switch (options.layout) {
    case PaperLayout::Auto:
        result = options.storedCase ? PrintFileAuto(&task, options.columns, block)
                                    : PrintAuto(&task, options.columns, block);
        break;
    case PaperLayout::AutoRhythm:
        result = options.storedCase ? PrintFileAuto_Additional(&task, options.columns, block)
                                    : PrintAuto_Additional(&task, options.columns, block);
        break;
    case PaperLayout::Rhythm:
        result = options.storedCase ? PrintFileRhythm(&task, block) : PrintRhythm(&task, options.strips, block);
        break;
    case PaperLayout::Average: {
        // The page reads the beat from the case's folder like a print job.
        result = PrintAverageQrsFrom(basePath + ".app", &task, std::clamp(options.columns, 2, 4), options.marks, block);
        break;
    }
    case PaperLayout::StMap:
        result = PrintST_Map(block, app.lead);
        break;
    }
    // The bitmap is closed while the capture is still set, and the task is cleared last. Any
    // layout result other than 0 is reported as 3.
    closedraw();
    SetPaperCapture(nullptr);
    task.printing = 0;
    ClearPrintTask();
    return result == 0 ? 0 : 3;
}

bool WritePaperPng(const std::string& path, const std::vector<uint8_t>& paper)
{
    // Bytes after the last whole line are ignored, and less than one line writes no file.
    const int width = static_cast<int>(paper.size() / kLineBytes);
    if (width <= 0)
        return false;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * kThermalDots, kPaper);
    for (int x = 0; x < width; ++x) {
        const uint8_t* line = paper.data() + static_cast<size_t>(x) * kLineBytes;
        for (int p = 0; p < kThermalDots; ++p)
            if (line[p / 8] & (0x80 >> (p % 8)))
                pixels[static_cast<size_t>(kThermalDots - 1 - p) * width + x] = kInk;
    }
    return WritePng(path, width, kThermalDots, pixels.data(), width);
}

bool WritePaperPngToScale(const std::string& path, const std::vector<uint8_t>& paper,
                          const std::vector<uint8_t>& linesPerMm)
{
    const size_t lines = paper.size() / kLineBytes;
    if (lines == 0 || linesPerMm.size() < lines)
        return false;
    // Positions along the paper in 1/128 mm, the finest pitch, so that
    // every pitch is a whole step.
    constexpr long long kSteps = 128;
    constexpr long long kPixelsPerMm = 8;
    long long length = 0;
    for (size_t n = 0; n < lines; ++n) {
        // A pitch must divide 128 evenly: 32 lines a millimetre gives steps of 4, while 48 is
        // refused.
        if (linesPerMm[n] == 0 || kSteps % linesPerMm[n] != 0)
            return false;
        length += kSteps / linesPerMm[n];
    }
    // One pixel is 16 steps, and a part pixel at the end is rounded up. 320 lines at 32 a
    // millimetre are 1280 steps, which make 80 columns.
    const int width = static_cast<int>(std::max<long long>(1, (length * kPixelsPerMm + kSteps - 1) / kSteps));
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * kThermalDots, kPaper);
    long long at = 0;
    for (size_t n = 0; n < lines; ++n) {
        const int x = static_cast<int>(std::min<long long>(at * kPixelsPerMm / kSteps, width - 1));
        const uint8_t* line = paper.data() + n * kLineBytes;
        for (int p = 0; p < kThermalDots; ++p)
            if (line[p / 8] & (0x80 >> (p % 8)))
                pixels[static_cast<size_t>(kThermalDots - 1 - p) * width + x] = kInk;
        at += kSteps / linesPerMm[n];
    }
    return WritePng(path, width, kThermalDots, pixels.data(), width);
}

bool ReadPaperPng(const std::string& path, std::vector<uint8_t>* paper)
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    // The height must match the head exactly; on failure paper is left as it was.
    if (!ReadPng(path, &width, &height, &pixels) || height != kThermalDots)
        return false;
    paper->assign(static_cast<size_t>(width) * kLineBytes, 0);
    for (int x = 0; x < width; ++x)
        for (int p = 0; p < kThermalDots; ++p)
            if ((pixels[static_cast<size_t>(kThermalDots - 1 - p) * width + x] & 0xFFFFFF) == kInk)
                (*paper)[static_cast<size_t>(x) * kLineBytes + p / 8] |= static_cast<uint8_t>(0x80 >> (p % 8));
    return true;
}
