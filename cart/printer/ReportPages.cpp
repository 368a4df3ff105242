/*
 * Turns a case's analysis into a page of text lines, and its beat intervals into a page of figures
 * and graphs. PrintReport gathers the input, lays out the lines and draws them; PrintRR has the
 * case analysed, reads and deletes the beat file, computes the statistics and draws them. Both
 * finish in SendPage, which reads the bitmap on from the shared position g_nX, so g_nX has to be
 * set back to 0 before drawing. Stops arrive through the globals g_bForceStop and printabort,
 * which are looked at between the steps.
 */
#include "cart/printer/ReportPages.h"

#include "cart/analysis/CaseAnalysis.h"
#include "cart/analysis/CaseResult.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/printer/OutsideReport.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintBlock.h"
#include "cart/printer/PrintCaseHooks.h"
#include "cart/printer/PrintLabels.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/PrintThreads.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/UsbPrintPage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdarg>
#include <fstream>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The separate declaration carries the format attribute, so the compiler checks the arguments;
// text past 255 characters is cut.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Overwrites the digits of a sample date with up to 14 leading characters of the ID and keeps the
// punctuation: 20240102030405 becomes " 2024-01-02 03:04:05". Behind a shorter ID the sample's own
// digits stay.
std::string DateFromId(const std::string& id, bool chinese)
{
    // The literal is split because a hex escape takes in every hex digit that follows: \xB4 joined
    // to 08 would be read as one number.
    std::string line = chinese ? " 2007\xE5\xB9\xB4"
                                 "08\xE6\x9C\x88"
                                 "30\xE6\x97\xA5 08:18:00"
                               : " 2007-08-30 08:18:18";
    size_t next = 0;
    for (char& c : line) {
        if (c >= '0' && c <= '9' && next < id.size() && next < 14)
            c = id[next++];
    }
    return line;
}

// Sends the bitmap lines from g_nX on, length lines in all. Results: 0; 1
// the recorder gave up; 2 stopped.
int SendPage(int length)
{
    PrintBlock block;
    for (int done = 0; done < length; done += PRT_POINT) {
        // An abort or stop leaves the loop, not the function: steps already taken still go out
        // below as a last block. An abort alone then ends with 0, a forced stop with 2.
        if (printabort || g_bForceStop)
            break;
        block.TakeStep(g_nX);
        g_nX += PRT_POINT;
        if (block.Full() && block.Send() != 0)
            return 1;
    }
    if (block.steps > 0) {
        // The rest of the last block is blank paper, not an older block.
        std::memset(block.bytes + static_cast<size_t>(block.steps * PRT_POINT) * kLineBytes, 0,
                    sizeof block.bytes - static_cast<size_t>(block.steps * PRT_POINT) * kLineBytes);
        block.steps = g_nPerSend;
        if (block.Send() != 0)
            return 1;
    }
    return g_bForceStop ? 2 : 0;
}

std::string CaseBase(const char* szID)
{
    return PrintCaseDirectory() + szID;
}

} // namespace

std::string ReportText(const char* key)
{
    const char* text = UiText(TextGroup::PrintedReport, key);
    if (!text || !*text)
        text = UiText(TextGroup::RhythmReport, key);
    return text && *text ? std::string(text) : std::string(key);
}

std::string ConclusionsTitle(const std::string& languageText)
{
    const bool framed = languageText.size() >= 4 && languageText.compare(0, 2, "<<") == 0 &&
                        languageText.compare(languageText.size() - 2, 2, ">>") == 0;
    return framed ? languageText : "<<" + languageText + ">>";
}

