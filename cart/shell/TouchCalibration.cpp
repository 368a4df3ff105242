/*
 * Gathers one tap on each of five crosses and turns them into a new calibration file. The dialog
 * procedure stores the taps in a CalState that lives in ShowTsCalDialog, and the fifth tap hands
 * them to Finish, which fits, composes, writes and reopens the device in that order. The taps have
 * already passed through the mapping in force, so the fit corrects that mapping and is applied
 * after it instead of replacing it. Targets and taps are kept in screen pixels, while painting and
 * mouse messages use the window's own coordinates.
 */
#include "cart/shell/TouchCalibration.h"

#include "cart/base/CartLog.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/CartPaths.h"
#include "cart/gui/TouchFilters.h"
#include "cart/shell/DialogKit.h"
#include "cart/shell/InputEngine.h"
#include "platform/AtomicFile.h"

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace {

// The window starts at (kX, kY) on the screen: painting subtracts this origin from a target and a
// tap adds it back. Both places must use the same values, or each fit would take in a constant
// shift.
constexpr int kX = 5;
constexpr int kY = 30;
constexpr int kW = 1004;
constexpr int kH = 570;
constexpr int kScreenW = 1024;
constexpr int kScreenH = 600;

// The cart's key board has no Esc: the hint names its Enter, which leaves
// as Esc on a USB keyboard does.
constexpr const char* kTouchCalibrationHint = "Touch the centre of the cross. Enter leaves.";

// next is the index of the cross to tap. At kCalibrationPoints no cross is drawn and no tap is
// accepted. result stays -1 until the new file is written.
struct CalState {
    CalibrationPoint targets[kCalibrationPoints] {};
    CalibrationPoint measured[kCalibrationPoints] {};
    int next = 0;
    int result = -1;
    const char* message = nullptr;
};

// Solves the 3 x 3 system m v = b by Cramer's rule. Results: false when m
// is (nearly) singular.
bool Solve3(const double m[3][3], const double b[3], double v[3])
{
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    if (std::fabs(d) < 1e-6)
        return false;
    // Unknown k is the determinant of m with its column k replaced by b, divided by the
    // determinant of m itself.
    for (int k = 0; k < 3; ++k) {
        double c[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                c[i][j] = j == k ? b[i] : m[i][j];
        v[k] = det(c) / d;
    }
    return true;
}

void DrawTarget(HDC hdc, int x, int y)
{
    SetPenColor(hdc, PIXEL_lightwhite);
    MoveTo(hdc, x - 20, y);
    LineTo(hdc, x + 20, y);
    MoveTo(hdc, x, y - 20);
    LineTo(hdc, x, y + 20);
    SetPenColor(hdc, PIXEL_red);
    Rectangle(hdc, x - 8, y - 8, x + 8, y + 8);
}

// Each step returns on failure before the next one starts, so a bad fit never reaches the file and
// the device is reopened only after a successful write.
void Finish(HWND hDlg, CalState& s)
{
    const std::string path = CartPath(CartPathId::TouchCalibration);
    TouchCalibrationCoefficients fit;
    if (!FitTouchCalibration(s.measured, s.targets, fit)) {
        s.message = "Calibration failed: tap the centre of each cross.";
        // Starts the round again at the first cross. All five measured points are overwritten
        // before the next fit, so the old ones need no clearing.
        s.next = 0;
        InvalidateRect(hDlg, nullptr, TRUE);
        return;
    }
    const TouchCalibrationCoefficients calibration = ComposeCalibration(fit, ReadTouchCalibration(path));
    if (!WriteTouchCalibration(path, calibration, kScreenW, kScreenH)) {
        s.message = "Calibration failed: the calibration file cannot be written.";
        // Keeps the index past the last cross, so the message stays up without a cross and further
        // taps are ignored; the user can only leave.
        s.next = kCalibrationPoints;
        InvalidateRect(hDlg, nullptr, TRUE);
        return;
    }
    CART_LOG("calibration written to %s\n", path.c_str());
    ReopenTouchDevice();
    // ShowTsCalDialog returns this field, not the code given to EndDialog, so it must be set
    // before the dialog ends.
    s.result = 0;
    EndDialog(hDlg, 0);
}

LRESULT TsCalDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until MSG_INITDIALOG has stored the pointer, which is why painting and taps test it
    // first.
    auto* s = static_cast<CalState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        s = reinterpret_cast<CalState*>(lParam);
        SetWindowUserData(hDlg, s);
        // On the 1024 x 600 screen these are (50, 50), (974, 50), (974, 550), (50, 550) and (512,
        // 300).
        CalibrationTargets(kScreenW, kScreenH, s->targets);
        if (!HasTouchDevice())
            s->message = "No touch screen found: nothing to calibrate.";
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        SetBrushColor(hdc, PIXEL_black);
        FillBox(hdc, 0, 0, kW, kH);
        SetBkMode(hdc, BM_TRANSPARENT);
        if (s != nullptr) {
            // The first target, screen (50, 50), is drawn at window position (45, 20), so the
            // upper arm of its cross just reaches the top row of the window.
            if (s->next < kCalibrationPoints && HasTouchDevice())
                DrawTarget(hdc, static_cast<int>(s->targets[s->next].x) - kX,
                           static_cast<int>(s->targets[s->next].y) - kY);
            const char* text = s->message ? s->message : kTouchCalibrationHint;
            DrawCentredLine(hdc, text, RECT {0, kH / 2 + 60, kW, kH / 2 + 100}, PIXEL_lightwhite);
        }
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_LBUTTONDOWN:
        if (s != nullptr && s->next < kCalibrationPoints && HasTouchDevice()) {
            // A tap at window position (45, 20) is stored as screen point (50, 50), the same
            // system the targets use.
            s->measured[s->next] = {static_cast<double>(LOSWORD(static_cast<uintptr_t>(lParam)) + kX),
                                    static_cast<double>(HISWORD(static_cast<uintptr_t>(lParam)) + kY)};
            // A failure message stays on the screen until the next accepted tap, after which the
            // hint returns.
            s->message = nullptr;
            // next is already 5 when Finish runs; Finish may set it back to 0 for another round.
            if (++s->next == kCalibrationPoints)
                Finish(hDlg, *s);
            else
                InvalidateRect(hDlg, nullptr, TRUE);
        }
        return 0;
    case MSG_KEYUP:
        if (LOWORD(wParam) == SCANCODE_ESCAPE || LOWORD(wParam) == SCANCODE_ENTER) {
            EndDialog(hDlg, -1);
            return 0;
        }
        break;
    case MSG_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, -1);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

void CalibrationTargets(int width, int height, CalibrationPoint targets[kCalibrationPoints])
{
    // Clockwise from the top left, then the centre. The fit pairs targets and taps by index, so
    // the order on the screen and in the arrays has to be the same.
    targets[0] = {50.0, 50.0};
    targets[1] = {width - 50.0, 50.0};
    targets[2] = {width - 50.0, height - 50.0};
    targets[3] = {50.0, height - 50.0};
    targets[4] = {width / 2.0, height / 2.0};
}

bool FitTouchCalibration(const CalibrationPoint measured[kCalibrationPoints],
                         const CalibrationPoint target[kCalibrationPoints], TouchCalibrationCoefficients& fit)
{
    // Normal equations of x' = c + a x + b y over the five points, once for
    // each screen axis.
    double m[3][3] = {};
    double bx[3] = {}, by[3] = {};
    // Each point adds the products of its row (1, x, y) to m and the row times the target to the
    // right-hand sides. Both axes share m because it depends on the measured points alone.
    for (int i = 0; i < kCalibrationPoints; ++i) {
        const double row[3] = {1.0, measured[i].x, measured[i].y};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += row[r] * row[c];
            bx[r] += row[r] * target[i].x;
            by[r] += row[r] * target[i].y;
        }
    }
    double vx[3], vy[3];
    // Five taps on one spot, or on one line, make m singular, and fit is then left untouched.
    if (!Solve3(m, bx, vx) || !Solve3(m, by, vy))
        return false;
    const double scale = static_cast<double>(kCalibrationScale);
    // The row begins with 1, so the solution is ordered offset, x, y, while the file wants x, y,
    // offset. A pure shift of 3 pixels to the right gives vx = {3, 1, 0} and is stored as a0 =
    // 65536, a1 = 0, a2 = 196608.
    fit.a[0] = std::llround(vx[1] * scale);
    fit.a[1] = std::llround(vx[2] * scale);
    fit.a[2] = std::llround(vx[0] * scale);
    fit.a[3] = std::llround(vy[1] * scale);
    fit.a[4] = std::llround(vy[2] * scale);
    fit.a[5] = std::llround(vy[0] * scale);
    fit.a[6] = kCalibrationScale;
    // A mapping that flattens the screen is no calibration.
    const double determinant = vx[1] * vy[2] - vx[2] * vy[1];
    // The determinant is the factor by which the mapping scales areas: 1 for the identity, near 0
    // when the screen collapses to a line. fit is already filled when this returns false, so
    // callers must go by the result.
    return std::fabs(determinant) > 1e-3;
}

