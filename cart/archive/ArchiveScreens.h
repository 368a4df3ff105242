// The archive's screens: the archive list, the patient data and search
// dialogs, the verify dialog (delete and export), the review screen and
// the program update screen.
#pragma once

#include "cart/analysis/ui/ResultScreen.h"
#include "cart/archive/ArchiveList.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/archive/ReviewState.h"
#include "cart/gui/Gui.h"

#include <string>

// The language text of an English key (the key itself when untranslated).
const char* ArchiveText(const char* key);

// End code of the archive screen after a switch of the storage device:
// the owner restarts the cart.
inline constexpr int kArchiveRestartCart = 3;

// The archive list; startRow is the case to show first plus 1 (0: none).
// Results: the screen's end code (2 Return, kArchiveRestartCart).
int ArchiveDialog(HWND owner, int startRow);

// What the archive screen shows.
struct ArchiveScreenState {
    ArchiveList list;
    PatientQuery query;
    int total = 0;
    bool usb = false;
    std::string folder; // archive folder of the case files
};
// Reads the rows of the current search into the state.
void ReloadArchiveState(ArchiveScreenState& state);
// The whole screen but its buttons.
void PaintArchiveScreen(HDC hdc, const ArchiveScreenState& state);

// The patient data dialog for a record (mode 0 new, 1 stored case from the
// archive, 2 view; x and y -1 for the default position). Results: 1 when
// confirmed (the record then holds the data), 0x2007 for "Review", 2 when
// cancelled.
int PatientInfoDialog(HWND owner, PatientInfo* patient, int mode, int x, int y);
// The search dialog. Results: 1 ("Select", the condition filled), 2.
int QueryDialog(HWND owner, PatientInfo* condition);

// The yes/no dialog: mode 0 asks before a deletion, mode 1 exports the
// archive to the USB disk. Results: 1 yes, 2 no.
int VerifyDialog(HWND owner, int mode);

// The storage device dialog: switches the archive between the internal
// flash and the USB disk, and tells owner (command 0x80C) to reload.
// Results: 1 done or unchanged, 2 cancelled, -1 failed (the internal
// archive stays in force).
int StorageDeviceDialog(HWND owner);
// The switch itself (no window): usb chooses the USB archive. A USB disk
// without an archive folder receives a copy of the internal archive; one
// with a folder keeps what it holds. Results: 0; -1 when the switch failed.
int SwitchStorageDevice(bool usb);

// The factory confirmation "Validate Dialog": mode 4 asks before the
// archive is reset and carries the reset out on "Yes" (RestoreArchive);
// mode 5 is a plain delete confirmation. Results: 1 yes, 2 no.
int ProjectValidateDialog(HWND owner, int mode);
// The reset of the current device's archive: an empty table in place of
// the old one, then its case files removed; the other device is never
// touched. Results: 0; -1 when the new table could not be made (nothing
// removed).
int RestoreArchive();

// The review screen's procedure.
LRESULT ReviewDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// Opens the review screen of g_Patient as a modal dialog. Results: 1.
int ReviewDialog(HWND owner);
// The review of a recording of g_Patient that the acquisition screen has
// just stored: its Save (or a print) keeps it; leaving without either
// deletes its patients row and case files. Results: 1 kept, 0 deleted.
int ReviewNewRecording(HWND owner);
// The review screen on a drawing context (wave area, labels, title).
void PaintReviewScreen(HDC hdc, const ReviewState& state);
// What the review's "Report" hands the result screen for g_Patient: the
// case, the settings, the patient and the language texts.
ResultScreenInput ReviewReportInput();

// The program update screen. The package comes on the sync link's thread,
// which reports how far it is; the screen, on the GUI thread, shows it.
// The version text and package size announced by the workstation.
void SetUpdatePackage(const char* versionText, int packageSize);
std::string UpdateVersionText();
// The same at the start of a transfer, which starts from an empty progress.
void BeginUpdateProgress(const char* versionText, int packageSize);

enum UpdateScreenStage : int { kUpdateReceiving, kUpdateInstalling, kUpdateDone, kUpdateFailed };
// The screen is told to repaint from the progress.
inline constexpr UINT MSG_UPDATE_PROGRESS = 0x2882;

struct UpdateProgressView {
    int received = 0;  // percent of the package received
    int installed = 0; // percent of the install
    std::string receiveText;
    std::string installText;
    bool ended = false;
    bool failed = false;
    std::string endText;
};

// From any thread: the stage, its percentage and its line of text.
void ReportUpdateProgress(int stage, int percent, const std::string& text);
UpdateProgressView CurrentUpdateProgress();

// The update screen's procedure: shows the progress as it is reported and
// closes three seconds after the update ended.
LRESULT UpdateDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