std::array<std::string, 29> BuildReportLines(const ReportPageInput& input,
                                             const std::function<std::string(const char*)>& textOf)
{
    auto text = [&](const char* key) { return textOf ? textOf(key) : std::string(key); };
    std::array<std::string, 29> lines;
    const int printdata = g_Settings.printdata;
    int titleLine = 10;
    // By the tests here and below, printdata 0 prints measurements and conclusions, 1 the
    // measurements alone and 2 the conclusions alone.
    if (input.status == 0 && (printdata == 0 || printdata == 1) && !g_BkSettings.noanaly && !input.rhythm &&
        input.nStyle <= 8) {
        const int last = FillMeasurementLines(lines.data(), lines.size(), input.global, input.leads, input.sex, text);
        titleLine = std::min(10, last - 1);
    }
    std::vector<std::string> statements;
    if (input.status == 0 && !input.rhythm && (printdata == 0 || printdata == 2) && !input.recgCase)
        statements = input.statements;

    lines[25] = " " + text("ID:    ______________");
    lines[24] = " " + text("Name:  ______________ Sex:   ______  Age:   _____");
    lines[23] = " " + text("Height: _____ cm Weight: _____ kg SYS/DIA: ____/____ mmHg");
    if (printdata == 0 || printdata == 2) {
        lines[static_cast<size_t>(titleLine)] = Printf(" %s ", ConclusionsTitle(text("Conclusions")).c_str());
        if (g_BkSettings.printreportnotes)
            lines[static_cast<size_t>(titleLine)] += text("**Report need physician confirm**");
    }
    // FillReportPatientFields works on a table of C strings indexed by report line, so the three
    // patient lines are copied in, filled and copied back.
    char table[29][128] = {};
    for (int line = 23; line <= 25; ++line)
        std::snprintf(table[line], sizeof table[line], "%s", lines[static_cast<size_t>(line)].c_str());
    FillReportPatientFields(table);
    for (int line = 23; line <= 25; ++line)
        lines[static_cast<size_t>(line)] = table[line];
    if (g_Settings.hospitaldata[0])
        lines[28] = std::string(" ") + g_Settings.hospitaldata;
    // The language's text for the key "0" serves as a switch: "1" selects the Chinese date form,
    // anything else the one with hyphens.
    lines[27] = DateFromId(input.szID, text("0") == "1");
    if (!g_BkSettings.noanaly) {
        int line = titleLine - 1;
        for (size_t i = 0; i < statements.size() && line >= 3; ++i, --line)
            lines[static_cast<size_t>(line)] = statements[i];
    }
    const std::string physician = text("Physician ___________");
    lines[3] = lines[3].empty() ? physician : lines[3] + "\t" + physician;
    if (lines[3].size() > 127)
        lines[3] = lines[3].substr(0, 127 - physician.size() - 1) + "\t" + physician;
    return lines;
}

ReportPageInput ReportInputOf(const PrintTask* task, int status, const EcgLeadMeasure* leads,
                              const EcgGlobalMeasure* global, int rhythm)
{
    ReportPageInput input;
    input.szID = task->szID;
    input.status = status;
    if (global)
        input.global = *global;
    if (leads)
        std::copy(leads, leads + 12, input.leads);
    input.sex = PrintPatient().sex;
    input.nStyle = task->nStyle;
    input.rhythm = rhythm != 0;
    input.recgCase = task->additionalLeads != 0;
    if (status == 0 && leads && global && !task->paceSwitch) {
        ResultSettings settings;
        settings.firstLead = task->rhythmLead;
        settings.bradycardia = g_Settings.analybrady;
        settings.tachycardia = g_Settings.analytachg;
        settings.arrhythmia = g_Settings.analyarrhythmia != 0;
        // The setting works the other way round: cornell at 0 turns these lines on.
        settings.cornellLines = g_BkSettings.cornell == 0;
        settings.conclusionFile = ConclusionFilePath();
        settings.rhythmConclusionFile = RhythmConclusionFilePath();
        ResultPatient who;
        who.sex = input.sex;
        who.age = PrintPatient().age;
        // The measurements come in ready-made, so they are copied into a result marked as
        // successful, from which InterpretResult makes the statement texts.
        auto result = std::make_unique<CaseResult>();
        result->code = 0;
        result->haveResult = true;
        result->app.global = *global;
        std::copy(leads, leads + 12, result->app.lead);
        InterpretResult(settings, who, *result);
        input.statements = result->texts;
    }
    // The outside program's statements take the place of the cart's own
    // (its run for this job left them beside the case).
    if (status == 0 && g_nGrianlys == 1)
        input.statements = RunOutsideReport(task->szID, 0).statements;
    return input;
}

int PrintReport(PrintTask* task, int status, const EcgLeadMeasure* leads, const EcgGlobalMeasure* global, int rhythm)
{
    const ReportPageInput input = ReportInputOf(task, status, leads, global, rhythm);
    const std::array<std::string, 29> lines = BuildReportLines(input, ReportText);

    g_nX = 0;
    resetdraw_split(0);
    int y = 0;
    for (int line = 28; line >= 0; --line) {
        int width = 0, height = 0;
        uint8_t* image = lines[static_cast<size_t>(line)].empty()
                             ? nullptr
                             : GetPrintTextBitmap(lines[static_cast<size_t>(line)].c_str(), &width, &height);
        if (image)
            textout(image, g_nX, y, width, height);
        y += height > 0 ? height : kPrintFontCell;
    }
    size_t longest = 0;
    // The paper length follows the longest line in bytes: 50 give 17 * 50 * 4 = 3400 bitmap lines,
    // or 1700 at speed 5. The hospital line, 28, is not counted.
    for (int line = 0; line <= 27; ++line)
        longest = std::max(longest, lines[static_cast<size_t>(line)].size());
    const int length = static_cast<int>(17 * longest * (task->speed == 5 ? 2 : 4));
    if (length == 0)
        return 0;
    if (printabort)
        return g_bForceStop ? 2 : 0;
    if (g_bForceStop)
        return 2;
    return SendPage(length);
}