TouchCalibrationCoefficients ComposeCalibration(const TouchCalibrationCoefficients& fit,
                                                const TouchCalibrationCoefficients& old)
{
    // As real matrices: p' = F (O p), each [a0 a1 a2; a3 a4 a5] / a6.
    const double fs = static_cast<double>(fit.a[6]);
    // A zero divisor in the old calibration counts as 1, which keeps the division defined.
    const double os = static_cast<double>(old.a[6] == 0 ? 1 : old.a[6]);
    double f[2][3], o[2][3];
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            f[r][c] = static_cast<double>(fit.a[r * 3 + c]) / fs;
            o[r][c] = static_cast<double>(old.a[r * 3 + c]) / os;
        }
    TouchCalibrationCoefficients out;
    const double scale = static_cast<double>(kCalibrationScale);
    for (int r = 0; r < 2; ++r) {
        // x-coefficient, y-coefficient, offset (file order a0 a1 a2).
        const double cx = f[r][0] * o[0][0] + f[r][1] * o[1][0];
        const double cy = f[r][0] * o[0][1] + f[r][1] * o[1][1];
        // The old offset passes through the fit's matrix before the fit's own offset is added.
        // With an x scale of 2, no y share, an old offset of 10 and a new one of 3, the result is
        // 2 * 10 + 3 = 23.
        const double offset = f[r][0] * o[0][2] + f[r][1] * o[1][2] + f[r][2];
        out.a[r * 3 + 0] = std::llround(cx * scale);
        out.a[r * 3 + 1] = std::llround(cy * scale);
        out.a[r * 3 + 2] = std::llround(offset * scale);
    }
    // The result is on the 65536 scale whatever divisor old had: an old coefficient of 1 over 1
    // under an identity fit becomes 65536 over 65536.
    out.a[6] = kCalibrationScale;
    return out;
}

