/*
 * Runs the archive's modal dialogs (case list, patient form, search, delete and export box,
 * storage device, restore) and the screen of a running update. A dialog function builds its
 * control table and passes a state struct as the dialog parameter; the procedure stores that
 * pointer at MSG_INITDIALOG and finds it again through the window's user data, which is why it can
 * be null earlier. List commands change the ArchiveList or the query, ReloadArchiveState reads the
 * rows again, and an invalidate has them painted. The update screen takes its data from globals
 * under a lock instead, since progress is reported through a function that may run on another
 * thread.
 */
#include "cart/archive/ArchiveScreens.h"

#include "cart/archive/ArchiveCleanup.h"
#include "cart/archive/ArchiveCopy.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/CommonKeys.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/Settings.h"
#include "cart/base/ShellHooks.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/GuiControls.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Guards the update globals below. It is not recursive, so code holding it must not call a
// function here that takes it again, nor send a message whose handler does.
std::mutex g_updateLock;
std::string g_updateVersion;
int g_updateSize = 0;
UpdateProgressView g_updateProgress;
// The window told about progress: set when the update screen starts, cleared when it is destroyed.
// While it is null, reports are still recorded and the next screen shows them.
HWND g_updateWindow = HWND_NULL;

constexpr gal_pixel kStripBlue = MakePixel(0, 0, 160);
constexpr gal_pixel kScreenBack = MakePixel(0, 0, 64);
constexpr gal_pixel kRowBack = MakePixel(236, 236, 236);
constexpr gal_pixel kRowSelected = MakePixel(0, 96, 200);
constexpr gal_pixel kHeaderBack = MakePixel(64, 96, 160);

// Archive screen controls.
constexpr int kIdAdvanced = 0x802;
constexpr int kIdFirst = 0x803;
constexpr int kIdPageUp = 0x804;
constexpr int kIdPageDown = 0x805;
constexpr int kIdLast = 0x806;
constexpr int kIdReview = 0x807;
constexpr int kIdDelete = 0x808;
constexpr int kIdQuery = 0x809;
constexpr int kIdDeleteAll = 0x80A;
constexpr int kIdReload = 0x80C;
constexpr int kListLeft = 5;
constexpr int kListTop = 60;
// The list ends at x 5 + 967 = 972, where PaintArchiveScreen puts the scroll bar. A new width has
// to move the bar too.
constexpr int kListWidth = 967;

constexpr int kMsgExportDone = 0x3810; // posted by the export worker

// Draws one line, centred vertically in the box; format sets the horizontal place. DT_VCENTER
// works together with DT_SINGLELINE, so texts with line breaks need another way, as in
// ProjectValidateDialog.
void DrawCentred(HDC hdc, const char* text, int left, int top, int right, int bottom, gal_pixel colour,
                 UINT format = DT_CENTER)
{
    RECT r {left, top, right, bottom};
    SetTextColor(hdc, colour);
    SetBkMode(hdc, BM_TRANSPARENT);
    DrawText(hdc, text, -1, &r, format | DT_VCENTER | DT_SINGLELINE);
}

// A language text with its "\\n" turned into line breaks.
std::string MultiLineText(const char* key)
{
    std::string text;
    for (const char* c = ArchiveText(key); *c != '\0'; ++c) {
        // Looking at c[1] stays inside the string: behind the last character it meets the closing
        // zero, so a single backslash at the end is copied as it is.
        if (c[0] == '\\' && c[1] == 'n') {
            text.push_back('\n');
            ++c;
        } else {
            text.push_back(*c);
        }
    }
    return text;
}

// Top edge of row band i; i may be kArchivePageRows, which gives the bottom of the last band.
// Multiplying before dividing keeps the rounding from adding up: the 54.5 pixel rows start at 98,
// 152, 207 and so on, and the page ends at 534. Painting and hit testing both use it, so a press
// lands on the row seen.
int RowTop(int i)
{
    return kListTop + 38 + (436 * i) / kArchivePageRows;
}

void SetCommonTexts(HWND hDlg, std::initializer_list<std::pair<int, const char*>> texts)
{
    for (const auto& [id, key] : texts)
        SetDlgItemText(hDlg, id, ArchiveText(key));
}

// Reads a number field as 0 to maximum. An empty field, or one that doesn't start with a number,
// counts as 0, the record's value for "not given". ReadRecord narrows the result to the member's
// type, so maximum has to fit that type.
int ParseNumber(HWND hDlg, int id, int maximum)
{
    char text[16] = "";
    GetDlgItemText(hDlg, id, text, sizeof text);
    return std::clamp(std::atoi(text), 0, maximum);
}

// The counterpart of ParseNumber: 0 leaves the field empty, and an empty field reads back as 0, so
// a value not given survives showing and saving.
void SetNumber(HWND hDlg, int id, int value)
{
    char text[16] = "";
    if (value != 0)
        std::snprintf(text, sizeof text, "%d", value);
    SetDlgItemText(hDlg, id, text);
}