bool ReadRrIntervals(const std::string& path, std::vector<int>* intervals)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    intervals->clear();
    char record[32];
    // A fragment of fewer than 32 bytes at the end fails the read and is left out. A file without
    // records gives true and an empty list, which TakeCaseRr turns away.
    while (file.read(record, sizeof record)) {
        int32_t interval = 0;
        std::memcpy(&interval, record + 8, sizeof interval);
        intervals->push_back(interval);
    }
    return true;
}

RrStatistics ComputeRrStatistics(const std::vector<int>& intervals)
{
    RrStatistics s;
    s.n = static_cast<int>(intervals.size());
    // Leaves all figures at zero and keeps the divisions by n from being reached. PrintRR divides
    // by n too and relies on TakeCaseRr refusing an empty list.
    if (s.n == 0)
        return s;
    s.minimum = *std::min_element(intervals.begin(), intervals.end());
    s.maximum = *std::max_element(intervals.begin(), intervals.end());
    long long sum = 0;
    for (int v : intervals)
        sum += v;
    // Intervals of 800, 810 and 1000 ms give a mean of 870, a rate of 60000 / 870 = 68 and a
    // deviation of 92, each without its fraction.
    s.mean = static_cast<int>(sum / s.n);
    s.heartRate = s.mean != 0 ? 60000 / s.mean : 0;
    double squares = 0;
    for (int v : intervals)
        squares += static_cast<double>(v - s.mean) * (v - s.mean);
    s.deviation = static_cast<int>(std::sqrt(squares / s.n));
    s.maxOverMin = s.minimum != 0 ? static_cast<double>(s.maximum) / s.minimum : 0;

    s.top = s.maximum / 100 * 100 + 100;
    if (s.maximum == s.minimum) {
        // Equal intervals get an axis of 200 ms around them: 800 gives 700, 800 and 900.
        s.low = s.top - 200;
        s.mid = s.top - 100;
    } else {
        s.low = std::max(0, s.minimum / 100 * 100);
        if (s.top - s.low < 200)
            s.low -= 100;
        // The middle is a whole hundred only if low + top divides by 200, so otherwise top moves
        // by one hundred. For 800 to 1000 it goes from 1100 down to 1000, with mid 900; for 810 to
        // 1060 it goes up to 1200, with mid 1000. After a move down the maximum can lie up to 49
        // ms above top.
        if ((s.low + s.top) % 200 != 0)
            s.top = s.maximum % 100 < 50 ? s.maximum / 100 * 100 : s.maximum / 100 * 100 + 200;
        s.mid = (s.low + s.top) / 200 * 100;
    }

    // A narrow spread is padded by 50 ms on either side, so that no bin has zero width. Intervals
    // all at 800 give edges from 750 to 850 and fall into bin 5.
    if (s.maximum - s.minimum <= 100) {
        s.histogramLow = s.minimum - 50;
        s.histogramSpan = s.maximum - s.minimum + 100;
    } else {
        s.histogramLow = s.minimum;
        s.histogramSpan = s.maximum - s.minimum;
    }
    for (int k = 0; k <= 10; ++k)
        s.edges[static_cast<size_t>(k)] = s.histogramLow + s.histogramSpan * k / 10;
    for (int v : intervals) {
        for (int k = 0; k < 10; ++k) {
            // Bins leave out their upper edge, except the last: after a wide spread the maximum
            // equals edges[10] and would otherwise be counted nowhere.
            const bool last = k == 9;
            if (v >= s.edges[static_cast<size_t>(k)] &&
                (v < s.edges[static_cast<size_t>(k) + 1] || (last && v <= s.edges[10]))) {
                ++s.counts[static_cast<size_t>(k)];
                break;
            }
        }
    }
    double total = 0;
    int largest = 0;
    double largestValue = 0;
    for (int k = 0; k < 10; ++k) {
        const double p =
            static_cast<int>((static_cast<double>(s.counts[static_cast<size_t>(k)]) / s.n * 100 + 0.005) * 100) / 100.0;
        s.percent[static_cast<size_t>(k)] = p;
        total += p;
        if (p > largestValue) {
            largestValue = p;
            largest = k;
        }
    }
    // The rounding rest goes to the largest bin, the first among equals, so the shares add up to
    // 100: of three bins at 33.33 the first becomes 33.34.
    s.percent[static_cast<size_t>(largest)] += 100 - total;
    return s;
}

