/*
 * Keeps a sweeping trace of samples and paints the acquisition screen from it. AddEntry writes a
 * display entry at the sweep column and moves on, wrapping at the column width; DrawGatherView
 * reads the same arrays and turns samples into pixels through SampleY. Because samples rather than
 * pixels are stored, a new gain or wave area takes effect at the next paint. The arrays must have
 * ColumnWidth() columns when painted, so after a layout change that alters this width Restart or
 * AddEntry has to run first.
 */
#include "cart/acquisition/GatherView.h"

#include "cart/base/ScreenDrawing.h"
#include "cart/base/UiTextTable.h"

#include <cstdio>
#include <string>

namespace {

const char* const kLeadNames[kLeads] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
const char* const kExtraNames[6] = {"V3R", "V4R", "V5R", "V7", "V8", "V9"};
// Indexed by nGain. Entries 5 and 6 repeat 10 and 20 for leads 0 to 5; SampleY halves them for the
// others.
const double kGainFactor[7] = {2.5, 5, 10, 20, 40, 10, 20};

gal_pixel Rgb(HDC hdc, int r, int g, int b)
{
    return RGB2Pixel(hdc, uint8_t(r), uint8_t(g), uint8_t(b));
}

// Electrode labels of the lead status bytes: A bits 0..5 V1..V6, bit 6 the
// lead-I channel (RA), bit 7 the lead-II channel (LA); B bit 0 LL, 1 RL.
std::string LeadOffText(uint16_t state, bool aamiNames)
{
    static const char* const kAami[10] = {"V1", "V2", "V3", "V4", "V5", "V6", "RA", "LA", "LL", "RL"};
    static const char* const kIec[10] = {"C1", "C2", "C3", "C4", "C5", "C6", "R", "L", "F", "N"};
    const char* const* names = aamiNames ? kAami : kIec;
    std::string text;
    // Bits above 9 are ignored. State 0x0101 gives "V1 LL" with the first set of names and "C1 F"
    // with the second; no bit set gives an empty text.
    for (int bit = 0; bit < 10; ++bit) {
        if (state & (1u << bit)) {
            if (!text.empty())
                text += ' ';
            text += names[bit];
        }
    }
    return text;
}

} // namespace

GatherView::GatherView()
{
    Restart();
}

void GatherView::Restart()
{
    for (auto& lead : trace)
        lead.assign(size_t(ColumnWidth()), kNoSample);
    paceMarks.assign(size_t(ColumnWidth()), 0);
    nSweepX = 0;
}

void GatherView::AddEntry(const DisplayEntry& entry)
{
    // At nSpeed 6 an entry fills two columns with the same sample. With nSweepX 456 and width 457
    // it fills columns 456 and 0, and the sweep goes on at 1.
    const int step = nSpeed == 6 ? 2 : 1;
    const int width = ColumnWidth();
    if (int(trace[0].size()) != width)
        Restart();
    for (int s = 0; s < step; ++s) {
        const int x = (nSweepX + s) % width;
        for (int lead = 0; lead < kLeads; ++lead)
            trace[lead][size_t(x)] = entry.samples[lead];
        // Only the first of two columns takes the mark, so a pace is not drawn twice. Writing 0
        // otherwise clears the mark of the previous sweep.
        paceMarks[size_t(x)] = s == 0 && paced ? entry.pace : 0;
    }
    nSweepX = (nSweepX + step) % width;
}

void GatherView::SetPatientInfo(bool shown)
{
    patientInfo = shown;
    nWaveTop = shown ? 80 : 65;
    nWaveBottom = shown ? 464 : 479;
}

void GatherView::SetLeads(int leads)
{
    nLeads = leads;
    nPage = nFirstLead = nHiLead = 0;
}

bool GatherView::StepLeadGroup(bool right)
{
    if (nLeads == 12) {
        nFirstLead = 0;
        nHiLead = (nHiLead + 6) % 12;
        return false;
    }
    // The highlighted group goes with the page, so that the next step goes
    // on from the group shown.
    const int step = nLeads == 6 ? 6 : right ? 3 : 9;
    // Adding 9 modulo 12 steps back by 3 without a negative value: Left from 0 in the 3-lead
    // layout gives nHiLead 9, nPage 3 and nFirstLead 9.
    nHiLead = (nHiLead + step) % 12;
    nPage = nHiLead / nLeads;
    nFirstLead = nPage * nLeads;
    return true;
}

bool GatherView::LeadShown(int lead) const
{
    return nLeads == 12 || (lead >= nFirstLead && lead < nFirstLead + nLeads);
}