// Replaces a menu's items with the texts of keys, in their order. The item's index is what goes
// into the record (sex 1 is Male, 2 is Female), so reordering the keys would change the meaning of
// stored cases. The reset keeps items from being added twice.
void FillMenu(HWND hDlg, int id, std::initializer_list<const char*> keys)
{
    SendDlgItemMessage(hDlg, id, MBM_RESETCTRL, 0, 0);
    for (const char* key : keys) {
        MENUBUTTONITEM item {ArchiveText(key), 0};
        SendDlgItemMessage(hDlg, id, MBM_ADDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    }
}

// ---------------------------------------------------------------- patient

struct PatientDialogState {
    // The caller's record. The dialog shows it and writes it back when OK or Review ends the
    // dialog; in a search it holds the conditions.
    PatientInfo* patient = nullptr;
    // 0 for a new recording (Start and Cancel), 1 for a stored case (Review, Save and Close), any
    // other value for a form with Close alone. Not used in a search.
    int mode = 0;
    bool search = false;
    int commonKeyMark = 0;
    bool rewriting = false; // a check is rewriting a field
};

constexpr int kIdCaseId = 0x901;
constexpr int kIdName = 0x902;
constexpr int kIdSex = 0x903;
constexpr int kIdRace = 0x904;
constexpr int kIdAge = 0x905;
constexpr int kIdHeight = 0x906;
constexpr int kIdWeight = 0x907;
constexpr int kIdDia = 0x908;
constexpr int kIdSys = 0x909;
constexpr int kIdPace = 0x90A;
constexpr int kIdAdd6 = 0x90B;
constexpr int kIdOk = 0x2001;
constexpr int kIdCancel = 0x2002;
constexpr int kIdOpenReview = 0x2007;
constexpr int kIdClear = 0x2008;
constexpr int kIdAnd = 0x2009;
constexpr int kIdOr = 0x200A;

// The number fields with their upper limits.
struct NumberField {
    int id;
    int maximum;
};
// The limits fit the record's members: up to 255 in a byte, the weight's 500 in 16 bits.
// ReadRecord states the same limits once more, so a change belongs in both places.
constexpr NumberField kNumberFields[] = {
    {kIdAge, 200}, {kIdHeight, 255}, {kIdWeight, 500}, {kIdSys, 255}, {kIdDia, 255},
};
constexpr int kPatientEdits[] = {kIdCaseId, kIdName, kIdAge, kIdHeight, kIdWeight, kIdSys, kIdDia};

// Results: the field's upper limit; -1 for a text field.
int NumberFieldMaximum(int id)
{
    for (const NumberField& f : kNumberFields)
        if (f.id == id)
            return f.maximum;
    return -1;
}

bool IsPatientEdit(int id)
{
    return std::find(std::begin(kPatientEdits), std::end(kPatientEdits), id) != std::end(kPatientEdits);
}

// Gives the field's text, cut to 31 characters; the check of the number fields uses it, and those
// take three.
std::string FieldText(HWND hDlg, int id)
{
    char text[32] = "";
    GetDlgItemText(hDlg, id, text, sizeof text);
    return text;
}

// Reads the leading digits as a number: empty or other text gives 0, a negative value becomes 0.
// The upper bound makes the long fit an int and still lies above the field limits, so a too large
// entry is recognised as such.
int FieldValue(const std::string& text)
{
    return static_cast<int>(std::clamp<long>(std::strtol(text.c_str(), nullptr, 10), 0, 100000));
}

std::string NumberText(int value)
{
    return value > 0 ? std::to_string(value) : std::string();
}

// The live check of a number field: what it shows for the text typed into
// it. Values above the field's limit show the limit, 0 shows nothing,
// leading zeros go; the systolic and diastolic fields also keep the
// diastolic value from exceeding a given systolic one.
std::string CheckedNumberText(int id, const std::string& text, const std::string& systolic,
                              const std::string& diastolic)
{
    // An empty field stays empty, so the user can clear it even when the other pressure value is
    // set.
    if (text.empty())
        return text;
    const int value = FieldValue(text);
    const int maximum = NumberFieldMaximum(id);
    // A systolic value below the diastolic one is raised to it: with diastolic 80, "70" and "0"
    // both become "80". A 1 is let through here, so "1" stays "1".
    if (id == kIdSys) {
        const int d = FieldValue(diastolic);
        if ((value < d && value > 1) || (value == 0 && d > 0))
            return diastolic;
    } else if (id == kIdDia) {
        // The systolic text may itself be above its limit, so it is capped before it serves as a
        // bound. With systolic 120 a diastolic "130" becomes "120"; without a systolic value s is
        // 0 and nothing is bounded.
        const int s = std::min(FieldValue(systolic), 255);
        if (value >= 2 && value > s && s >= 1)
            return std::to_string(s);
    }
    // Going through a number drops leading zeros: "007" gives "7", "0" gives an empty text, and an
    // age of "300" gives "200". A text field's maximum of -1 would empty the field, so CheckField
    // turns those away first.
    return NumberText(std::min(value, maximum));
}

// Paints the title strip and the labels beside the edits. The positions repeat those in the
// control tables of PatientInfoDialog and QueryDialog; moving a control there means moving its
// label here.
void PaintPatientLabels(HDC hdc, bool search)
{
    SetBrushColor(hdc, kStripBlue);
    FillBox(hdc, 0, 0, 419, 30);
    const gal_pixel text = PIXEL_black;
    const char* id = ArchiveText("ID");
    std::string idLabel = id;
    // The star marks the ID as required. In mode 0, PatientDlgProc refuses an empty ID under the
    // same setting.
    if (!search && g_BkSettings.inputcontrol)
        idLabel += "*";
    // The search has no race row, so what stands below it moves up by one row of 55 pixels: the
    // height from 255 to 200, the pressures from 310 to 255, as in QueryDialog's table.
    const int shift = search ? -55 : 0;
    DrawCentred(hdc, idLabel.c_str(), 16, 35, 84, 85, text, DT_RIGHT);
    DrawCentred(hdc, ArchiveText("Name"), 16, 90, 84, 140, text, DT_RIGHT);
    DrawCentred(hdc, ArchiveText("Age"), 16, 145, 84, 195, text, DT_RIGHT);
    DrawCentred(hdc, ArchiveText("Sex"), 137, 145, 256, 195, text, DT_RIGHT);
    if (!search)
        DrawCentred(hdc, ArchiveText("Race"), 6, 200, 84, 250, text, DT_RIGHT);
    DrawCentred(hdc, ArchiveText("Height"), 6, 255 + shift, 84, 305 + shift, text, DT_RIGHT);
    DrawCentred(hdc, "cm", 149, 255 + shift, 200, 305 + shift, text, DT_LEFT);
    DrawCentred(hdc, ArchiveText("Weight"), 194, 255 + shift, 262, 305 + shift, text, DT_RIGHT);
    DrawCentred(hdc, "kg", 353, 255 + shift, 428, 305 + shift, text, DT_LEFT);
    DrawCentred(hdc, ArchiveText("SYS/DIA"), 16, 310 + shift, 127, 360 + shift, text, DT_RIGHT);
    DrawCentred(hdc, "/", 192, 310 + shift, 210, 360 + shift, text);
    DrawCentred(hdc, "mmHg", 269, 310 + shift, 434, 360 + shift, text, DT_LEFT);
}

// Puts the record into the controls. The menus must have been filled before, or there is no item
// to select. A stored sex or race above the menu's range shows as the last item.
void ShowRecord(HWND hDlg, const PatientInfo& patient, bool search)
{
    SetDlgItemText(hDlg, kIdCaseId, patient.szCaseID);
    SetDlgItemText(hDlg, kIdName, patient.szName);
    SetNumber(hDlg, kIdAge, patient.iAge);
    SetNumber(hDlg, kIdHeight, patient.iHeight);
    SetNumber(hDlg, kIdWeight, patient.iWeight);
    SetNumber(hDlg, kIdSys, patient.iSys);
    SetNumber(hDlg, kIdDia, patient.iDia);
    SendDlgItemMessage(hDlg, kIdSex, MBM_SETCURITEM, std::min<int>(patient.iSex, 2), 0);
    if (!search)
        SendDlgItemMessage(hDlg, kIdRace, MBM_SETCURITEM, std::min<int>(patient.iRace, 4), 0);
}

// Takes the controls over into the record and leaves the members the form doesn't show as they
// are. Callers therefore pass a copy of the full record, not an empty one.
void ReadRecord(HWND hDlg, PatientInfo& patient, bool search)
{
    GetDlgItemText(hDlg, kIdCaseId, patient.szCaseID, sizeof patient.szCaseID);
    GetDlgItemText(hDlg, kIdName, patient.szName, sizeof patient.szName);
    patient.iAge = static_cast<uint8_t>(ParseNumber(hDlg, kIdAge, 200));
    patient.iHeight = static_cast<uint8_t>(ParseNumber(hDlg, kIdHeight, 255));
    patient.iWeight = static_cast<uint16_t>(ParseNumber(hDlg, kIdWeight, 500));
    patient.iSys = static_cast<uint8_t>(ParseNumber(hDlg, kIdSys, 255));
    patient.iDia = static_cast<uint8_t>(ParseNumber(hDlg, kIdDia, 255));
    // The diastolic value never exceeds a given systolic one.
    if (patient.iSys != 0 && patient.iDia > patient.iSys)
        patient.iDia = patient.iSys;
    const LRESULT sex = SendDlgItemMessage(hDlg, kIdSex, MBM_GETCURITEM, 0, 0);
    // An answer outside the menu, such as a negative error code, becomes 0, the blank item.
    patient.iSex = static_cast<uint8_t>(std::clamp<LRESULT>(sex, 0, 2));
    // The search dialog has neither a race menu nor a pace box, so asking for them there would
    // read controls that don't exist.
    if (!search) {
        const LRESULT race = SendDlgItemMessage(hDlg, kIdRace, MBM_GETCURITEM, 0, 0);
        patient.iRace = static_cast<uint8_t>(std::clamp<LRESULT>(race, 0, 4));
        patient.iPace = SendDlgItemMessage(hDlg, kIdPace, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    }
}

// Applies a number field's live check (the search dialog checks only the
// age).
void CheckField(HWND hDlg, PatientDialogState& state, int id)
{
    // Text fields have no maximum and are left alone. The rewriting flag stops the recursion:
    // setting the text below can bring a change notice, which leads back to this function while
    // the first call is still at work.
    if (NumberFieldMaximum(id) < 0 || (state.search && id != kIdAge) || state.rewriting)
        return;
    const std::string text = FieldText(hDlg, id);
    // Both pressures are read from the dialog as they stand now, since a change of one is judged
    // against the other's present text.
    const std::string checked = CheckedNumberText(id, text, FieldText(hDlg, kIdSys), FieldText(hDlg, kIdDia));
    if (checked != text) {
        state.rewriting = true;
        SetDlgItemText(hDlg, id, checked.c_str());
        state.rewriting = false;
    }
}

// Edits one field on the shell's on-screen keyboard: texts on the full
// keyboard, numbers on the digits, kept within the field's limit.
void EditField(HWND hDlg, PatientDialogState& state, int id)
{
    // A missing or disabled field is not edited. Without a keyboard hook from the shell the field
    // still gets the focus.
    const HWND field = GetDlgItem(hDlg, id);
    if (field == HWND_NULL || field == HWND_INVALID || !IsWindowEnabled(field))
        return;
    SetFocus(field);
    const ShellHooks hooks = GetShellHooks();
    if (!hooks.editField)
        return;
    const int maximum = NumberFieldMaximum(id);
    if (maximum < 0)
        hooks.editField(hDlg, id, 0, 0, 0);
    else
        hooks.editField(hDlg, id, 1, maximum, 0);
    // What the keyboard left in the field gets the same check as typed text. The hook is told the
    // field's own limit, but not the relation between the two pressures.
    CheckField(hDlg, state, id);
}

// The edit whose touch area holds the point (dialog coordinates): the
// edit widened by 30 pixels to the left, the weight field to the right.
int EditAt(HWND hDlg, int x, int y)
{
    // The first match wins, so the order of kPatientEdits matters where widened areas overlap: the
    // diastolic field at x 210 reaches left to 180, the systolic one ends at 192, and a point
    // between them gives the systolic field.
    for (int id : kPatientEdits) {
        const HWND field = GetDlgItem(hDlg, id);
        if (field == HWND_NULL || field == HWND_INVALID || !IsWindowVisible(field))
            continue;
        RECT r;
        GetWindowRect(field, &r);
        if (id == kIdWeight)
            r.right += 30;
        else
            r.left -= 30;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return id;
    }
    // 0 means no edit; the edits' identities start at 0x901, so the two can't be confused.
    return 0;
}

// Serves the patient form and the search form, told apart by state->search. It ends with 1 for OK,
// 0x2007 (kIdOpenReview) for Review and 2 for cancel; OpenCase and Command act on these numbers.
LRESULT PatientDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = static_cast<PatientDialogState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG: {
        state = reinterpret_cast<PatientDialogState*>(lParam);
        SetWindowUserData(hDlg, state);
        FillMenu(hDlg, kIdSex, {" ", "Male", "Female"});
        SendDlgItemMessage(hDlg, kIdCaseId, EM_LIMITTEXT, 16, 0);
        SendDlgItemMessage(hDlg, kIdName, EM_LIMITTEXT, 18, 0);
        // Three digits are enough for the largest limit, 500.
        for (int id : {kIdAge, kIdHeight, kIdWeight, kIdSys, kIdDia})
            SendDlgItemMessage(hDlg, id, EM_LIMITTEXT, 3, 0);
        if (state->search) {
            SetCommonTexts(hDlg, {{kIdAnd, "Cond.And"},
                                  {kIdOr, "Cond.Or"},
                                  {kIdClear, "Clear"},
                                  {kIdOk, "Select"},
                                  {kIdCancel, "Close"}});
            SendDlgItemMessage(hDlg, kIdOr, BM_SETCHECK, BST_CHECKED, 0);
            // A search has no case identity, so the first byte of szID carries how the conditions
            // combine: 1 for Or, 0 for And. It starts as Or to agree with the button checked just
            // above.
            state->patient->szID[0] = 1;
        } else {
            FillMenu(hDlg, kIdRace, {" ", "Caucasian", "Black", "Oriental", "Other"});
            SetCommonTexts(hDlg, {{kIdPace, "Pace"}, {kIdAdd6, "Add 6"}});
            if (state->mode == 1) {
                SetCommonTexts(hDlg, {{kIdOpenReview, "Review"}, {kIdOk, "Save"}, {kIdCancel, "Close"}});
                ShowWindow(GetDlgItem(hDlg, kIdOpenReview), SW_SHOW);
                SendDlgItemMessage(hDlg, kIdPace, BM_SETCHECK, state->patient->iPace ? BST_CHECKED : BST_UNCHECKED, 0);
                const std::string recg = GetArchiveDir() + state->patient->szID + ".recg";
                // The box is checked when the case has a ".recg" file. The identity has to be a
                // bare name before the disk is asked, for it becomes part of the path.
                SendDlgItemMessage(
                    hDlg, kIdAdd6, BM_SETCHECK,
                    IsBareName(state->patient->szID) && StatFileExists(recg.c_str()) ? BST_CHECKED : BST_UNCHECKED, 0);
                // Both boxes are for viewing in a stored case. ReadRecord still reads the disabled
                // pace box, so it has to be set from the record above, or saving would lose the
                // flag.
                EnableWindow(GetDlgItem(hDlg, kIdPace), FALSE);
                EnableWindow(GetDlgItem(hDlg, kIdAdd6), FALSE);
            } else if (state->mode == 0) {
                SetCommonTexts(hDlg, {{kIdOk, "Start"}, {kIdCancel, "Cancel"}});
                // A new patient starts with the race chosen last time, limited to the menu's five
                // items. This has to happen before ShowRecord, which puts it into the menu.
                state->patient->iRace = static_cast<uint8_t>(std::clamp(g_Settings.lastrace, 0, 4));
            } else {
                // The form offers one way out: the OK button, named Close. It still takes the path
                // of kIdOk below, so the fields are written back to the caller's record.
                SetCommonTexts(hDlg, {{kIdOk, "Close"}});
                ShowWindow(GetDlgItem(hDlg, kIdCancel), SW_HIDE);
                EnableWindow(GetDlgItem(hDlg, kIdCancel), FALSE);
            }
        }
        // Comes after the menus are filled and the race is preset, as it selects menu items from
        // the record.
        ShowRecord(hDlg, *state->patient, state->search);
        SetFocus(GetDlgItem(hDlg, kIdCaseId));
        return 0;
    }
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        if (state != nullptr) {
            PaintPatientLabels(hdc, state->search);
            std::string title = state->search ? ArchiveText("Select Conditions")
                                              : std::string("[ ") + state->patient->szDateTime + " ]";
            DrawCentred(hdc, title.c_str(), 0, 0, 419, 30, PIXEL_lightwhite);
        }
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_LBUTTONDOWN: {
        if (state == nullptr)
            break;
        // Touches beside an edit arrive here, not at the control. EditAt widens the edits so that
        // a near miss still opens the keyboard.
        const int id = EditAt(hDlg, LOSWORD(lParam), HISWORD(lParam));
        if (id != 0) {
            EditField(hDlg, *state, id);
            return 0;
        }
        break;
    }
    case MSG_COMMAND: {
        const int id = LOWORD(wParam);
        if (state == nullptr)
            break;
        if (IsPatientEdit(id)) {
            const int code = HIWORD(wParam);
            // A click or Enter in an edit opens the keyboard; a change of its text, from whatever
            // source, runs the live check.
            if (code == EN_CLICKED || code == EN_ENTER)
                EditField(hDlg, *state, id);
            else if (code == EN_CHANGE)
                CheckField(hDlg, *state, id);
            return 0;
        }
        if (id == kIdAnd || id == kIdOr) {
            // The choice goes straight into the caller's record, so the copy taken at OK already
            // holds it. The other radio button is unchecked here by hand.
            state->patient->szID[0] = id == kIdOr ? 1 : 0;
            SendDlgItemMessage(hDlg, id == kIdOr ? kIdAnd : kIdOr, BM_SETCHECK, BST_UNCHECKED, 0);
            return 0;
        }
        // Empties the conditions but leaves the And/Or choice as it is.
        if (id == kIdClear) {
            for (int edit : {kIdCaseId, kIdName, kIdAge, kIdHeight, kIdWeight, kIdSys, kIdDia})
                SetDlgItemText(hDlg, edit, "");
            SendDlgItemMessage(hDlg, kIdSex, MBM_SETCURITEM, 0, 0);
            return 0;
        }
        if (id == kIdOk || id == kIdOpenReview) {
            // The fields are read into a copy, so a refused OK leaves the caller's record
            // unchanged. The copy also keeps members that have no control, such as szID and
            // szDateTime.
            PatientInfo edited = *state->patient;
            ReadRecord(hDlg, edited, state->search);
            if (!state->search && state->mode == 0 && g_BkSettings.inputcontrol && edited.szCaseID[0] == '\0')
                return 0; // the ID is mandatory
            // Remembers the race as the preset for the next new patient. Saving a stored case
            // (mode 1) doesn't touch it.
            if (!state->search && state->mode != 1) {
                g_Settings.lastrace = edited.iRace;
                CART_LOG("lastrace:%d\n", g_Settings.lastrace);
            }
            *state->patient = edited;
            EndDialog(hDlg, id == kIdOk ? 1 : kIdOpenReview);
            return 0;
        }
        if (id == kIdCancel || id == IDCANCEL) {
            EndDialog(hDlg, 2);
            return 0;
        }
        break;
    }
    case MSG_KEYUP:
        // Key code 18 goes through the OK button's command, so the check for a required ID applies
        // to it as well.
        if (LOWORD(wParam) == 18) {
            SendMessage(hDlg, MSG_COMMAND, kIdOk, 0);
            return 0;
        }
        if (state != nullptr && HandleCommonKeyUp(hDlg, wParam, lParam, state->commonKeyMark))
            return 0;
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// ---------------------------------------------------------------- verify

struct VerifyState {
    // 0 asks before something is deleted, 1 offers and runs the export of the archive.
    int mode = 0;
    // Set by the dialog when it closes; the worker hands its address to ExportArchive. Atomic,
    // since two threads use it.
    std::atomic<bool> stop {false};
    // Set before the worker starts and cleared by the worker near its end. While it is set,
    // another "Yes" starts nothing.
    std::atomic<bool> running {false};
    // Has to be joined before this struct goes away: the thread works with its members, and
    // destroying a joinable std::thread ends the program.
    std::thread worker;
    bool copying = false;                   // what the box shows; the worker's flag drops before its end is posted
    std::optional<ArchiveCopyResult> ended; // of the last export
    int commonKeyMark = 0;
};

constexpr int kIdVerifyText = 3;

// The export box's text and buttons as its state offers them.
void ShowExportButtons(HWND hDlg, const ExportBox& box)
{
    SetDlgItemText(hDlg, kIdVerifyText, MultiLineText(box.text).c_str());
    const HWND yes = GetDlgItem(hDlg, 1);
    ShowWindow(yes, box.offerYes ? SW_SHOW : SW_HIDE);
    EnableWindow(yes, box.offerYes);
    SetDlgItemText(hDlg, 2, ArchiveText(box.otherButton));
    SetFocus(GetDlgItem(hDlg, box.focusYes ? 1 : 2));
    // The title is painted in MSG_PAINT, not held by a control, so a new state shows there only
    // after a repaint.
    InvalidateRect(hDlg, nullptr, TRUE);
}

std::string OemArchiveName()
{
    char name[50] = "";
    // An answer other than 0 means no name was read; the export then gets an empty one.
    if (ReadOemValue("ARCHIVE", false, name, sizeof name) != 0)
        return "";
    return name;
}

// Runs the question before a delete and, in mode 1, the export. Button 1 ends a delete question
// with 1; in mode 1 it starts the worker and the box stays open. The worker reports back through
// kMsgExportDone, so the controls are changed by the dialog's own thread alone.
LRESULT VerifyDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = static_cast<VerifyState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        state = reinterpret_cast<VerifyState*>(lParam);
        SetWindowUserData(hDlg, state);
        SetCommonTexts(hDlg, {{1, "Yes"}, {2, "No"}});
        SetDlgItemText(
            hDlg, kIdVerifyText,
            MultiLineText(state->mode == 1 ? ExportBoxOf(false, std::nullopt).text : "Are you sure?\\nCann't Recovery!")
                .c_str());
        // The answer stands at "No" until the user moves to "Yes": Enter at
        // once, or after a Right, deletes nothing.
        SetFocus(GetDlgItem(hDlg, 2));
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        if (state != nullptr) {
            SetBrushColor(hdc, kStripBlue);
            FillBox(hdc, 1, 1, 225, 28);
            // The export's title tells the state its text (a control) tells.
            const char* title = state->mode == 1 ? ExportBoxOf(state->copying, state->ended).title : "Delete";
            DrawCentred(hdc, ArchiveText(title), 1, 1, 226, 29, PIXEL_lightwhite);
        }
        EndPaint(hDlg, hdc);
        return 0;
    }
    case kMsgExportDone:
        if (state != nullptr) {
            // The worker posts this message as its last act, so the join is short. It also frees
            // state->worker for another try: assigning to a std::thread that is still joinable
            // ends the program.
            if (state->worker.joinable())
                state->worker.join();
            const auto result = static_cast<ArchiveCopyResult>(wParam);
            state->copying = false;
            // A stopped export shows no result, because stop is set on the way out of the dialog.
            // Any other result is kept, as the title is painted from it.
            if (result != ArchiveCopyResult::Stopped) {
                // A failure may be tried again into a new folder; a
                // finished export leaves only the box to close.
                state->ended = result;
                ShowExportButtons(hDlg, ExportBoxOf(false, state->ended));
            }
        }
        return 0;
    case MSG_COMMAND: {
        const int id = LOWORD(wParam);
        if (state == nullptr || (id != 1 && id != 2 && id != IDCANCEL))
            break;
        if (id == 1 && state->mode == 1) {
            if (state->running)
                return 0;
            state->running = true;
            // Cleared before the thread starts, so an earlier stop doesn't end the new export at
            // once.
            state->stop = false;
            state->copying = true;
            state->ended.reset();
            ShowExportButtons(hDlg, ExportBoxOf(true, state->ended));
            // Paths, name and disk state are gathered here and captured by value. The worker then
            // needs no settings, which the dialog's thread could change meanwhile.
            const std::string source = GetArchiveDir();
            const std::string mountPoint = CartPath(CartPathId::UsbMountPoint);
            const std::string oem = OemArchiveName();
            // With the archive on the disk, the disk is there already.
            const bool diskPresent = g_Settings.storagedevice == 1 || UsbDiskMounted();
            // The lambda holds a plain pointer to the state on VerifyDialog's stack, so the dialog
            // must not return before the worker is joined. Without a disk it reports NoDestination
            // by the same route as a real export. The sync precedes the message, so the end isn't
            // announced while written data waits in the system's buffers.
            state->worker = std::thread([hDlg, state, source, mountPoint, oem, diskPresent] {
                std::string folder;
                const ArchiveCopyResult result = diskPresent
                                                     ? ExportArchive(source, mountPoint, oem, &state->stop, &folder)
                                                     : ArchiveCopyResult::NoDestination;
                ::sync();
                state->running = false;
                PostMessage(hDlg, kMsgExportDone, static_cast<WPARAM>(result), 0);
            });
            return 0;
        }
        // "No", "Close" or cancel during an export asks the worker to stop and waits for it. The
        // dialog answers nothing until ExportArchive returns.
        if (id != 1 && state->worker.joinable()) {
            state->stop = true;
            state->worker.join();
        }
        // Callers delete on 1 and on nothing else, so cancel is folded into 2.
        EndDialog(hDlg, id == 1 ? 1 : 2);
        return 0;
    }
    case MSG_KEYUP:
        if (state != nullptr && HandleCommonKeyUp(hDlg, wParam, lParam, state->commonKeyMark))
            return 0;
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// ---------------------------------------------------------------- archive

struct ArchiveDialogState {
    // What PaintArchiveScreen shows: the rows, the query they came from, the total and the storage
    // in use.
    ArchiveScreenState screen;
    // The row to select at the start, counted from 0; a negative number selects none in
    // particular.
    int startRow = -1;
    // False while a dialog opened from this one is in front. A double click then still selects a
    // row but opens no case.
    bool front = true;
    int commonKeyMark = 0;
};

// Opens the selected case: with askFirst through the patient form, otherwise straight in the
// review. The record travels in g_Patient, as ReviewDialog is handed nothing but the window.
void OpenCase(HWND hDlg, ArchiveDialogState& state, bool askFirst)
{
    ArchiveList& list = state.screen.list;
    if (!list.HasSelection())
        return;
    g_Patient = list.rows[static_cast<size_t>(list.selected)];
    state.front = false;
    // Preset to the form's "Review" answer, so a call without the form takes the same path as the
    // form's Review button.
    int answer = 0x2007;
    if (askFirst)
        answer = PatientInfoDialog(hDlg, &g_Patient, 1, -1, -1);
    if (answer == 1 || answer == 0x2007) {
        // Save and Review both store the form's edits; Close gives 2 and leaves the database
        // alone. Without the form there is nothing to store.
        if (askFirst) {
            CART_LOG("saved!\n");
            UpdatePatientInfo(&g_Patient);
        }
        // The rows are read again before the review opens, so the list behind it already has the
        // saved data. Reloading replaces list.rows, which is why the case was copied first.
        ReloadArchiveState(state.screen);
        InvalidateRect(hDlg, nullptr, FALSE);
        if (answer == 0x2007)
            ReviewDialog(hDlg);
    }
    state.front = true;
    InvalidateRect(hDlg, nullptr, FALSE);
}

// Shows the four extra operations and gives the chosen button's place from 0 to 3, or -1 on
// cancel. Command acts on 0 to 2; 3 is Return and does nothing more.
int AdvancedMenu(HWND owner)
{
    CTRLDATA controls[] = {
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 3, 3, 143, 43, 0x10, ArchiveText("List All"), 0,
         WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 3, 46, 143, 43, 0x11, ArchiveText("Export"), 0,
         WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 3, 89, 143, 43, 0x12, ArchiveText("Storage device"), 0,
         WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 3, 132, 143, 43, 0x13, ArchiveText("Return"), 0,
         WS_EX_NONE},
    };
    DLGTEMPLATE dialog {WS_BORDER, WS_EX_NONE, 13, 358, 149, 178, "Adv Operations", nullptr, nullptr, 4, controls, 0};
    const int answer = DialogBoxIndirectParam(
        &dialog, owner,
        [](HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == MSG_COMMAND && LOWORD(wParam) >= 0x10 && LOWORD(wParam) <= 0x13) {
                // The buttons are numbered 0x10 to 0x13 in the order shown, so 0x12 (Storage
                // device) gives 2.
                EndDialog(hDlg, LOWORD(wParam) - 0x10);
                return 0;
            }
            if (message == MSG_COMMAND && LOWORD(wParam) == IDCANCEL) {
                EndDialog(hDlg, -1);
                return 0;
            }
            return DefaultDialogProc(hDlg, message, wParam, lParam);
        },
        0);
    return answer;
}