bool TakeCaseRr(const PrintTask* task, std::vector<int>* intervals, int* seconds)
{
    intervals->clear();
    *seconds = 0;
    const std::string base = CaseBase(task->szID);
    AnalyzeCaseDetailed(base.c_str(), 1, task->rhythmLead, 12, nullptr, nullptr, AnalysisSpan::WholeRecording);
    if (g_bForceStop)
        return false;
    const std::string beatPath = base + ".qrs";
    // An ID that is not a bare name fails before the beat file is opened, and the return below
    // keeps unlink from its path.
    if (!IsBareName(task->szID) || !ReadRrIntervals(beatPath, intervals)) {
        CART_LOG("open %s error:%s\n", beatPath.c_str(), std::strerror(errno));
        return false;
    }
    // Deleted once read, even without beats in it, so that a later page cannot take up the beats
    // of this run.
    unlink(beatPath.c_str());
    if (intervals->empty()) {
        CART_LOG("no beats in %s\n", beatPath.c_str());
        return false;
    }
    struct stat info {};
    // 24000 bytes count as one second and the rest is dropped: 250000 bytes give 10. If the size
    // cannot be read, the length is 0 and the page is still printed.
    const std::string recording = base + (task->additionalLeads ? ".recg" : ".ecg");
    *seconds = stat(recording.c_str(), &info) == 0 ? static_cast<int>(info.st_size / 24000) : 0;
    return true;
}

