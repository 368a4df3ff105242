/*
 * Shows one analysed case in a modal dialog, with a beat of each lead on a grid beside the
 * measurements and statements. ShowResultDialog has LoadResultScreen fill a ResultScreenState,
 * from the cart's own analysis or from the outside program, before the window opens. The dialog
 * procedure keeps a pointer to that state and passes it to the drawing functions, which run no
 * analysis themselves. A double click draws one lead enlarged and another brings the twelve back,
 * with the enlarged flag in the state telling which comes next. A failed result is zeroed on
 * loading, so the drawing code can still read its buffers.
 */
#include "cart/analysis/ui/ResultScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int kDialogWidth = 1009;
constexpr int kDialogHeight = 600;
constexpr int kReturnButton = 2;
constexpr double kPixelsPerCount = 0.098; // at 10 mm/mV: 400 counts (1 mV) = 39.2 pixels
// The measurements and statements stand clear of the third beat column:
// at 625 the V3 to V5 baselines ran on into the rows beside them.
constexpr int kTextLeft = 645;
constexpr int kLastBeatRight = 620;

const char* const kLeadNames[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
// Storage leads in display order for lead mode 1: aVL, I, aVR, II, aVF, III, then V1 to V6. LeadAt
// turns aVR into -aVR, which makes the limb leads follow each other by angle.
const int kLeadModeOrder[12] = {4, 0, 3, 1, 5, 2, 6, 7, 8, 9, 10, 11};

// Without a translation function the key itself is shown, so keys have to be readable English.
std::string Text(const ResultScreenState& state, const char* key)
{
    return state.input.text ? state.input.text(key) : std::string(key);
}

// Storage lead shown at a position, its name and whether it is inverted.
int LeadAt(const ResultScreenState& state, int position, const char** name, bool* inverted)
{
    // position must lie within 0 to 11, as it indexes the tables unchecked. In lead mode 1
    // position 2 gives storage lead 3, named -aVR and inverted. The returned number is the storage
    // lead, which is what the samples and marks are indexed by.
    const int lead = state.input.leadMode == 1 ? kLeadModeOrder[position] : position;
    const bool minusAvr = state.input.leadMode == 1 && lead == 3;
    *name = minusAvr ? "-aVR" : kLeadNames[lead];
    *inverted = minusAvr;
    return lead;
}

int Sample(const ResultScreenState& state, int lead, int frame, bool inverted)
{
    // Frames past the window repeat its last sample, so a wave drawn too far runs on as a flat
    // line and does not read outside the buffer.
    const int f = std::clamp(frame, 0, kBeatWindowFrames - 1);
    const int v = state.result.app.beat[f * kLeadCount + lead];
    return inverted ? -v : v;
}

// Screen y for a sample, where a positive sample goes up. On baseline 128 a sample of 400 gives 88
// at gain 10. At gain 40 it would give -28 and is held at 61, the top of the grid, so that tall
// waves do not run into the header.
int Level(int baseline, int sample, int gain)
{
    const int y = static_cast<int>(baseline - sample * kPixelsPerCount * gain / 10.0);
    return std::max(y, 61);
}

// The black fill wipes whatever was drawn there, so this also serves to clear the area before a
// wave is redrawn. Lines stand 8 pixels apart and every fifth is brighter. That makes 40 pixels,
// close to the 39.2 of 1 mV at gain 10.
void DrawGridArea(HDC hdc, int x, int y, int w, int h)
{
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, x, y, w, h);
    const gal_pixel minor = RGB2Pixel(hdc, 40, 40, 40);
    const gal_pixel major = RGB2Pixel(hdc, 90, 90, 90);
    for (int gx = x; gx < x + w; gx += 8) {
        SetPenColor(hdc, ((gx - x) / 8) % 5 == 0 ? major : minor);
        MoveTo(hdc, gx, y);
        LineTo(hdc, gx, y + h - 1);
    }
    for (int gy = y; gy < y + h; gy += 8) {
        SetPenColor(hdc, ((gy - y) / 8) % 5 == 0 ? major : minor);
        MoveTo(hdc, x, gy);
        LineTo(hdc, x + w - 1, gy);
    }
}