// Carries out an archive button. Cases that break get the list repainted at the end; those that
// return have changed nothing, have repainted it themselves or have closed the dialog.
void Command(HWND hDlg, ArchiveDialogState& state, int id)
{
    ArchiveList& list = state.screen.list;
    switch (id) {
    case kIdFirst:
        list.FirstPage();
        break;
    case kIdPageUp:
        list.PageUp();
        break;
    case kIdPageDown:
        list.PageDown();
        break;
    case kIdLast:
        list.LastPage();
        break;
    case kIdReview:
        OpenCase(hDlg, state, true);
        return;
    case kIdDelete: {
        if (!list.HasSelection())
            return;
        // A copy, not a reference: the verify dialog handles messages while it is open, and the
        // identity must hold whatever happens to list.rows meanwhile.
        const PatientInfo row = list.rows[static_cast<size_t>(list.selected)];
        state.front = false;
        if (VerifyDialog(hDlg, 0) == 1) {
            if (DeletePatientInfo(row.szID) != 1)
                CART_LOG("delete of the row failed\n");
            DeleteCaseFiles(row.szID);
            ::sync();
            // The row above takes the selection, and the page moves up when that row lies before
            // it: deleting row 8 with the page at 8 puts both at 7. Deleting row 0 stays at 0.
            list.selected = std::max(list.selected - 1, 0);
            if (list.selected < list.top)
                list.top = list.selected;
            state.screen.query = PatientQuery(); // a search is dropped
            ReloadArchiveState(state.screen);
        }
        state.front = true;
        break;
    }
    case kIdQuery: {
        PatientInfo condition {};
        state.front = false;
        if (QueryDialog(hDlg, &condition) == 1) {
            // The query is kept in the state, so a later reload, such as after saving a case,
            // repeats the search. Leaving the dialog without Select keeps the former one.
            state.screen.query = BuildPatientQuery(&condition);
            ReloadArchiveState(state.screen);
            list.FirstPage();
        }
        state.front = true;
        break;
    }
    case kIdDeleteAll:
        state.front = false;
        if (VerifyDialog(hDlg, 0) == 1) {
            DeleteAllPatients();
            // An empty query replaces the search, so the reload reads without conditions.
            state.screen.query = PatientQuery();
            ReloadArchiveState(state.screen);
            list.FirstPage();
        }
        state.front = true;
        break;
    case kIdAdvanced: {
        state.front = false;
        const int item = AdvancedMenu(hDlg);
        state.front = true;
        if (item == 0) {
            state.screen.query = PatientQuery();
            ReloadArchiveState(state.screen);
            list.FirstPage();
        } else if (item == 1) {
            state.front = false;
            const ShellHooks hooks = GetShellHooks();
            // A nonzero exportcontrol forbids the export, with a notice if the shell provides one.
            // Otherwise the shell's password question must answer 1; without that hook the export
            // box doesn't open.
            if (g_BkSettings.exportcontrol != 0) {
                CART_LOG("Prohibited operation!\n");
                if (hooks.showNotice)
                    hooks.showNotice(hDlg, kNoticeProhibited);
            } else if (hooks.askManufacturerPassword && hooks.askManufacturerPassword(hDlg) == 1) {
                VerifyDialog(hDlg, 1);
            }
            state.front = true;
        } else if (item == 2) {
            // The dialog answers 1 also when the device in use was chosen again, so the former
            // setting is compared: the cart restarts on a real change and not otherwise.
            const int before = g_Settings.storagedevice;
            if (StorageDeviceDialog(hDlg) == 1 && g_Settings.storagedevice != before) {
                // The new device is in force from the next start.
                EndDialog(hDlg, kArchiveRestartCart);
                return;
            }
            // Reached after a cancel, a failed switch or an unchanged choice. A failed switch may
            // have opened the database again, so the rows are read anew.
            state.screen.query = PatientQuery();
            ReloadArchiveState(state.screen);
            list.FirstPage();
        }
        break;
    }
    // No button in the archive's table has this number. StorageDeviceDialog sends it to its owner,
    // and with nothing in the upper word it passes for a click.
    case kIdReload:
        state.screen.query = PatientQuery();
        ReloadArchiveState(state.screen);
        list.FirstPage();
        break;
    default:
        return;
    }
    InvalidateRect(hDlg, nullptr, FALSE);
}

