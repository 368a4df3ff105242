/*
 * Draws the calibration pulses at the start of a strip, works out how many lines they and the lead
 * labels need, and sends those lines to the recorder. Drawing and sending share g_nX, the current
 * line of the print bitmap: pulses are placed relative to it, and sending moves it on. A pulse
 * counter kept across calls tells which column is being drawn, and so whether limb or chest height
 * applies; ResetPulseCounter takes it back to the first. The last functions measure the edge
 * labels, feed paper until they are out, and count a case's records.
 */
#include "cart/printer/StripLeadIn.h"

#include "cart/base/CartLog.h"
#include "cart/base/Settings.h"
#include "cart/printer/LabelPlacement.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintBlock.h"
#include "cart/printer/PrintCaseHooks.h"
#include "cart/printer/PrintLabels.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/RecorderLink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

std::atomic<int> g_pulses {0};

// Measures of a pulse along the paper, as DrawPulse uses them: b is the foot before the rise, c
// the plateau, and c + d the whole length. In each entry of ShapeOf a equals c + d, for example
// 104 = 64 + 40, and the lead-in offset relies on that.
struct PulseShape {
    int a, b, c, d;
};

PulseShape ShapeOf(int speedIndex)
{
    switch (speedIndex) {
    case 0:
    case 2:
        return {104, 20, 64, 40};
    case 1:
    case 3:
    case 4:
        return {120, 20, 80, 40};
    case 5:
        return {100, 10, 80, 20};
    case 6:
        return {180, 10, 160, 20};
    default:
        // With c = 0 rise and fall share one line, so an unknown speed index gives a spike.
        return {40, 20, 0, 40};
    }
}

// Half the limb height for the two split gains: 40 against 80 at index 5, and 80 against 160 at
// index 6.
int ChestHeight(int gainIndex)
{
    return gainIndex == 5 ? 40 : 80;
}

void DrawPulse(int x0, int y0, int h, const PulseShape& s)
{
    // The outline is repeated one line further on for each step of printwidth, which thickens the
    // upright edges; feet lie at y0 + h and the plateau at y0.
    for (int k = 0; k <= g_Settings.printwidth; ++k) {
        const int x = x0 + k;
        moveto(x, y0 + h);
        lineto(x + s.b, y0 + h);
        lineto(x + s.b, y0);
        lineto(x + s.b + s.c, y0);
        lineto(x + s.b + s.c, y0 + h);
        lineto(x + s.d + s.c, y0 + h);
    }
}

// Whether a single pulse of this call belongs to chest leads.
bool ChestPulse(int p, int averagePage, int chest)
{
    if (g_BkSettings.multisignal)
        return p > 5;
    if (chest || g_task.nStyle > 8)
        return true;
    if (averagePage) {
        return g_Settings.printqrs <= 1 || p >= 2;
    }
    switch (g_task.nStyle) {
    case 0:
    case 1:
    case 2:
    case 3:
        return p >= 1;
    case 4:
    case 5:
        return p >= 2;
    case 6:
    case 7:
        return p >= 3;
    default:
        return p > 5;
    }
}

} // namespace

void ResetPulseCounter()
{
    g_pulses = 0;
}

int PulseCounter()
{
    return g_pulses;
}

int PulseHeight(int gainIndex)
{
    static constexpr int kHeights[] = {20, 40, 80, 160, 320, 80, 160};
    return gainIndex >= 0 && gainIndex <= 6 ? kHeights[gainIndex] : 80;
}

int PulseLeadInOffset(int speedIndex)
{
    return (SIGNAL_LEN - ShapeOf(speedIndex).a) / 4;
}

int PulsesEndLine(int speedIndex, int rows)
{
    const PulseShape shape = ShapeOf(speedIndex);
    const int offset = (SpeedConstantsOf(speedIndex).signalLen - shape.a) / 4;
    // Several pulses stand 3 lines apart; each is drawn printwidth + 1
    // times a line apart with the pen's width.
    const int apart = g_BkSettings.multisignal && rows > 1 ? 3 * (rows - 1) : 0;
    // The 3-line stagger must match the one in PrintOneSignal: twelve rows add 3 * 11 = 33 lines.
    // The remaining terms cover the pulse itself, its repeated outlines and half the pen.
    return offset + apart + shape.d + shape.c + g_Settings.printwidth + SpeedPenOf(speedIndex).penwidth / 2 + 1;
}

int LabelsAfterPulsesLines(int speedIndex, int rows, const std::vector<std::string>& labels)
{
    int widest = 0;
    for (const std::string& label : labels)
        widest = std::max(widest, LabelBoxLinesAt(label, SpeedPenOf(speedIndex).colstep));
    return PulsesEndLine(speedIndex, rows) + widest;
}

