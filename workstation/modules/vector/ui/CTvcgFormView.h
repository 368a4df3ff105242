#pragma once

// The TVCG module's form: a row of controls across the top (strip speed
// and gain, the heart rate and current beat the wave pane reports,
// Previous, Next, the Ruler, Edit and Select modes, the loop gain), a
// column of row names on the left (its right-button menu shows one Frank
// lead or all six rows), the wave pane and, at its right, the loop pane a
// third of the height wide so that its three planes are squares. Preview,
// Print and Close come from the module form; the page is the TVCG page of
// the wave pane's state (an electronic report always shows all six rows).

#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/core/CaseMemberFiles.h"

#include <string>

class CTvcgCircle;
class CTvcgView;
class wxChoice;
class wxKeyEvent;
class wxTextCtrl;
class wxToggleButton;

class CTvcgFormView : public CModuleFormView {
public:
    enum : int {
        kIdSpeed = 2086,
        kIdGain = 2087,
        kIdRate = 2091,
        kIdBeat = 2092,
        kIdPrevious = 2097,
        kIdNext = 2098,
        kIdRuler = 2100,
        kIdEdit = 2101,
        kIdSelect = 2105,
        kIdLoopGain = 2093,
        kIdRowX = 40173, // 40173 X, 40174 Y, 40175 Z, 40176 all rows
    };

    CTvcgFormView(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module);

    // Loads the case's Frank files into the panes, as the view's load read
    // the case (CaseState(); again after a re-analysis: the lists keep what
    // the user chose).
    void LoadCase();
    // Writes what closing writes: the selection, and the Frank averaged
    // beat when the selection or the beats changed. Results: false when a
    // file that had to be written could not be (the log says which).
    bool SaveOnClose();

    CTvcgView* WaveView() const { return m_view; }
    CTvcgCircle* LoopPane() const { return m_loops; }
    wxWindow* RowLabels() const { return m_labels; }

    // The commands of the controls (public for the tests).
    void OnSpeed(int index);
    void OnGain(int index);
    void OnLoopGain(int index);
    void OnPrevious();
    void OnNext();
    void OnRuler();
    void OnEdit();
    void OnSelect();
    // Rows shown: 0 X, 1 Y, 2 Z, 3 all.
    void OnRowSelect(int rows);
    // What the wave pane reports: heart rate, current beat, a new current beat.
    void OnViewNotice(int kind, int value);

    wxString RateText() const;
    wxString BeatText() const;

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override;

private:
    void CreateControls();
    void FillLists();
    void ShowModes();
    void SetStatus(const wxString& text);
    void PlaceLoopPane();
    // Hands a key of the strip to the wave pane. Results: true when handed.
    bool ForwardKey(const wxKeyEvent& event);

    CTvcgView* m_view = nullptr;
    CTvcgCircle* m_loops = nullptr;
    wxWindow* m_labels = nullptr;
    wxWindow* m_body = nullptr;
    wxChoice* m_speed = nullptr;
    wxChoice* m_gain = nullptr;
    wxChoice* m_loopGain = nullptr;
    wxTextCtrl* m_rate = nullptr;
    wxTextCtrl* m_beat = nullptr;
    wxToggleButton* m_ruler = nullptr;
    wxToggleButton* m_edit = nullptr;
    wxToggleButton* m_select = nullptr;
    wxWindow* m_editButton = nullptr;
    int m_rowSelect = 3;
};