TouchCalibrationCoefficients ReadTouchCalibration(const std::string& path)
{
    CLinearCalibration linear;
    // Starts as the identity through the member defaults, so a failed Load needs no further
    // handling.
    TouchCalibrationCoefficients c;
    if (linear.Load(path)) {
        for (int i = 0; i < 7; ++i)
            c.a[i] = linear.Coefficients()[i];
    }
    return c;
}

bool WriteTouchCalibration(const std::string& path, const TouchCalibrationCoefficients& c, int width, int height)
{
    // Seven 64-bit integers of up to 20 characters, two ints of up to 11, the separators and the
    // terminator need at most 172 bytes.
    char text[256];
    std::snprintf(text, sizeof text, "%lld %lld %lld %lld %lld %lld %lld %d %d\n", c.a[0], c.a[1], c.a[2], c.a[3],
                  c.a[4], c.a[5], c.a[6], width, height);
    std::string error;
    if (!WriteFileAtomically(path, text, &error, 0644)) {
        CART_LOG("cannot write %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    // A replaced file keeps its old mode; the calibration is never writable by others.
    return chmod(path.c_str(), 0644) == 0;
}

int ShowTsCalDialog(HWND owner)
{
    CTRLDATA controls[] = {
        {CTRL_STATIC, WS_CHILD, 0, 0, 1, 1, 4660, "", 0, 0},
    };
    DLGTEMPLATE dialog {WS_VISIBLE, 0, kX, kY, kW, kH, "TS CAL", nullptr, nullptr, 1, controls, 0};
    // The dialog procedure keeps a pointer to this local, which is valid because the modal call
    // returns only after the dialog has ended.
    CalState state;
    DialogBoxIndirectParam(&dialog, owner, TsCalDlgProc, reinterpret_cast<LPARAM>(&state));
    return state.result;
}
