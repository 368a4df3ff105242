/*
 * Runs a modal pop-up that draws ten electrode labels over a placement picture, coloured from two
 * status words. Opening it stores the words and then blocks in the dialog; later updates replace
 * the words and request a repaint, or end the dialog once both are 0. Painting copies the words
 * and has them turned into one state per electrode before the labels are drawn. The window handle
 * and the words are shared between threads under one lock, which is released before any drawing or
 * call that ends the dialog.
 */
#include "cart/shell/NotifyPopup.h"

#include "cart/acquisition/BoardLink.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/shell/DialogKit.h"

#include <mutex>
#include <string>

std::atomic<int> g_bNotifyShown {0};

namespace {

struct Electrode {
    const char* label1;
    const char* label2;
    RECT box;
};

// The order is fixed by the status words: index 0 belongs to bit 9 and index 9 to bit 0.
const Electrode kElectrodes[kElectrodeCount] = {
    {"LA", "L", {172, 438, 196, 475}},  {"LL", "F", {172, 473, 196, 493}},  {"RA", "R", {77, 446, 113, 466}},
    {"RL", "N", {77, 476, 113, 496}},   {"V1", "C1", {240, 360, 279, 378}}, {"V2", "C2", {299, 360, 338, 378}},
    {"V3", "C3", {358, 360, 397, 378}}, {"V4", "C4", {240, 380, 279, 418}}, {"V5", "C5", {299, 380, 338, 418}},
    {"V6", "C6", {358, 380, 397, 418}},
};

// What the open pop-up shows; the GUI thread and the acquisition screen's
// timer both reach it.
std::mutex g_lock;
HWND g_popup = HWND_NULL;
uint16_t g_off = 0;
uint16_t g_overload = 0;
// The pair of words that g_states was last worked out for; an unchanged pair skips that work on a
// repaint.
uint16_t g_lastOff = 0;
uint16_t g_lastOverload = 0;
uint8_t g_states[kElectrodeCount] = {};

const char* Label(int k)
{
    // Setting 1 selects the LA, V1 names; any other value selects the L, C1 names.
    return g_BkSettings.indicate == 1 ? kElectrodes[k].label1 : kElectrodes[k].label2;
}

LRESULT NotifyPopupProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG:
        SetWindowBkColor(hDlg, PIXEL_black);
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_popup = hDlg;
        }
        if (g_bNotifyShown == 0) {
            SetDlgItemText(hDlg, IDC_NOTIFY_RETURN, UiText(TextGroup::Buttons, "Return"));
            g_bNotifyShown = 1;
        }
        return 1; // the toolkit focuses "Return": Enter closes the picture

    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        DrawProgramBitmap(hdc, "res-color/placement_lost.bmp", 30, 50, 384, 442);
        uint16_t off, overload;
        {
            // Both words are copied under one hold of the lock, so a repaint never mixes an old
            // word with a new one.
            std::lock_guard<std::mutex> lock(g_lock);
            off = g_off;
            overload = g_overload;
        }
        DrawElectrodeStates(hdc, off, overload, MakePixel(250, 0, 0), MakePixel(250, 250, 0));
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_COMMAND:
        if (LOWORD(wParam) == IDC_NOTIFY_RETURN || LOWORD(wParam) == IDCANCEL) {
            g_bNotifyShown = 0;
            EndDialog(hDlg, IDC_NOTIFY_RETURN);
            return 0;
        }
        break;
    case MSG_DESTROY: {
        std::lock_guard<std::mutex> lock(g_lock);
        // Only this dialog's own handle is cleared; one stored since by another pop-up would be
        // kept.
        if (g_popup == hDlg)
            g_popup = HWND_NULL;
        break;
    }
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

void ElectrodeStatesFor(uint16_t off, uint16_t overload, uint8_t states[kElectrodeCount])
{
    for (int k = 0; k < kElectrodeCount; ++k) {
        // With off 0x0240 and overload 0x0040, bits 9 and 6 give states[0] and states[3] the value
        // 1: off wins where both words have the bit.
        const uint16_t bit = static_cast<uint16_t>(1u << (9 - k));
        states[k] = (off & bit) ? 1 : (overload & bit) ? 2 : 0;
    }
}