int PrintRR(uint8_t* bitmap, PrintTask* task)
{
    (void)bitmap;
    std::vector<int> intervals;
    int seconds = 0;
    if (!TakeCaseRr(task, &intervals, &seconds))
        return -1;
    const RrStatistics s = ComputeRrStatistics(intervals);
    uint8_t feed[kBlockBytes] = {};
    // From here on a stop also passes the zeroed buffer to PrintKong and posts the ready state; a
    // failure of TakeCaseRr returns without either.
    if (g_bForceStop) {
        PrintKong(feed, 3, task->speed);
        PostPrinterState(kPrinterReady);
        return -1;
    }
    const bool fast = task->speed == 5;
    // Speed 5 halves all these distances along the paper except the trend, which gets 800 there
    // against 1800, or 2000 in Russian.
    const int x0 = fast ? 96 : 192;
    const int c = fast ? 32 : 64;
    const int trend = fast ? 800 : (strcasecmp(g_Settings.language, "Russian") == 0 ? 2000 : 1800);
    const int gap = fast ? 128 : 256;
    const int histogramLength = fast ? 720 : 1440;
    const int inset = fast ? 60 : 120;
    const int scale = fast ? 600 : 1200;
    const int trendTitleX = fast ? 296 : 592;
    const int histogramTitleX = fast ? 200 : 400;
    const int extra = fast ? 320 : 640;

    resetdraw_split(0);
    g_nX = 0;
    // More beats than the trend's length: one line a beat, the trend grows.
    const int step = std::max(1, trend / s.n);
    const int width = step * s.n;
    outtextxy(ReportText("R-R Trend").c_str(), trendTitleX, 176);
    outtextxy("0", x0, 540);
    outtextxy(Printf("%d", seconds / 2).c_str(), x0 + (width / 2 - c), 540);
    outtextxy(Printf("%ds", seconds).c_str(), x0 + 2 * (width / 2 - c), 540);
    const std::string lowText = Printf("%.1f", s.low / 1000.0);
    const std::string midText = Printf("%.1f", s.mid / 1000.0);
    const std::string topText = Printf("%.1fs", s.top / 1000.0);
    outtextxy(lowText.c_str(), 0, 508);
    outtextxy(midText.c_str(), 0, 358);
    outtextxy(topText.c_str(), 0, 208);
    moveto(x0, 240);
    lineto(x0 + 10, 540);
    lineto(x0 + width, 540);
    const int span = std::max(1, s.top - s.low);
    for (int i = 0; i < s.n; ++i) {
        const int x = x0 + i * step;
        // The 300 steps from 540 up to 240 cover low to top. On an axis from 800 to 1000, an
        // interval of 870 lies at 540 - 70 * 300 / 200 = 435.
        const int y =
            540 - static_cast<int>(static_cast<long long>(intervals[static_cast<size_t>(i)] - s.low) * 300 / span);
        if (i == 0)
            moveto(x, y);
        else
            lineto(x, y);
    }

    const int h = x0 + width + gap;
    // The bars use the trend's axis, low to top, spread over scale. If axis and histogram both
    // span 200 ms, ratio is 1200 / 200 = 6 and pitch 200 * 6 / 10 = 120, which equals inset, the
    // unit of the axis labels.
    const double ratio = static_cast<double>(scale) / span;
    const int pitch = static_cast<int>(s.histogramSpan * ratio / 10);
    outtextxy(ReportText("R-R Histogram").c_str(), h + histogramTitleX, 176);
    outtextxy("0", h - 3 * c, 508);
    outtextxy("50", h - 3 * c, 358);
    outtextxy("100%", h - 3 * c, 208);
    outtextxy(lowText.c_str(), h + inset - c, 540);
    outtextxy(midText.c_str(), h + inset - c + 5 * inset, 540);
    outtextxy(topText.c_str(), h + inset - c + 10 * inset, 540);
    moveto(h, 240);
    lineto(h + 10, 540);
    lineto(h + histogramLength, 540);
    for (int k = 0; k < 10; ++k) {
        const int x = h + inset + 5 + static_cast<int>((s.histogramLow - s.low) * ratio) + k * pitch;
        // Three steps per percent fill the 300 of the axis: 66.67 gives 200. An empty bin gets its
        // number but no bar.
        const int height = static_cast<int>(s.percent[static_cast<size_t>(k)] * 3);
        if (s.counts[static_cast<size_t>(k)] != 0)
            hatchrect(x, 540 - height, pitch - 20, height);
        outtextxy(Printf("%d", k).c_str(), x - 5, 495 - height);
    }

    const std::string statLines[10] = {
        "[ R-R ]",
        Printf("%s %ds", ReportText("Measure Time :").c_str(), seconds),
        Printf("%s %dbpm", ReportText("Vent     Rate :").c_str(), s.heartRate),
        Printf("%s %.3fs", ReportText("Maximal   R-R :").c_str(), s.maximum / 1000.0),
        Printf("%s %.3f", ReportText("Max / Min :").c_str(), s.maxOverMin),
        "",
        Printf("%s %d", ReportText("Number of QRS :").c_str(), s.n),
        Printf("%s %.3fs", ReportText("Average   R-R :").c_str(), s.mean / 1000.0),
        Printf("%s %.3fs", ReportText("Minimun   R-R :").c_str(), s.minimum / 1000.0),
        Printf("%s %.3f", ReportText("Standard Deviation :").c_str(), s.deviation / 1000.0),
    };
    size_t longest = 0;
    for (int k = 0; k < 5; ++k)
        longest = std::max(longest, statLines[k].size());
    const int statsX = x0 + c;
    for (int k = 0; k < 10; ++k)
        outtextxy(statLines[k].c_str(), k < 5 ? statsX : statsX + c + c * static_cast<int>(longest), 32 * (k % 5));

    std::string binLines[10];
    size_t longestBins[2] = {0, 0};
    for (int k = 0; k < 10; ++k) {
        binLines[k] = Printf("%d:%4d->%4dms%6.2f%%", k, s.edges[static_cast<size_t>(k)],
                             s.edges[static_cast<size_t>(k) + 1], s.percent[static_cast<size_t>(k)]);
        longestBins[k / 5] = std::max(longestBins[k / 5], binLines[k].size());
    }
    const int binsX = 2 * x0;
    // A bin line has 21 characters while its edges have up to four digits, so with c at 64 the
    // second column starts at 384 + 192 + 64 * 21 = 1920.
    const int binsX2 = binsX + x0 + c * static_cast<int>(longestBins[0]);
    for (int k = 0; k < 10; ++k)
        outtextxy(binLines[k].c_str(), k < 5 ? binsX : binsX2, 580 + 32 * (k % 5));

    const int length = std::max(trend + histogramLength + extra, binsX2 + c * static_cast<int>(longestBins[1]));
    const int result = SendPage(length);
    if (result == 2) {
        CART_LOG("FORCESTOP\n");
        PrintKong(feed, 3, task->speed);
        PostPrinterState(kPrinterReady);
        g_bPrintEnd = 1;
        return -1;
    }
    if (result == 1) {
        CART_LOG("OK_PRINT_BEGIN Manul error\n");
        return 1;
    }
    g_bPrintEnd = 1;
    return 0;
}