std::string RecordingLength(const ResultScreenState& state)
{
    struct stat st {};
    const long long bytes = ::stat(state.input.recordingFile.c_str(), &st) == 0 ? st.st_size : 0;
    // One second is 1000 frames of 24 bytes. A file of 240000 bytes shows as 00:10, a started
    // second is dropped, and a file that cannot be found shows as 00:00.
    const long long seconds = bytes / 24000;
    char text[32];
    std::snprintf(text, sizeof(text), "%02lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

} // namespace

void LoadResultScreen(ResultScreenState& state)
{
    // Everything from an earlier load is cleared first, since both paths below may leave early or
    // fill only some of the fields.
    state.result = CaseResult {};
    state.statements.clear();
    state.haveResult = false;
    if (state.input.outsideProgram) {
        // The slots are zeroed so that those the program leaves alone read as empty strings and
        // are skipped below.
        auto statements = std::make_unique<OutsideStatement[]>(26);
        std::memset(statements.get(), 0, 26 * sizeof(OutsideStatement));
        GrianMea mea {};
        EcgWaveMarks leadMarks[12] {};
        EcgWaveMarks beatMarks {};
        const int code = ecgAnalyzeAllInOneGrian(state.input.outsidePatient, state.input.outside, statements.get(), 26,
                                                 &mea, leadMarks, &beatMarks, state.result.app.beat, 1);
        // A case without a heart rate still counts as a result, so its measurements and statements
        // are shown.
        state.haveResult = code == kOutsideOk || code == kOutsideNoHeartRate;
        if (state.haveResult) {
            grianMatchMea(&mea, &state.result.app.global, state.result.app.lead);
            CopyLeadMeasures(leadMarks, state.result.app.leadMarks, &beatMarks, &state.result.app.beatMarks);
            // Of the 26 slots handed over, the first 14 are shown.
            for (int k = 0; k < 14; ++k)
                if (statements[k][0] != '\0')
                    state.statements.emplace_back(statements[k]);
        } else {
            // The call was given the beat buffer of the state itself, so anything it wrote before
            // failing is wiped here.
            std::memset(&state.result.app, 0, sizeof(state.result.app));
        }
        return;
    }
    AnalyseAndInterpretCase(state.input.basePath, state.input.settings, state.input.patient, state.result);
    // A failed analysis or a missing results file shows that there is no
    // result; buffers of an earlier case are never shown.
    state.haveResult = state.result.code == kAnalysisOk && state.result.haveResult;
    if (!state.haveResult)
        std::memset(&state.result.app, 0, sizeof(state.result.app));
    else
        state.statements = state.result.texts;
}

// Position of the lead under a point, or -1 outside the cells. Positions run down the columns:
// (300, 200) lies in column 1, row 1 and gives 5. The two pixels 444 and 445 between columns
// belong to none, and neither does anything from 668 on, where the text stands.
int LeadPositionAt(int x, int y)
{
    int column = -1;
    if (x <= 221)
        column = 0;
    else if (x > 221 && x < 444)
        column = 1;
    else if (x >= 446 && x < 668)
        column = 2;
    int row = -1;
    if (y > 60 && y <= 195)
        row = 0;
    else if (y > 195 && y <= 330)
        row = 1;
    else if (y > 330 && y <= 465)
        row = 2;
    else if (y > 465 && y <= 600)
        row = 3;
    if (column < 0 || row < 0)
        return -1;
    return 4 * column + row;
}

void DrawSpeedGainText(HDC hdc, const ResultScreenState& /*state*/, int speedStep, int gainStep)
{
    static const char* const kSpeeds[3] = {"25 mm/s", "50 mm/s", "100 mm/s"};
    static const char* const kGains[3] = {"10 mm/mV", "20 mm/mV", "40 mm/mV"};
    // The box is filled before the text is written because the text is transparent, and the old
    // step would otherwise show through the new one.
    SetBrushColor(hdc, RGB2Pixel(hdc, 0, 0, 160));
    FillBox(hdc, 574, 30, 967 - 574, 30);
    SetTextColor(hdc, PIXEL_lightwhite);
    SetBkMode(hdc, BM_TRANSPARENT);
    char text[64];
    std::snprintf(text, sizeof(text), "%s  %s", kSpeeds[std::clamp(speedStep, 0, 2)],
                  kGains[std::clamp(gainStep, 0, 2)]);
    RECT r {574, 30, 967, 60};
    DrawText(hdc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Integer division throughout: the columns start at 30, 247 and 464. The 30 leaves room for the
// lead name, which is drawn 20 pixels left of the wave.
int LeadColumnLeft(int column)
{
    return 30 + ((979 * column / 3) * 2) / 3;
}

int LeadColumnRight(int column)
{
    // A beat ends before the next column's lead name, the last one well
    // before the measurement column.
    return column < 2 ? LeadColumnLeft(column + 1) - 22 : kLastBeatRight;
}

void DrawECGWave(HDC hdc, const ResultScreenState& state, int speedStep, int gainStep)
{
    static const int kDivisors[3] = {10, 5, 2};
    static const int kGains[3] = {10, 20, 40};
    // Frames per pixel: at 25 mm/s each pixel steps over 10 frames. Steps outside 0 to 2 use the
    // nearest entry.
    const int d = kDivisors[std::clamp(speedStep, 0, 2)];
    const int g = kGains[std::clamp(gainStep, 0, 2)];
    const int tOffset = state.result.app.beatMarks.mark[kMarkTOff];
    // The wave runs to 100 frames past the T offset of the whole beat, so the leads share one
    // length. An offset of 500 at 10 frames a pixel gives 60 pixels. With a zeroed result the
    // offset is 0, which leaves a short flat line in each cell.
    const int width = std::min(212, static_cast<int>(static_cast<float>(tOffset + 100) / static_cast<float>(d)));
    SetBkMode(hdc, BM_TRANSPARENT);
    for (int p = 0; p < 12; ++p) {
        const int c = p / 4;
        const int r = p % 4;
        const int x0 = LeadColumnLeft(c);
        const int right = LeadColumnRight(c);
        // The middle of a row 135 pixels high: 128, 263, 398 and 533 for the four rows.
        const int yb = static_cast<int>((2 * r + 1) * 67.5) + 61;
        const char* name = nullptr;
        bool inverted = false;
        const int lead = LeadAt(state, p, &name, &inverted);
        // The level of the first sample also places the lead name and the mark lines, so these
        // follow the start of the wave and not the middle of the row.
        const int y0 = Level(yb, Sample(state, lead, 0, inverted), g);
        const EcgWaveMarks& marks = state.result.app.leadMarks[lead];
        SetPenColor(hdc, RGB2Pixel(hdc, 0, 64, 64));
        // The marks come from the lead's own measurements and are drawn before the wave, which
        // therefore stays on top. Those beyond the column are skipped, as they would land in the
        // next lead.
        if (state.haveResult) {
            for (int m : {kMarkPOn, kMarkPOff, kMarkQrsOn, kMarkQrsOff, kMarkTOn, kMarkTOff}) {
                const int x = marks.mark[m] / d + x0;
                if (x > right)
                    continue;
                MoveTo(hdc, x, y0 < 92 ? 61 : y0 - 30);
                LineTo(hdc, x, y0 + 30);
            }
        }
        SetTextColor(hdc, PIXEL_lightwhite);
        TextOut(hdc, x0 - 20, y0 < 77 ? 61 : y0 - 15, name);
        SetPenColor(hdc, PIXEL_green);
        MoveTo(hdc, x0, y0);
        // Whichever is shorter ends the wave, its own width or its column. The first two columns
        // leave 195 pixels, the last one 156.
        for (int k = 1; k < std::min(width, right - x0 + 1); ++k)
            LineTo(hdc, x0 + k, Level(yb, Sample(state, lead, k * d, inverted), g));
    }
}

void DrawDiags(HDC hdc, const ResultScreenState& state)
{
    static const char* const kLower[] = {"Kazakh",     "Spanish", "Portuguese",    "Turkish",
                                         "Vietnamese", "French",  "Portuguese(BR)"};
    // Statements start lower for the languages listed above. The line height can push them
    // further: 20 pixels give 61 + 280 = 341.
    int y0 = 280;
    for (const char* language : kLower)
        if (state.input.language == language)
            y0 = 310;
    // The statements begin below the measurement table whatever the font:
    // the table is a leading line feed and 14 rows, the statements two
    // line feeds before their heading.
    y0 = std::max(y0, 61 + 14 * GetFontHeight(hdc));
    std::string text = "\n\n";
    text += Text(state, "Conclusions");
    auto addLine = [&](const std::string& line) {
        text += '\n';
        text += line;
    };
    // Loading fills the statements only together with a result, so this line stands alone under
    // the heading.
    if (!state.haveResult)
        addLine(Text(state, "No analysis result"));
    for (const std::string& line : state.statements)
        addLine(line);
    SetTextColor(hdc, PIXEL_lightgray);
    SetBkMode(hdc, BM_TRANSPARENT);
    RECT r {kTextLeft, y0, 1009, 600};
    DrawText(hdc, text.c_str(), -1, &r, DT_LEFT | DT_WORDBREAK);
}

// Draws the whole twelve-lead screen from the background up. The order matters: the grid reaches
// under the text on the right, so the table and statements have to follow it, and the speed and
// gain box covers part of the blue header.
void PaintResultScreen(HDC hdc, const ResultScreenState& state)
{
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, 0, 0, kDialogWidth, kDialogHeight);
    const gal_pixel blue = RGB2Pixel(hdc, 0, 0, 160);
    SetBrushColor(hdc, blue);
    FillBox(hdc, 452, 30, kDialogWidth - 452, 30);
    FillBox(hdc, 5, 30, 301, 30);
    FillBox(hdc, 307, 30, 266, 30);
    SetPenColor(hdc, PIXEL_lightwhite);
    MoveTo(hdc, 5, 60);
    LineTo(hdc, 1009, 60);
    for (int x : {306, 573}) {
        MoveTo(hdc, x, 30);
        LineTo(hdc, x, 59);
    }
    SetTextColor(hdc, RGB2Pixel(hdc, 250, 250, 250));
    SetBkMode(hdc, BM_TRANSPARENT);
    RECT left {5, 30, 306, 60};
    DrawText(hdc, state.input.dateTime.c_str(), -1, &left, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT middle {307, 30, 573, 60};
    DrawText(hdc, RecordingLength(state).c_str(), -1, &middle, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    DrawSpeedGainText(hdc, state, state.speedStep, state.gainStep);
    DrawGridArea(hdc, 5, 61, 1005, 540);
    DrawECGWave(hdc, state, state.speedStep, state.gainStep);

    // Without a result every row keeps its label (a translated label may
    // end in a colon of its own script).
    const auto label = [&](const char* key) { return Text(state, key); };
    const std::vector<std::string> rows =
        state.haveResult ? MeasurementRows(state.result.app.global, state.result.app.lead, state.input.patient.sex,
                                           state.input.settings.cornellLines, label)
                         : MeasurementLabels(state.input.settings.cornellLines, label);
    std::string table;
    for (const std::string& row : rows) {
        // The line feed comes before each row, so the table begins one line down. DrawDiags counts
        // on that leading line when it places the statements.
        table += '\n';
        table += row;
    }
    SetTextColor(hdc, PIXEL_lightgray);
    // The rectangle grows with the font so that the last rows are not cut off: a line height of 20
    // gives 61 + 320 = 381, while at 16 the minimum of 331 applies.
    RECT tableRect {kTextLeft, 61, 1009, std::max(331, 61 + 16 * GetFontHeight(hdc))};
    DrawText(hdc, table.c_str(), -1, &tableRect, DT_LEFT);
    DrawDiags(hdc, state);
}

// Draws over the grid and leaves the measurement text at 645 and beyond standing. The time scale
// is fixed at two frames a pixel, the 100 mm/s step, and the gain has a step of its own, apart
// from that of the twelve leads.
void DrawEnlargedLead(HDC hdc, ResultScreenState& state, int position)
{
    const char* name = nullptr;
    bool inverted = false;
    const int lead = LeadAt(state, position, &name, &inverted);
    // Holds the storage lead and not the position clicked, and the two differ in lead mode 1.
    state.selectedLead = lead;
    DrawGridArea(hdc, 5, 61, 608, 540);
    SetTextColor(hdc, PIXEL_lightwhite);
    SetBkMode(hdc, BM_TRANSPARENT);
    RECT nameRect {5, 61, 55, 111};
    DrawText(hdc, name, -1, &nameRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const EcgWaveMarks& marks = state.result.app.leadMarks[lead];
    SetPenColor(hdc, RGB2Pixel(hdc, 0, 64, 64));
    if (state.haveResult) {
        for (int m : {kMarkPOn, kMarkPOff, kMarkQrsOn, kMarkQrsOff, kMarkTOff, kMarkTOn}) {
            // Half a pixel per frame from the left edge at 5, the same scale as the wave below, so
            // a mark at frame 300 stands at 155.
            const int x = static_cast<int>(marks.mark[m] * 0.5) + 5;
            MoveTo(hdc, x, 61);
            LineTo(hdc, x, 600);
        }
    }
    static const int kGains[3] = {10, 20, 40};
    const int g = kGains[std::clamp(state.enlargedGainStep, 0, 2)];
    // Ends 100 frames past the T offset like the small waves. An offset of 500 gives 300, so the
    // last point drawn is pixel 299, which shows frame 598.
    const int m = static_cast<int>((state.result.app.beatMarks.mark[kMarkTOff] + 100) * 0.5);
    SetPenColor(hdc, PIXEL_green);
    MoveTo(hdc, 5, static_cast<int>(331 - Sample(state, lead, 0, inverted) * kPixelsPerCount * g / 10.0));
    for (int k = 1; k <= std::min(m - 1, 586); ++k)
        LineTo(hdc, 5 + k, Level(331, Sample(state, lead, 2 * k, inverted), g));
    DrawSpeedGainText(hdc, state, 2, state.enlargedGainStep);
    state.enlarged = true;
}

LRESULT SeeResDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer is null until MSG_INITDIALOG has stored it, hence the checks in the cases below.
    // The state belongs to ShowResultDialog and is not freed here.
    auto* state = static_cast<ResultScreenState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        state = reinterpret_cast<ResultScreenState*>(lParam);
        SetWindowUserData(hDlg, state);
        SetWindowBkColor(hDlg, PIXEL_black);
        // The whole display is cleared first: the screen stands at x 8.
        SetBrushColor(HDC_SCREEN, PIXEL_black);
        FillBox(HDC_SCREEN, 0, 0, 1024, 660);
        SetDlgItemText(hDlg, kReturnButton, Text(*state, "Return").c_str());
        return 0;
    // Painting fills the whole dialog itself, so no background is erased beforehand.
    case MSG_ERASEBKGND:
        return 1;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        if (state != nullptr)
            PaintResultScreen(hdc, *state);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_LBUTTONDBLCLK: {
        if (state == nullptr)
            break;
        const int x = LOSWORD(lParam);
        const int y = HISWORD(lParam);
        // The double click switches between the two views and draws at once, without waiting for a
        // paint message. A click that hits no lead changes nothing.
        if (!state->enlarged) {
            const int position = LeadPositionAt(x, y);
            if (position < 0)
                return 0;
            HDC hdc = GetClientDC(hDlg);
            DrawEnlargedLead(hdc, *state, position);
            ReleaseDC(hdc);
        } else if (x > 4 && x <= 672 && y > 60 && y < 600) {
            HDC hdc = GetClientDC(hDlg);
            DrawGridArea(hdc, 5, 61, 608, 540);
            DrawECGWave(hdc, *state, state->speedStep, state->gainStep);
            DrawSpeedGainText(hdc, *state, state->speedStep, state->gainStep);
            ReleaseDC(hdc);
            state->enlarged = false;
            // The next lead enlarged starts again at 40 mm/mV, whatever step was last in use.
            state->enlargedGainStep = 2;
        }
        return 0;
    }
    case MSG_KEYUP:
        switch (LOWORD(wParam)) {
        case 1:
        case 18:
        case 28:
            EndDialog(hDlg, 1);
            return 0;
        default:
            // Other keys go to the shared handler if one is set, and reach the default procedure
            // only when it does not take them.
            if (state != nullptr && state->input.commonKey && state->input.commonKey(hDlg, LOWORD(wParam)))
                return 0;
            break;
        }
        break;
    case kMsgEnlargedGainUp:
    case kMsgEnlargedGainDown:
        if (state != nullptr) {
            // The gain table has three steps; the step stays within it.
            state->enlargedGainStep =
                std::clamp(state->enlargedGainStep + (message == kMsgEnlargedGainUp ? 1 : -1), 0, 2);
            RECT nameRect {5, 61, 55, 111};
            InvalidateRect(hDlg, &nameRect, FALSE);
        }
        return 0;
    case MSG_COMMAND:
        // The dialog result tells how it was closed: the Return button gives 2, the keys above
        // give 1.
        if (LOWORD(wParam) == 1 || LOWORD(wParam) == 2) {
            EndDialog(hDlg, LOWORD(wParam));
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

int ShowResultDialog(HWND owner, const ResultScreenInput& input)
{
    auto state = std::make_unique<ResultScreenState>();
    state->input = input;
    // The analysis runs to its end before the dialog exists, so the first paint already finds a
    // complete state.
    LoadResultScreen(*state);
    CTRLDATA controls[] = {
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON, 861, 542, 128, 50, kReturnButton, "Return", 0, WS_EX_NONE}};
    DLGTEMPLATE dialog {WS_NONE,  WS_EX_NONE, 8,       0, kDialogWidth, kDialogHeight,
                        "Review", nullptr,    nullptr, 1, controls,     0};
    // The call returns only once EndDialog has been called, which is why the state, the template
    // and the controls can live in this function. Its value is the one passed to EndDialog.
    return DialogBoxIndirectParam(&dialog, owner, SeeResDlgProc, reinterpret_cast<LPARAM>(state.get()));
}