LRESULT ArchiveDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = static_cast<ArchiveDialogState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        state = reinterpret_cast<ArchiveDialogState*>(lParam);
        SetWindowUserData(hDlg, state);
        // Also beside the screen (at x 8) the display shows its background.
        SetWindowBkColor(hDlg, kScreenBack);
        // Painted on the screen's own context, because the strip beside the window lies outside
        // what the dialog's context can reach.
        SetBrushColor(HDC_SCREEN, kScreenBack);
        FillBox(HDC_SCREEN, 0, 30, 1009, 600);
        // Runs before the first load, so what it changes in the database is already in the list
        // shown. The callback removes a case's files by its identity.
        CheckPatientsNotNormalsec(CurrentPatientsDatabase(), g_Settings.storagedevice == 1,
                                  [](const char* caseId) { DeleteCaseFiles(caseId); });
        ReloadArchiveState(state->screen);
        // A start row inside the list is shown on its own page: row 10 gives a page starting at 8.
        // Any other value leaves the selection at the first row.
        if (state->startRow >= 0 && state->startRow < state->screen.list.Count()) {
            state->screen.list.selected = state->startRow;
            state->screen.list.top = state->startRow / kArchivePageRows * kArchivePageRows;
        }
        SetCommonTexts(hDlg, {{kIdAdvanced, "Adv-opr"},
                              {kIdQuery, "Query"},
                              {kIdReview, "Review"},
                              {kIdDelete, "Delete"},
                              {kIdDeleteAll, "Delete All"},
                              {2, "Return"}});
        SetFocus(GetDlgItem(hDlg, 2));
        return 0;
    // Reported as done without erasing: PaintArchiveScreen fills the whole 1009 by 600 area
    // itself, and erasing first would make it flicker.
    case MSG_ERASEBKGND:
        return 1;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        if (state != nullptr)
            PaintArchiveScreen(hdc, state->screen);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK: {
        if (state == nullptr)
            break;
        const int x = LOSWORD(lParam);
        const int y = HISWORD(lParam);
        // Presses on the header, the scroll bar or below the eighth band are left to the default
        // handling.
        if (x < kListLeft || x >= kListLeft + kListWidth || y < RowTop(0) || y >= RowTop(kArchivePageRows))
            break;
        int band = 0;
        // The bands are 54 or 55 pixels high, so the edges are compared instead of dividing. For y
        // 210 the edges 152 and 207 are passed but 261 is not, which gives band 2.
        while (band < kArchivePageRows - 1 && y >= RowTop(band + 1))
            ++band;
        state->screen.list.Press(band);
        InvalidateRect(hDlg, nullptr, FALSE);
        // The second press of a double click has already selected its row above; the case then
        // opens in the review without the patient form.
        if (message == MSG_LBUTTONDBLCLK && state->front)
            OpenCase(hDlg, *state, false);
        return 0;
    }
    case MSG_COMMAND:
        if (state == nullptr)
            break;
        if (LOWORD(wParam) == 2 || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, 2);
            return 0;
        }
        // Notices other than a click, such as a change of focus, must not run a command.
        if (HIWORD(wParam) == BN_CLICKED)
            Command(hDlg, *state, LOWORD(wParam));
        return 0;
    case MSG_KEYUP:
        if (state == nullptr)
            break;
        switch (LOWORD(wParam)) {
        case 108:
            state->screen.list.Down();
            InvalidateRect(hDlg, nullptr, FALSE);
            return 0;
        case 103:
            state->screen.list.Up();
            InvalidateRect(hDlg, nullptr, FALSE);
            return 0;
        case 126:
        case 127:
            // Codes 126 and 127 shift the page by one row and leave the selection alone, unlike
            // 108 and 103.
            state->screen.list.Scroll(LOWORD(wParam) == 126 ? 1 : -1);
            InvalidateRect(hDlg, nullptr, FALSE);
            return 0;
        default:
            if (HandleCommonKeyUp(hDlg, wParam, lParam, state->commonKeyMark))
                return 0;
            break;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

// Gives the text stored for key, or key itself when the table has no entry or an empty one, so a
// missing translation still shows something readable. The pointer leads into the table's buffer or
// is the caller's own, so it is good no longer than those.
const char* ArchiveText(const char* key)
{
    for (size_t i = 0; i < UiTextSlotCount(); ++i) {
        if (std::strcmp(UiTextSlotAt(i).key, key) == 0) {
            const char* text = UiTextSlotBuffer(i);
            return text[0] != '\0' ? text : key;
        }
    }
    return key;
}

// Reads what the screen shows again after a change to the database, the query or the storage
// device. It doesn't repaint; callers invalidate the window.
void ReloadArchiveState(ArchiveScreenState& state)
{
    state.list.rows = QueryPatients(&state.query);
    // Has to follow the new rows: after a delete or a narrower search the old selection may lie
    // beyond the end.
    state.list.Clamp();
    // Taken without the query, so during a search the total can exceed the number of rows listed.
    // A negative answer counts as 0.
    state.total = std::max(GetPatientCount(), 0);
    state.usb = g_Settings.storagedevice == 1;
    state.folder = GetArchiveDir();
}

// Paints the whole archive screen from state and changes nothing in it. For the rows on the page
// it also looks up the recording's file to work out the length, so a repaint goes to the storage
// device.
void PaintArchiveScreen(HDC hdc, const ArchiveScreenState& state)
{
    SetBrushColor(hdc, kScreenBack);
    FillBox(hdc, 0, 0, 1009, 600);
    SetBrushColor(hdc, kStripBlue);
    FillBox(hdc, 0, 30, 1009, 30);
    char text[128];
    std::snprintf(text, sizeof text, "%s: %d", ArchiveText("Total"), state.total);
    DrawCentred(hdc, text, 210, 30, 326, 59, PIXEL_lightwhite, DT_LEFT);
    std::snprintf(text, sizeof text, "%s: %d / %d", ArchiveText("Current"), state.list.CurrentNumber(),
                  state.list.Count());
    DrawCentred(hdc, text, 331, 30, 584, 59, PIXEL_lightwhite, DT_LEFT);
    std::snprintf(text, sizeof text, "%s: %s", ArchiveText("Storage device"),
                  ArchiveText(state.usb ? "USB" : "Inside device"));
    DrawCentred(hdc, text, 585, 30, 966, 59, PIXEL_lightwhite, DT_LEFT);

    // Header.
    const int x0 = kListLeft;
    const int y0 = kListTop;
    // Six edges for five columns: column c runs from columns[c] to columns[c + 1], in the header
    // and in the rows alike.
    const int columns[] = {x0 + 1, x0 + 181, x0 + 361, x0 + 541, x0 + 641, x0 + kListWidth};
    const char* titles[] = {"Date And Time", "ID", "Name", "Sex", "TimeLen"};
    SetBrushColor(hdc, kHeaderBack);
    FillBox(hdc, x0, y0, kListWidth, 37);
    for (int c = 0; c < 5; ++c)
        DrawCentred(hdc, ArchiveText(titles[c]), columns[c], y0, columns[c + 1], y0 + 37, PIXEL_lightwhite);

    // Rows.
    for (int i = 0; i < kArchivePageRows; ++i) {
        const int r = state.list.top + i;
        const int top = RowTop(i);
        const int bottom = RowTop(i + 1);
        // The count is checked too, because an empty list has selected 0 and its first blank band
        // would otherwise be highlighted.
        const bool selected = r == state.list.selected && r < state.list.Count();
        SetBrushColor(hdc, selected ? kRowSelected : kRowBack);
        // One pixel less than the band, which leaves room for the dividing line at bottom - 1.
        FillBox(hdc, x0, top, kListWidth, bottom - top - 1);
        SetPenColor(hdc, PIXEL_darkgray);
        MoveTo(hdc, x0, bottom - 1);
        LineTo(hdc, x0 + kListWidth - 1, bottom - 1);
        // Bands past the end of the list keep their background and line but have no text.
        if (r >= state.list.Count())
            continue;
        const PatientInfo& row = state.list.rows[static_cast<size_t>(r)];
        const gal_pixel colour = selected ? PIXEL_lightwhite : PIXEL_black;
        DrawCentred(hdc, row.szDateTime, columns[0], top, columns[1], bottom, colour);
        DrawCentred(hdc, row.szCaseID, columns[1], top, columns[2], bottom, colour);
        DrawCentred(hdc, row.szName, columns[2], top, columns[3], bottom, colour);
        // Sex 0 means not given and stays blank; 1 shows M and other values show F.
        const char* sex = row.iSex == 0 ? "" : ArchiveText(row.iSex == 1 ? "M" : "F");
        DrawCentred(hdc, sex, columns[3], top, columns[4], bottom, colour);
        // The path is empty when the identity is not a bare name; the length then stays blank and
        // no file is asked for.
        const std::string recording = CaseRecordingPath(state.folder, row.szID);
        const std::string length = recording.empty() ? "" : RecordingLengthText(GetFileSize(recording.c_str()));
        DrawCentred(hdc, length.c_str(), columns[4], top, columns[5], bottom, colour);
    }
    // Scroll bar: the page's place in the list.
    SetBrushColor(hdc, PIXEL_darkgray);
    FillBox(hdc, 972, 61, 39, 477);
    if (state.list.Count() > kArchivePageRows) {
        // The slider's share of the 477 pixel track is the page's share of the list, but at least
        // 20 pixels: 20 rows give 477 * 8 / 20 = 190, while 200 rows would give 19 and get 20.
        const int height = std::max(477 * kArchivePageRows / state.list.Count(), 20);
        // The free track is spread over the Count() - 8 rows the page can scroll: with 20 rows and
        // top at 6 the slider stands at 61 + 287 * 6 / 12 = 204.
        const int y = 61 + (477 - height) * state.list.top / std::max(state.list.Count() - kArchivePageRows, 1);
        SetBrushColor(hdc, PIXEL_lightgray);
        // LastPage can put top beyond the scrolling range. With 20 rows top is 16, which works out
        // to y 443; the limit 538 - 190 = 348 keeps the slider on the track.
        FillBox(hdc, 975, std::min(y, 538 - height), 33, height);
    }
}

// Opens the archive. startRow counts from 1, so 0 or less selects no particular row. The answer is
// 2 for Return, or kArchiveRestartCart after a change of storage device.
int ArchiveDialog(HWND owner, int startRow)
{
    auto state = std::make_unique<ArchiveDialogState>();
    state->startRow = startRow - 1;
    const DWORD button = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP;
    // The captions here are keys, replaced by the language's texts at MSG_INITDIALOG; the four
    // arrow captions stay as written.
    CTRLDATA controls[] = {
        {CTRL_BUTTON, button, 8, 543, 117, 50, kIdAdvanced, "Adv-opr", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 125, 543, 117, 50, kIdQuery, "Query", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 246, 543, 64, 50, kIdFirst, "|<", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 314, 543, 64, 50, kIdPageUp, "<<", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 382, 543, 64, 50, kIdPageDown, ">>", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 450, 543, 64, 50, kIdLast, ">|", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 515, 543, 117, 50, kIdReview, "Review", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 633, 543, 117, 50, kIdDelete, "Delete", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 751, 543, 136, 50, kIdDeleteAll, "Delete All", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 888, 543, 120, 50, 2, "Return", 0, WS_EX_NONE},
    };
    // The 10 is the number of entries in controls and has to change along with the table.
    DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, 8, 0, 1009, 600, "Archive", nullptr, nullptr, 10, controls, 0};
    return DialogBoxIndirectParam(&dialog, owner, ArchiveDlgProc, reinterpret_cast<LPARAM>(state.get()));
}

