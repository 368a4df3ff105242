#pragma once

// The column of lead names beside the QT wave pane: each name stands at its
// lead's wave; dragging a name moves the lead (green while dragged), a
// right click hides or shows it (grey when hidden), the context menu
// arranges the leads or shows them all.

#include <wx/window.h>

#include <functional>

class CWaveView;

class CQtLeadLabels : public wxWindow {
public:
    static constexpr int kWidth_px = 34;
    // Menu commands of the column.
    enum : int { kIdSmart = 40040, kIdAverage = 40041, kIdShowAll = 40042 };

    CQtLeadLabels(wxWindow* parent, CWaveView& wave, int leads);

    // Arranges the wave pane's leads (0 smart, 1 average) and follows them.
    void ArrangeLeads(int mode);
    void ShowAll();
    // A right click on lead's name: hidden <-> shown.
    void ToggleLead(int lead);
    bool LeadShown(int lead) const { return lead >= 0 && lead < m_leads && m_shown[lead] != 0; }
    double LeadPosition(int lead) const { return lead >= 0 && lead < m_leads ? m_positions[lead] : 0; }
    // The name under y; -1 when none.
    int LeadAt(int y) const;
    int LastMode() const { return m_mode; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    // The wave area's top and height in this column's coordinates.
    int AreaTop() const;
    int AreaHeight() const;
    void EndDrag();

    CWaveView& m_wave;
    int m_leads;
    int m_shown[18] = {};
    double m_positions[18] = {};
    int m_mode = 1;
    int m_dragged = -1;
    int m_grab = 0;
};