int LabelLeadInLines(int speedIndex, int rows, const std::vector<std::string>& labels)
{
    const SpeedConstants constants = SpeedConstantsOf(speedIndex);
    const int needed = LabelsAfterPulsesLines(speedIndex, rows, labels);
    const int block = constants.point * constants.perSend;
    // Rounds up to whole send blocks, because SendLeadIn drops a remainder and would cut off the
    // labels. If a block has 80 lines, 250 needed lines become 320.
    return std::max(constants.signalLen, (needed + block - 1) / block * block);
}

int PrintOneSignal(int speedIndex, int gainIndex, int height, uint8_t* block, uint8_t*, int send,
                   const int16_t* baselines, int first, int rows, int averagePage, int chest, int topDot)
{
    const bool split = gainIndex > 4;
    // Twelve pulses complete a set of leads, so the thirteenth counts as the first again.
    if (g_pulses > 11)
        g_pulses = 0;
    int h = PulseHeight(gainIndex);
    const PulseShape shape = ShapeOf(speedIndex);
    if (g_nX + SIGNAL_LEN >= BitmapLines() - PRT_POINT) {
        g_nX = 0;
        resetdraw_split(0);
    }
    const int p = g_pulses;
    if (split && ChestPulse(p, averagePage, chest)) {
        // On an average page with printqrs at most 1, ChestPulse is true for each pulse, so the
        // height is chosen here: at gain index 5 the second pulse gets 40 and others 80.
        if (averagePage && !g_BkSettings.multisignal && g_Settings.printqrs <= 1)
            h = (p == 1 && gainIndex == 5) ? 40 : 80;
        else
            h = ChestHeight(gainIndex);
    }
    const int x0 = g_nX + PulseLeadInOffset(speedIndex);

    bool single = !g_BkSettings.multisignal || rows <= 1;
    int y0 = 0;
    int spacing = 0;
    // Centres the first pulse on its row's baseline and spreads the rest evenly up to the last.
    // Baselines 200, 500 and 800 with h = 80 give y0 = 160 and a spacing of (840 - 160 - 80) / 2 =
    // 300, if topDot and height do not limit them. A negative spacing means the band is too
    // narrow.
    auto place = [&](int from) {
        y0 = std::max(topDot, baselines[from] - h / 2);
        const int top = std::min(height, baselines[first + rows - 1] + h / 2);
        const int remaining = first + rows - from;
        spacing = remaining > 1 ? (top - y0 - h) / (remaining - 1) : 0;
        return spacing >= 0;
    };
    if (!single && !place(first)) {
        CART_LOG("someting error!!!!!!!!!!\n");
        single = true;
    }
    // A column of limb and chest leads with one pulse (the second column of
    // the 4x3 layouts, the 4-row columns of an average page) shows both
    // heights: the limb pulse, then the chest pulse, placed by the rows'
    // baselines as the cart's own print-outs place them.
    const bool twoPulses = single && !g_BkSettings.multisignal && rows > 1 &&
                           ((averagePage && (rows == 4 || first == 4)) ||
                            (!averagePage && (g_task.nStyle == 2 || g_task.nStyle == 3) && p == 1));
    if (twoPulses) {
        const int limb = PulseHeight(gainIndex);
        const int bottom = std::max(topDot, baselines[first] - limb / 2);
        const int top = std::min(height, baselines[first + rows - 1] + limb / 2);
        const int third = (top - bottom - limb) / 3;
        DrawPulse(x0, (third + 2 * bottom) / 2, limb, shape);
        DrawPulse(x0, (5 * third + 4 * bottom) / 2, split ? ChestHeight(gainIndex) : limb, shape);
        // Both pulses count, so the next column sees an index two higher.
        g_pulses += 2;
    } else if (single) {
        // In the middle of the band from topDot to height.
        DrawPulse(x0, std::max(topDot, (topDot - 2 + height - 2 - h) / 2), h, shape);
        ++g_pulses;
    } else {
        for (int k = 0; k < rows; ++k) {
            DrawPulse(x0 + 3 * k, y0, h, shape);
            ++g_pulses;
            // After the sixth pulse a split gain changes to the chest height, and the remaining
            // rows are placed anew. place has already set y0 for the next row, so continue must
            // skip the addition of the old spacing.
            if (split && g_pulses == 6 && k + 1 < rows && h != ChestHeight(gainIndex)) {
                h = ChestHeight(gainIndex);
                if (!place(first + k + 1))
                    spacing = 0;
                continue;
            }
            y0 += spacing;
        }
    }

    if (send) {
        if (SendLeadIn() != 0)
            return 1;
        // The lead-in has gone out in blocks of its own, so the caller's block starts again empty.
        if (block)
            std::memset(block, 0, kBlockBytes);
    }
    return 0;
}

int SendLeadIn()
{
    return SendLeadIn(SIGNAL_LEN);
}