// Shows or edits one patient record; the modes are those of PatientDialogState. A null record
// gives 2, the answer of a cancelled dialog. The state may live on the stack, since the call
// returns after the dialog has ended.
int PatientInfoDialog(HWND owner, PatientInfo* patient, int mode, int x, int y)
{
    if (patient == nullptr)
        return 2;
    PatientDialogState state;
    state.patient = patient;
    state.mode = mode;
    const DWORD edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP;
    const DWORD button = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP;
    // A stored case has three buttons in the bottom row. Review is in the table for the other
    // modes too, but is created hidden and shown in mode 1 at MSG_INITDIALOG.
    const bool stored = mode == 1;
    CTRLDATA controls[] = {
        {CTRL_SLEDIT, edit, 90, 35, 286, 50, kIdCaseId, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 90, 90, 286, 50, kIdName, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 90, 145, 59, 50, kIdAge, "", 0, WS_EX_NONE},
        {CTRL_MENUBUTTON, WS_VISIBLE | WS_TABSTOP, 262, 145, 110, 50, kIdSex, "", 0, WS_EX_NONE},
        {CTRL_MENUBUTTON, WS_VISIBLE | WS_TABSTOP, 90, 200, 138, 50, kIdRace, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 90, 255, 59, 50, kIdHeight, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 262, 255, 81, 50, kIdWeight, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 133, 310, 59, 50, kIdSys, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 210, 310, 59, 50, kIdDia, "", 0, WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 36, 365, 162, 50, kIdPace, "Pace", 0, WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 209, 365, 162, 50, kIdAdd6, "Add 6", 0, WS_EX_NONE},
        {CTRL_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, 31, 425, 96, 50, kIdOpenReview, "Review", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, stored ? 158 : (mode == 0 ? 88 : 160), 425, stored ? 100 : 96, 50, kIdOk, "OK", 0,
         WS_EX_NONE},
        {CTRL_BUTTON, button, stored ? 290 : 232, 425, 96, 50, kIdCancel, "Cancel", 0, WS_EX_NONE},
    };
    // The given place counts when both coordinates are 0 or more; OpenCase passes -1, -1 for the
    // standard place.
    const int left = x >= 0 && y >= 0 ? x : 297;
    const int top = x >= 0 && y >= 0 ? y : 60;
    DLGTEMPLATE dialog {WS_BORDER, WS_EX_NONE, left, top,      419, 480, "Patient Information",
                        nullptr,   nullptr,    14,   controls, 0};
    return DialogBoxIndirectParam(&dialog, owner, PatientDlgProc, reinterpret_cast<LPARAM>(&state));
}

