#pragma once

// The pacemaker parameter dialog: implant date, AV delay, pulse width, type
// and mode, and the upper and lower cycle limits of the atrial and the
// ventricular channel, read from and written to the case's pacepm.kdx.
// OK checks every value (CheckPaceMakerParams), says what is wrong and
// stays open, or has them saved (`save`, which puts them in place through
// the case store) and closes; the pacing ratios the file holds are kept. A
// save refused is told in one box and the dialog stays open. Cancel,
// Escape and the close box end it at any time without writing.

#include "workstation/modules/repolarisation/CCalcPMEcg.h"

#include <wx/dialog.h>

#include <functional>
#include <string>

class CCtrlEx;
class wxTextCtrl;

class CPaceMaker : public wxDialog {
public:
    // Control ids of the dialog's template.
    enum : int {
        kIdYear = 2237,
        kIdMonth = 1667,
        kIdDay = 1668,
        kIdAVDelay = 2244,
        kIdPulseWidth = 2245,
        kIdWidthSpin = 2209,
        kIdType = 2238,
        kIdMode = 2239,
        kIdAtrialUpper = 2240,
        kIdAtrialLower = 2241,
        kIdVentricularUpper = 2242,
        kIdVentricularLower = 2243,
    };

    // `path`: the case's pacepm.kdx.
    CPaceMaker(wxWindow* parent, const std::string& path);
    // The record a window read while it held the case folder; null when
    // the file was missing or not whole.
    CPaceMaker(wxWindow* parent, const PaceMakerParams* stored);

    // The values of the fields (a field that holds no number gives -1).
    PaceMakerParams Values() const;
    // OK: checks, and saves the values. Results: true when they were saved.
    bool Accept();
    // The record the dialog opened with (zero when the file was missing).
    const PaceMakerParams& Record() const { return m_record; }
    wxTextCtrl* Field(int id) const;

    // Today, for the date checks (tests set another day).
    CalendarDate today = LocalToday();
    // What a window test answers instead of a message box.
    std::function<void(const wxString& text)> onMessage;
    // Saves the checked values, or says in `why`, in the user's words, why
    // not (the case changed since the window read it, or which file could
    // not be written and why); none: nothing can be saved.
    std::function<bool(const PaceMakerParams& values, std::string& why)> save;

private:
    void Fill(bool whole);
    void CreateControls(const PaceMakerParams& shown);
    void Message(const wxString& text);
    wxString Text(const char* key, const char* english) const;

    std::string m_path;
    PaceMakerParams m_record; // the file's 128 bytes, or zero
    bool m_fileWhole = false; // the file held a whole record
};
