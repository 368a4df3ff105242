#pragma once

// The lead-name strip beside the waves: one label per lead level with its
// row. Dragging a label moves its row, a right click hides or shows the
// lead, and the context menu arranges the rows.

#include <wx/window.h>

class CChanView;
class CWaveView;

class CLeadStrip : public wxWindow {
public:
    CLeadStrip(wxWindow* parent, CChanView& pane, CWaveView& wave);

    // Label text of a lead: its name, Cabrera names, or a diamond in a
    // layout of several columns.
    wxString LabelText(int lead) const;
    int LabelCentre(int lead) const; // y in the strip
    int HitLabel(int y) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    int WaveTop() const;
    int WaveHeight() const;

    CChanView& m_pane;
    CWaveView& m_wave;
    int m_dragLead = -1;
    int m_grabOffset = 0;
    int m_dragY = 0;
};