// Asks for search conditions with the patient form's procedure, so the control numbers are the
// same. On 1, condition holds the values to search by and, in szID[0], the And/Or choice; on other
// answers the fields are not taken over.
int QueryDialog(HWND owner, PatientInfo* condition)
{
    if (condition == nullptr)
        return 2;
    PatientDialogState state;
    state.patient = condition;
    state.search = true;
    const DWORD edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP;
    const DWORD button = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP;
    CTRLDATA controls[] = {
        {CTRL_SLEDIT, edit, 90, 35, 286, 50, kIdCaseId, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 90, 90, 286, 50, kIdName, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 90, 145, 59, 50, kIdAge, "", 0, WS_EX_NONE},
        {CTRL_MENUBUTTON, WS_VISIBLE | WS_TABSTOP, 262, 145, 110, 50, kIdSex, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 90, 200, 59, 50, kIdHeight, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 262, 200, 81, 50, kIdWeight, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 133, 255, 59, 50, kIdSys, "", 0, WS_EX_NONE},
        {CTRL_SLEDIT, edit, 210, 255, 59, 50, kIdDia, "", 0, WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_AUTORADIOBUTTON | WS_TABSTOP, 49, 310, 185, 50, kIdAnd, "Cond.And", 0,
         WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_AUTORADIOBUTTON | WS_TABSTOP, 231, 310, 185, 50, kIdOr, "Cond.Or", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 31, 370, 96, 50, kIdClear, "Clear", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 160, 370, 96, 50, kIdOk, "Select", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 290, 370, 96, 50, kIdCancel, "Close", 0, WS_EX_NONE},
    };
    DLGTEMPLATE dialog {WS_BORDER,           WS_EX_NONE, 297,     60, 419,      425,
                        "Select Conditions", nullptr,    nullptr, 13, controls, 0};
    return DialogBoxIndirectParam(&dialog, owner, PatientDlgProc, reinterpret_cast<LPARAM>(&state));
}

