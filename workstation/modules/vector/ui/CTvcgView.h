#pragma once

// The TVCG module's wave pane: the Frank X, Y and Z recording of the case
// as three waves and three time-spread loops (X-Y, X-Z, Z-Y) on the base
// wave view's grid, with its scrolling, beat labels, ruler and beat
// editing. In select mode the beat labels choose the beats of the Frank
// averaged beat: a click toggles a beat, Shift-click takes every beat from
// the last click to this one, the right button opens the selection menu.
//
// The selection lives here (CTvcgBeatSelection) and goes into tvcg.kdx
// when a beat is inserted or deleted and when the module closes; only a
// changed selection or changed beats rebuild the Frank averaged beat then
// (TvcgClose.h), so the VCG window's boundary edits stay.

#include "workstation/modules/vector/CTvcgBeatSelection.h"
#include "workstation/review/ui/CWaveView.h"

#include <memory>
#include <string>

class CTvcgView : public CWaveView {
public:
    // The selection menu's commands.
    enum : int { kIdCancelCurrent = 1480, kIdSetCurrent = 1481, kIdCancelAll = 1482, kIdSetAll = 1483 };

    explicit CTvcgView(wxWindow* parent);

    // Loads (again) the case's Frank files, beat count and selection, as
    // the window read the case; the current beat goes back to the first and
    // every row is shown.
    void LoadCase(std::shared_ptr<CCaseReadState> state);

    int BeatCount() const;
    int CurrentBeat() const { return m_nSelectedBeat; }
    bool HasBeats() const { return BeatCount() > 0; }
    uint64_t SampleFileLength() const { return m_nSampleFileLength; }
    const std::string& SamplePath() const { return m_strSamplePath; }
    const std::string& BeatPath() const { return m_strBeatPath; }

    // Rows shown: 0 X, 1 Y, 2 Z, 3 all six.
    int RowSelect() const { return m_rowSelect; }
    void SetRowSelect(int rows);

    int GetSelectMode() const { return m_bSelect; }
    void ToggleSelect();

    CTvcgBeatSelection& Selection() { return m_selection; }
    const CTvcgBeatSelection& Selection() const { return m_selection; }
    // A click on the beat labels at (x, y) with the keys held, as a mouse
    // click in select mode does. Results: true when a label was hit.
    bool ClickLabels(int x, int y, CTvcgBeatSelection::Click kind);
    // The selection menu's command on the current beat.
    void RunSelectionCommand(int id);
    // Whether the command can run on the current beat now.
    bool SelectionCommandEnabled(int id) const;

    // A beat-edit key (N, V, D ...) at x in edit mode, keeping the
    // selection with its beats. Results: true when the beat file changed.
    bool EditBeat(char key, int x);

    void NotifyFrame(int kind, int value) override;

private:
    void OnTvcgPaint(wxPaintEvent& event);
    void OnTvcgLeftDown(wxMouseEvent& event);
    void OnTvcgContextMenu(wxContextMenuEvent& event);
    void OnTvcgKeyDown(wxKeyEvent& event);
    void DrawStrip(wxDC& dc, const wxRect& area);
    void DrawSelectionMarks(wxDC& dc);
    std::vector<int> LabelX() const;

    CTvcgBeatSelection m_selection;
    std::shared_ptr<CCaseReadState> m_case; // what LoadCase read
    int m_rowSelect = 3;
};