void DrawElectrodeStates(HDC hdc, uint16_t off, uint16_t overload, gal_pixel offColor, gal_pixel overloadColor)
{
    static const RECT kBlanks[6] = {{20, 457, 64, 519},   {250, 350, 288, 412}, {310, 350, 348, 412},
                                    {369, 350, 407, 412}, {84, 437, 122, 499},  {166, 437, 204, 499}};
    // The labels are drawn transparent, so they need a black ground first. The patches are corner
    // coordinates: {20, 457, 64, 519} fills 44 by 62.
    SetBrushColor(hdc, PIXEL_black);
    for (const RECT& r : kBlanks)
        FillBox(hdc, r.left, r.top, RECTW(r), RECTH(r));
    SetBkMode(hdc, BM_TRANSPARENT);
    if (off == 0 && overload == 0) {
        // g_states keeps its old content, but zeroing the remembered words makes the next non-zero
        // pair differ and so be worked out afresh.
        g_lastOff = g_lastOverload = 0;
        return;
    }
    if (off != g_lastOff || overload != g_lastOverload)
        ElectrodeStatesFor(off, overload, g_states);
    // State 3 is the RL (N) electrode. When it is off, an extra bracketed label appears at the
    // left: index 2, [RA] or [R], with g_blIsAds131 set, otherwise index 3, [RL] or [N].
    if (g_bIsAds1298 && g_states[3] == 1) {
        const std::string text = std::string("[") + Label(g_blIsAds131 ? 2 : 3) + "]";
        DrawCentredLine(hdc, text.c_str(), RECT {25, 465, 64, 504}, offColor);
    }
    for (int k = 0; k < kElectrodeCount; ++k) {
        const gal_pixel color = g_states[k] == 1 ? offColor : g_states[k] == 2 ? overloadColor : PIXEL_lightwhite;
        DrawCentredLine(hdc, Label(k), kElectrodes[k].box, color);
    }
    g_lastOff = off;
    g_lastOverload = overload;
}

int ShowNotifyPopup(HWND owner, uint16_t off, uint16_t overload)
{
    if (off == 0 && overload == 0) {
        g_bNotifyShown = 0;
        return 0;
    }
    {
        // Stored before the dialog opens, because its first paint reads them and the modal call
        // does not return until it closes.
        std::lock_guard<std::mutex> lock(g_lock);
        g_off = off;
        g_overload = overload;
    }
    CTRLDATA controls[] = {
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 240, 495, 96, 50, IDC_NOTIFY_RETURN, "Return", 0, 0},
    };
    // 550 high: at y 25 the whole pop-up and its button stand on the 600-line screen.
    DLGTEMPLATE dialog {WS_VISIBLE, 0, 289, 25, 435, 550, "", nullptr, nullptr, 1, controls, 0};
    // The previous arrow-key setting is kept and put back after the modal loop, so other dialogs
    // are not affected.
    const BOOL arrows = SetDialogArrowKeys(FALSE);
    DialogBoxIndirectParam(&dialog, owner, NotifyPopupProc, 0);
    SetDialogArrowKeys(arrows);
    return 0;
}

void UpdateNotifyPopup(uint16_t off, uint16_t overload)
{
    HWND popup;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        popup = g_popup;
        // The words are stored even when no pop-up is open.
        g_off = off;
        g_overload = overload;
    }
    if (popup == HWND_NULL)
        return;
    if (off == 0 && overload == 0) {
        g_bNotifyShown = 0;
        EndDialog(popup, IDC_NOTIFY_RETURN);
        return;
    }
    InvalidateRect(popup, nullptr, FALSE);
}

void CloseNotifyPopup()
{
    HWND popup;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // The handle is copied so that EndDialog runs unlocked: the MSG_DESTROY branch takes the
        // same mutex, which is not recursive.
        popup = g_popup;
    }
    if (popup != HWND_NULL)
        EndDialog(popup, IDC_NOTIFY_RETURN);
}