int SendLeadIn(int lines)
{
    // Only whole blocks are sent; lines beyond the last full one are left out. g_nPerSend must not
    // be zero.
    const int blocks = lines / (PRT_POINT * g_nPerSend);
    for (int n = 0; n < blocks; ++n) {
        PrintBlock out;
        for (int s = 0; s < g_nPerSend; ++s) {
            out.TakeStep(g_nX);
            g_nX += PRT_POINT;
        }
        // Counted before the send, so signalsent also includes a block whose sending fails.
        signalsent += g_nPerSend * PRT_POINT;
        if (out.Send() != 0)
            return 1;
    }
    return 0;
}

int PrintOneSignalAdditional(int speedIndex, int gainIndex, int height, const int16_t* baselines, int rows,
                             int rhythmGain, int rhythmCentre, int topDot, int bottomDot)
{
    // Called with send 0, so this only draws and the caller has to send the lines. It must come
    // first, since it may move g_nX back to 0 and the strip's pulse is placed from g_nX.
    PrintOneSignal(speedIndex, gainIndex, height, nullptr, nullptr, 0, baselines, 0, rows, 0, 0, topDot);
    const int stripHeight = rhythmGain == 5 ? 40 : rhythmGain == 6 ? 80 : PulseHeight(rhythmGain);
    const int speed = speedIndex >= 0 && speedIndex <= 6 ? speedIndex : 4;
    // Centred on the strip, as far as the band below the rows lets it.
    const int y0 = std::min(rhythmCentre - stripHeight / 2, bottomDot - g_Settings.printwidth - 1 - stripHeight);
    DrawPulse(g_nX + PulseLeadInOffset(speed), std::max(topDot, y0), stripHeight, ShapeOf(speed));
    ++g_pulses;
    return 0;
}

int GetMaxTopAndBottomLength(const PrintTask* task, int stored)
{
    std::string top;
    std::string bottom;
    std::string filter;
    const int code = stored ? task->storedFilterCode : 0;
    PrintLabel(&top, &bottom, &filter, task->gain, task->speed, task->kind == kPrintManual ? kLabelManual : kLabelAuto,
               code, task->filterCode);
    int topWidth = 0;
    int bottomWidth = 0;
    int height = 0;
    // The texts are rendered only to learn their widths, and the bitmaps are released at once.
    std::free(GetPrintTextBitmap(top.c_str(), &topWidth, &height));
    std::free(GetPrintTextBitmap(bottom.c_str(), &bottomWidth, &height));
    CART_LOG("chTop = %s, nTopw = %d\n", top.c_str(), topWidth);
    CART_LOG("chBottom = %s, nBottomw = %d\n", bottom.c_str(), bottomWidth);
    const int width = std::max(topWidth, bottomWidth);
    CART_LOG("MAX = %d\n", width);
    return std::max(kThermalLines, 18 * width);
}

int PrintKong_AutoAddTopAndBottom(uint8_t*, int labelWidth, int framesPrinted, int speedIndex, uint8_t*)
{
    const int s = setpenbyspeed(speedIndex);
    const int length = labelWidth * (s / 8) * 10;
    CART_LOG("fDots = %d, nBottomDots = %d\n", framesPrinted, length);
    if (speedIndex == 0 || speedIndex == 2)
        framesPrinted = framesPrinted * 8 / 10;
    // Nothing is fed when the strip is already as long as the label. The second test also keeps
    // the division below from having a zero divisor.
    if (framesPrinted >= length || s / 8 == 0)
        return 0;
    // With labelWidth 100, s = 16 and 800 frames printed, length is 2000 and 1200 / 20 = 60 label
    // columns remain; at 10 steps a block that makes 16 * 60 / 10 = 96 blocks.
    const int blocks =
        static_cast<int>(s * (static_cast<double>(length - framesPrinted) / ((s / 8) * 10) / g_nPerSend));
    CART_LOG("%d\n", blocks);
    for (int n = 0; n < blocks; ++n) {
        PrintBlock out;
        for (int k = 0; k < g_nPerSend; ++k) {
            if (g_nX == 0) {
                CART_LOG("g_nX == 0!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
                g_nX = 1;
            }
            out.TakeStep(g_nX);
            g_nX += PRT_POINT;
            if (g_nX > BitmapLines() - 1 - 5 * PRT_POINT) {
                resetdraw_split(g_nX);
                g_nX = 0;
            }
        }
        int state = 0;
        if (WaitPrinterReply('O', &state) != 0) {
            CART_LOG("OK_PRINT_NEXT error\n");
            return 1;
        }
        WriteHeadBlock(out.bytes);
    }
    return 0;
}

int GetFileDot(const char* caseId)
{
    const std::string base = PrintCaseDirectory() + (caseId ? caseId : "");
    struct stat info {};
    // The .recg file is looked at only if there is no .ecg file, and info then holds the size of
    // the one found. With neither the count is 0; 48000 bytes give 2000 records.
    if (stat((base + ".ecg").c_str(), &info) != 0 && stat((base + ".recg").c_str(), &info) != 0)
        return 0;
    return static_cast<int>(info.st_size / 24);
}