int GatherView::Baseline(int lead) const
{
    // The 12-lead layout has two columns of six rows, so lead 6 shares the baseline of lead 0.
    // With the wave area at 65 to 479 a row is 69 pixels high and lead 0 lies at 65 + 34 + 8 =
    // 107.
    const int rows = nLeads == 12 ? 6 : nLeads;
    const int row = nLeads == 12 ? lead % 6 : lead % rows;
    const int height = (nWaveBottom - nWaveTop) / rows;
    return nWaveTop + height * row + height / 2 + 8;
}

int GatherView::SampleY(int lead, int sample) const
{
    // An nGain outside the table falls back to entry 2. There a sample of 300 moves up int(29.4) =
    // 29 pixels, from baseline 107 to 78; at nGain 5 lead 6 gets half the factor, so 14 pixels and
    // 93.
    double factor = kGainFactor[nGain >= 0 && nGain < 7 ? nGain : 2];
    if (lead >= 6 && (nGain == 5 || nGain == 6))
        factor /= 2;
    int y = Baseline(lead) - int(sample * 0.098 * factor / 10);
    if (y < nWaveTop)
        y = nWaveTop;
    if (y > nWaveBottom - 1)
        y = nWaveBottom - 1;
    return y;
}

// Paints from back to front, so later parts cover earlier ones: the patient strip blanks the top
// of the grid, and the wait and demo texts lie over the traces.
void DrawGatherView(HDC hdc, const GatherView& view)
{
    const gal_pixel darkBlue = Rgb(hdc, 0, 0, 160);
    // Status bar: battery, heart rate, status or lead-off line.
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, 0, 0, kGatherWidth, kGatherHeight);
    DrawTitleBar(hdc, 0, 0, kGatherWidth, 30);
    SetBrushColor(hdc, darkBlue);
    FillBox(hdc, 5, 30, 1001, 30);
    SetBkMode(hdc, BM_TRANSPARENT);
    SetBrushColor(hdc, Rgb(hdc, 250, 0, 0));
    FillCircle(hdc, 222, 40, 5);
    FillCircle(hdc, 232, 40, 5);
    for (int row = 0; row < 9; ++row) {
        const int half = 9 - row;
        FillBox(hdc, 227 - half, 43 + row, 2 * half + 1, 1);
    }
    char rate[16];
    if (view.nHeartRate > 0)
        std::snprintf(rate, sizeof rate, "%d bpm", view.nHeartRate);
    else
        std::snprintf(rate, sizeof rate, "--- bpm");
    SetTextColor(hdc, Rgb(hdc, 0, 220, 0));
    TextOut(hdc, 250, 36, rate);
    SetPenColor(hdc, PIXEL_lightwhite);
    MoveTo(hdc, 5, 60);
    LineTo(hdc, 1001, 60);
    MoveTo(hdc, 490, 30);
    LineTo(hdc, 490, 59);
    MoveTo(hdc, 205, 30);
    LineTo(hdc, 205, 59);
    // The bar holds one message and the chain sets its rank: electrodes off hide printer trouble,
    // which hides the nStatus texts.
    const std::string off = LeadOffText(view.leadState, view.aamiNames);
    RECT status {514, 30, 967, 59};
    if (!off.empty()) {
        SetBrushColor(hdc, Rgb(hdc, 180, 0, 0));
        FillBox(hdc, 491, 31, 476, 29);
        DrawCentredLine(hdc, off.c_str(), status, Rgb(hdc, 250, 220, 0));
    } else if (view.printerState == 2 || view.printerState == 3) {
        DrawCentredLine(hdc, UiText(TextGroup::Status, view.printerState == 2 ? "No Paper." : "Print Timeout."), status,
                        Rgb(hdc, 250, 220, 0));
    } else if (view.nStatus == 6) {
        DrawCentredLine(hdc, UiText(TextGroup::Status, "Save Over"), status, Rgb(hdc, 0, 220, 0));
    } else if (view.nStatus == 8) {
        DrawCentredLine(hdc, UiText(TextGroup::Status, "Process Fail"), status, Rgb(hdc, 250, 220, 0));
    } else if (view.nStatus == 5) {
        DrawCentredLine(hdc, UiText(TextGroup::Status, "ECG Timeout."), status, Rgb(hdc, 250, 220, 0));
    }

    // Wave area with its grid.
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, 5, 61, 1001, 419);
    DrawGrid(hdc, 13, 1001, 66, view.nWaveBottom);
    if (view.patientInfo) {
        SetBrushColor(hdc, PIXEL_black);
        FillBox(hdc, 5, 61, 1004, 18);
        if (!view.patientLine.empty())
            DrawCentredLine(hdc, view.patientLine.c_str(), RECT {5, 60, 1004, 80}, PIXEL_lightwhite);
    }
    const int columns = view.nLeads == 12 ? 2 : 1;
    const int width = view.ColumnWidth();
    for (int lead = 0; lead < kLeads; ++lead) {
        if (!view.LeadShown(lead))
            continue;
        const int column = columns == 2 && lead >= 6 ? 1 : 0;
        const int left = column == 0 ? 47 : 549;
        const int c = view.Baseline(lead);
        // Only leads 6 to 11 have a status bit of their own, bits 0 to 5. Electrodes in bits 6 to
        // 9 appear in the status text but do not redden a name.
        const bool leadOff = lead >= 6 && (view.leadState >> (lead - 6)) & 1;
        const bool highlighted = lead >= view.nHiLead && lead < view.nHiLead + 6;
        const gal_pixel nameColor = leadOff                   ? Rgb(hdc, 250, 0, 0)
                                    : lead == view.nAnalyLead ? PIXEL_green
                                    : highlighted             ? PIXEL_lightwhite
                                                              : PIXEL_yellow;
        RECT box {column == 0 ? 2 : 504, c - 28, column == 0 ? 42 : 544, c - 10};
        const char* name = view.recgCase && lead >= 6 ? kExtraNames[lead - 6] : kLeadNames[lead];
        SetTextColor(hdc, nameColor);
        DrawText(hdc, name, -1, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        // The trace, with a gap just ahead of the sweep.
        SetPenColor(hdc, PIXEL_green);
        bool pen = false;
        for (int x = 0; x < width; ++x) {
            // nSweepX is the column to be written next, and the four columns from it on stay
            // blank: 455, 456, 0 and 1 for nSweepX 455 and width 457. Lifting the pen there keeps
            // the new trace from being joined to the old one.
            const int ahead = (x - view.nSweepX + width) % width;
            const int16_t sample = view.trace[lead][size_t(x)];
            if (sample == GatherView::kNoSample || ahead < 4) {
                pen = false;
                continue;
            }
            const int y = view.SampleY(lead, sample);
            if (!pen)
                MoveTo(hdc, left + x, y);
            else
                LineTo(hdc, left + x, y);
            pen = true;
        }
    }
    // Pace marks at the bottom of each column.
    SetPenColor(hdc, PIXEL_yellow);
    // The one array of marks serves all leads, so in the 12-lead layout it is drawn under both
    // columns.
    for (int x = 0; x < width; ++x) {
        if (!view.paceMarks[size_t(x)])
            continue;
        for (int column = 0; column < columns; ++column) {
            const int left = column == 0 ? 47 : 549;
            MoveTo(hdc, left + x, view.nWaveBottom - 1);
            LineTo(hdc, left + x, view.nWaveBottom - 10);
        }
    }
    if (view.nWait >= 0) {
        std::string text = UiText(TextGroup::Status, "Please wait\\n");
        // The text may end in real newlines or in a backslash and an n; both are cut so that the
        // dots follow on the same line.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\\n") == 0)
            text.resize(text.size() - 2);
        for (int i = 0; i < view.nWait; ++i)
            text += " ..";
        DrawCentredLine(hdc, text.c_str(), RECT {200, 240, 806, 290}, PIXEL_lightwhite);
    }
    if (view.demo)
        DrawCentredLine(hdc, "DEMO", RECT {20, 70, 140, 100}, PIXEL_yellow);
    // Row 481 is below both wave bottoms that SetPatientInfo sets, 464 and 479, so the line stays
    // put when the patient strip is switched.
    SetPenColor(hdc, PIXEL_lightgray);
    MoveTo(hdc, 11, 481);
    LineTo(hdc, 1001, 481);
    // Captions left of the selectors.
    DrawCentredLine(hdc, UiText(TextGroup::GatherMenu, "Speed"), RECT {15, 487, 79, 538}, PIXEL_lightgray);
    DrawCentredLine(hdc, UiText(TextGroup::GatherMenu, "Gain"), RECT {224, 487, 288, 538}, PIXEL_lightgray);
    DrawCentredLine(hdc, UiText(TextGroup::GatherMenu, "Rhythm"), RECT {15, 541, 79, 592}, PIXEL_lightgray);
    DrawCentredLine(hdc, UiText(TextGroup::GatherMenu, "Show"), RECT {224, 541, 288, 592}, PIXEL_lightgray);
}