// Asks before a delete (mode 0) or runs the export box (mode 1). Gives 1 for a confirmed delete
// and 2 when the box is left by its other button.
int VerifyDialog(HWND owner, int mode)
{
    VerifyState state;
    state.mode = mode;
    CTRLDATA controls[] = {
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 12, 139, 96, 50, 1, "Yes", 0, WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 120, 139, 96, 50, 2, "No", 0, WS_EX_NONE},
        {CTRL_STATIC, WS_VISIBLE | SS_CENTER, 6, 36, 216, 98, kIdVerifyText, "", 0, WS_EX_NONE},
    };
    DLGTEMPLATE dialog {WS_BORDER, WS_EX_NONE, 393, 215, 228, 195, "Verify Dialog", nullptr, nullptr, 3, controls, 0};
    const int answer = DialogBoxIndirectParam(&dialog, owner, VerifyDlgProc, reinterpret_cast<LPARAM>(&state));
    // The dialog may have ended by a route other than its buttons. The worker uses state, which
    // goes away on return, so it is stopped and awaited here as well.
    if (state.worker.joinable()) {
        state.stop = true;
        state.worker.join();
    }
    return answer;
}

// Moves the archive to the USB disk or back to the inside device. Gives 0 when done or when
// nothing had to change, -1 on failure. It works in the order check, copy, open, save, so a device
// is not stored as the setting before its database has opened.
int SwitchStorageDevice(bool usb)
{
    const int before = g_Settings.storagedevice;
    if (usb == (before == 1))
        return 0;
    if (usb) {
        if (!UsbDiskMounted()) {
            CART_LOG("Without U Disk! Check the U Disk and reboot the machine\n");
            return -1;
        }
        const std::string usbDir = CartPath(CartPathId::UsbArchiveDir);
        // The inside archive is copied when the disk has no archive directory yet. One already
        // there is used as it is, without merging; the way back to the inside device copies
        // nothing.
        if (!StatFileExists(usbDir.c_str())) {
            // Set before GetArchiveDir is asked, so that the copy's source is named under the
            // inside device's setting. A failed copy leaves it so.
            g_Settings.storagedevice = 0;
            if (CopyInternalArchiveToUsb(GetArchiveDir(), usbDir) != ArchiveCopyResult::Finished) {
                CART_LOG("Copy Failed!\n");
                return -1;
            }
            ::sync();
        }
    }
    // OpenDatabase takes no argument, so the setting has to hold the new device before the call.
    g_Settings.storagedevice = usb ? 1 : 0;
    CART_LOG("g_Settings.storagedevice:%d\n", g_Settings.storagedevice);
    // If the database doesn't open, the setting is not written. If either step fails, the former
    // device is restored and its database opened again.
    if (OpenDatabase() != 0 || WriteSettingsKey("storagedevice", g_Settings.storagedevice) != 0) {
        g_Settings.storagedevice = before;
        OpenDatabase();
        return -1;
    }
    return 0;
}

// Lets the user pick the storage device and switches on "Yes". Gives 1 when the switch succeeded
// or nothing had to change, -1 when it failed and 2 on Cancel.
int StorageDeviceDialog(HWND owner)
{
    struct Choice {
        int current = 0;
        // Follows the radio buttons; the setting itself changes on "Yes".
        int chosen = 0;
        int commonKeyMark = 0;
    } choice;
    choice.current = choice.chosen = g_Settings.storagedevice == 1 ? 1 : 0;
    CTRLDATA controls[] = {
        {CTRL_BUTTON, WS_VISIBLE | BS_AUTORADIOBUTTON | WS_TABSTOP, 12, 55, 179, 50, 0x200D, "Inside device", 0,
         WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_AUTORADIOBUTTON | WS_TABSTOP, 234, 55, 179, 50, 0x200E, "USB", 0, WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 6, 139, 192, 49, 1, "Yes", 0, WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 228, 139, 192, 49, 2, "Cancel", 0, WS_EX_NONE},
    };
    DLGTEMPLATE dialog {WS_BORDER, WS_EX_NONE, 285, 217,      444, 195, "Storage Device Dialog",
                        nullptr,   nullptr,    4,   controls, 0};
    const int answer = DialogBoxIndirectParam(
        &dialog, owner,
        [](HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            auto* state = static_cast<Choice*>(GetWindowUserData(hDlg));
            switch (message) {
            case MSG_INITDIALOG:
                state = reinterpret_cast<Choice*>(lParam);
                SetWindowUserData(hDlg, state);
                SetCommonTexts(hDlg, {{0x200D, "Inside device"}, {0x200E, "USB"}, {1, "Yes"}, {2, "Cancel"}});
                SendDlgItemMessage(hDlg, state->current == 1 ? 0x200E : 0x200D, BM_SETCHECK, BST_CHECKED, 0);
                return 0;
            case MSG_PAINT: {
                HDC hdc = BeginPaint(hDlg);
                SetBrushColor(hdc, kStripBlue);
                FillBox(hdc, 0, 0, 444, 30);
                DrawCentred(hdc, ArchiveText("Confirm"), 0, 0, 444, 30, PIXEL_lightwhite);
                DrawCentred(hdc, ArchiveText("Change storagedevice will reboot !"), 0, 105, 444, 135, PIXEL_red);
                EndPaint(hDlg, hdc);
                return 0;
            }
            case MSG_COMMAND:
                switch (LOWORD(wParam)) {
                case 0x200D:
                case 0x200E:
                    state->chosen = LOWORD(wParam) == 0x200E ? 1 : 0;
                    SendDlgItemMessage(hDlg, LOWORD(wParam) == 0x200E ? 0x200D : 0x200E, BM_SETCHECK, BST_UNCHECKED, 0);
                    return 0;
                case 1:
                    EndDialog(hDlg, SwitchStorageDevice(state->chosen == 1) == 0 ? 1 : -1);
                    return 0;
                case 2:
                    EndDialog(hDlg, 2);
                    return 0;
                default:
                    break;
                }
                break;
            case MSG_KEYUP:
                if (HandleCommonKeyUp(hDlg, wParam, lParam, state->commonKeyMark))
                    return 0;
                break;
            default:
                break;
            }
            return DefaultDialogProc(hDlg, message, wParam, lParam);
        },
        reinterpret_cast<LPARAM>(&choice));
    // Sent, not posted: the owner has loaded its list from the new device before the caller gets
    // the answer.
    if (answer == 1)
        SendMessage(owner, MSG_COMMAND, kIdReload, 0);
    return answer;
}

// Puts the restored database in place of the present one. If the restore fails, the database is
// opened again for further use and the case files stay.
int RestoreArchive()
{
    if (RestoreDatabase() != 0) {
        OpenDatabase();
        return -1;
    }
    // When the database can't be opened, the case files are kept and the failure is reported.
    if (OpenDatabase() != 0)
        return -1;
    // The case files go only once the new table is in place.
    ClearArchiveFolder();
    return 0;
}

// Asks for a last confirmation. In mode 4 "Yes" runs the restore at once; in other modes the box
// is titled "Delete" and the work is left to the caller.
int ProjectValidateDialog(HWND owner, int mode)
{
    struct Validate {
        int mode = 4;
        int commonKeyMark = 0;
    } validate;
    validate.mode = mode;
    CTRLDATA controls[] = {
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 12, 139, 96, 50, 1, "Yes", 0, WS_EX_NONE},
        {CTRL_BUTTON, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 120, 139, 96, 50, 2, "No", 0, WS_EX_NONE},
    };
    DLGTEMPLATE dialog {WS_BORDER, WS_EX_NONE, 644, 250, 228, 195, "Validate Dialog", nullptr, nullptr, 2, controls, 0};
    return DialogBoxIndirectParam(
        &dialog, owner,
        [](HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            auto* state = static_cast<Validate*>(GetWindowUserData(hDlg));
            switch (message) {
            case MSG_INITDIALOG:
                state = reinterpret_cast<Validate*>(lParam);
                SetWindowUserData(hDlg, state);
                SetCommonTexts(hDlg, {{1, "Yes"}, {2, "No"}});
                SetFocus(GetDlgItem(hDlg, 2)); // as the verify dialog: "No" until moved
                return 0;
            case MSG_PAINT: {
                HDC hdc = BeginPaint(hDlg);
                SetBrushColor(hdc, kStripBlue);
                FillBox(hdc, 1, 1, 225, 28);
                DrawCentred(hdc, state->mode == 4 ? "Restore" : ArchiveText("Delete"), 1, 1, 226, 29, PIXEL_lightwhite);
                const std::string body = MultiLineText("Are you sure?\\nCann't Recovery!");
                RECT r {6, 36, 222, 134};
                SetTextColor(hdc, PIXEL_black);
                SetBkMode(hdc, BM_TRANSPARENT);
                // The body has a line break and may wrap, so it is drawn here directly;
                // DrawCentred draws single lines.
                DrawText(hdc, body.c_str(), -1, &r, DT_CENTER | DT_WORDBREAK);
                EndPaint(hDlg, hdc);
                return 0;
            }
            case MSG_COMMAND:
                if (LOWORD(wParam) == 1) {
                    // A failure goes to the log. The answer 1 tells what the user chose, not how
                    // the restore ended.
                    if (state->mode == 4 && RestoreArchive() != 0)
                        CART_LOG("restore of the archive failed; the old table stays\n");
                    EndDialog(hDlg, 1);
                    return 0;
                }
                if (LOWORD(wParam) == 2) {
                    EndDialog(hDlg, 2);
                    return 0;
                }
                break;
            case MSG_KEYUP:
                if (state != nullptr && HandleCommonKeyUp(hDlg, wParam, lParam, state->commonKeyMark))
                    return 0;
                break;
            default:
                break;
            }
            return DefaultDialogProc(hDlg, message, wParam, lParam);
        },
        reinterpret_cast<LPARAM>(&validate));
}

// Stores the package's version and size and leaves the recorded progress as it is. A null version
// counts as empty.
void SetUpdatePackage(const char* versionText, int packageSize)
{
    std::lock_guard<std::mutex> lock(g_updateLock);
    g_updateVersion = versionText ? versionText : "";
    g_updateSize = packageSize;
}

// Starts a new update with the progress cleared. It has to come before the first report: an end
// left over from an earlier run would make a newly opened screen start its closing timer at once.
void BeginUpdateProgress(const char* versionText, int packageSize)
{
    std::lock_guard<std::mutex> lock(g_updateLock);
    g_updateVersion = versionText ? versionText : "";
    g_updateSize = packageSize;
    g_updateProgress = UpdateProgressView {};
}

std::string UpdateVersionText()
{
    std::lock_guard<std::mutex> lock(g_updateLock);
    return g_updateVersion;
}

// Records a step of the update and wakes the screen if one is open. A stage other than receiving
// or installing ends the update, as a failure unless it is kUpdateDone.
void ReportUpdateProgress(int stage, int percent, const std::string& text)
{
    HWND window = HWND_NULL;
    {
        std::lock_guard<std::mutex> lock(g_updateLock);
        UpdateProgressView& view = g_updateProgress;
        if (stage == kUpdateReceiving) {
            view.received = std::clamp(percent, 0, 100);
            view.receiveText = text;
        } else if (stage == kUpdateInstalling) {
            // Installing implies that the package has arrived, so the first bar is filled even if
            // no report of 100 percent came.
            view.received = 100;
            view.installed = std::clamp(percent, 0, 100);
            view.installText = text;
        } else {
            view.ended = true;
            view.failed = stage != kUpdateDone;
            view.endText = text;
        }
        // The window is read under the same lock as the progress is written; UpdateDlgProc relies
        // on this at its start.
        window = g_updateWindow;
    }
    // Posted after the lock is released. The reporter doesn't wait for the painting, and the
    // handler, which takes the lock itself, can't be held up by this call.
    if (window != HWND_NULL)
        PostMessage(window, MSG_UPDATE_PROGRESS, 0, 0);
}

UpdateProgressView CurrentUpdateProgress()
{
    std::lock_guard<std::mutex> lock(g_updateLock);
    return g_updateProgress;
}

namespace {

constexpr int kUpdateEndTimer = 1;
// The last words stay three seconds (in the timer's 10 ms ticks) before
// the screen closes.
constexpr unsigned kUpdateEndShownTicks = 300;

// In the screen's own coordinates: it stands at (5, 30).
void PaintUpdateScreen(HDC hdc)
{
    std::string version;
    UpdateProgressView view;
    {
        // Version and progress are copied together, so they belong to the same moment, and the
        // lock is not held during the slow drawing.
        std::lock_guard<std::mutex> lock(g_updateLock);
        version = g_updateVersion;
        view = g_updateProgress;
    }
    SetBrushColor(hdc, RGB2Pixel(hdc, 0, 0, 200));
    FillBox(hdc, 0, 0, 1004, 570);
    SetPenColor(hdc, PIXEL_lightwhite);
    Rectangle(hdc, 1, 1, 1003, 569);
    Rectangle(hdc, 10, 10, 994, 560);
    MoveTo(hdc, 10, 30);
    LineTo(hdc, 994, 30);
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, PIXEL_lightwhite);
    RECT title {15, 15, 949, 29};
    DrawText(hdc, "UPDATE   PROGRAM", -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const std::string heading = std::string("FROM ") + " 1.6.16-TVX" + " TO VERSION " + version;
    RECT headingBox {196, 84, 852, 112};
    DrawText(hdc, heading.c_str(), -1, &headingBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // Draws a frame from x 198 and fills it by percent from x 200. With right at 802 the full
    // width is 601 pixels, so 50 percent gives 300; at 0 the frame stays empty.
    auto bar = [&](int top, int right, int percent) {
        Rectangle(hdc, 198, top, right, top + 32);
        const int width = percent * (right - 201) / 100;
        if (width > 0) {
            SetBrushColor(hdc, PIXEL_lightwhite);
            FillBox(hdc, 200, top + 2, width, 29);
        }
    };
    // The failure text takes the line of the step that failed. With no install text yet, receiving
    // had failed and its line changes; otherwise it keeps its own text and the install line below
    // shows the failure.
    const std::string receiveText =
        view.ended && view.failed && view.installText.empty() ? view.endText : view.receiveText;
    RECT receiveBox {196, 141, 852, 198};
    DrawText(hdc, receiveText.c_str(), -1, &receiveBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    bar(226, 802, view.received);
    // The second line and bar appear with the first install text, not before.
    if (!view.installText.empty()) {
        const std::string installText = view.ended && view.failed ? view.endText : view.installText;
        RECT installBox {196, 312, 852, 369};
        DrawText(hdc, installText.c_str(), -1, &installBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        bar(416, 803, view.installed);
    }
    if (view.ended && !view.failed) {
        // Only the progress gives way to the end text: the frame and the
        // heading stay whole, and the text keeps out of the heading's row.
        SetBrushColor(hdc, RGB2Pixel(hdc, 0, 0, 200));
        FillBox(hdc, 11, headingBox.bottom + 1, 983, 559 - headingBox.bottom);
        RECT endBox {95, receiveBox.top, receiveBox.right, receiveBox.bottom};
        DrawText(hdc, view.endText.c_str(), -1, &endBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
}

} // namespace

// Runs the update screen, which has no buttons: it repaints on progress messages and closes itself
// by a timer once the update has ended. Its data is in the globals, so it needs no state struct.
LRESULT UpdateDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG: {
        bool ended = false;
        {
            // Announcing the window and reading ended happen under one lock, as do the writing and
            // the window lookup in ReportUpdateProgress. A final report is therefore either seen
            // here or posted to this window; it can't fall in between.
            std::lock_guard<std::mutex> lock(g_updateLock);
            g_updateWindow = hDlg;
            ended = g_updateProgress.ended;
        }
        if (ended)
            SetTimer(hDlg, kUpdateEndTimer, kUpdateEndShownTicks);
        return 0;
    }
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        PaintUpdateScreen(hdc);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_ERASEBKGND:
        return 0;
    case MSG_UPDATE_PROGRESS:
        InvalidateRect(hDlg, nullptr, FALSE);
        if (CurrentUpdateProgress().ended)
            SetTimer(hDlg, kUpdateEndTimer, kUpdateEndShownTicks);
        return 0;
    case MSG_TIMER:
        if (static_cast<int>(wParam) == kUpdateEndTimer) {
            // The timer would fire again every three seconds, so it is removed before the dialog
            // ends.
            KillTimer(hDlg, kUpdateEndTimer);
            EndDialog(hDlg, 0);
        }
        return 0;
    case MSG_KEYUP: {
        // The update runs on: only the keys every screen answers.
        int mark = 0;
        HandleCommonKeyUp(hDlg, wParam, lParam, mark);
        return 0;
    }
    case MSG_DESTROY: {
        std::lock_guard<std::mutex> lock(g_updateLock);
        // Cleared if this window is still the one announced, so a newer screen isn't cut off from
        // its reports. The break lets the default handling see the message too.
        if (g_updateWindow == hDlg)
            g_updateWindow = HWND_NULL;
        break;
    }
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}
